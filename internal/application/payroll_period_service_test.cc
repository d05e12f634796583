/*
 * Exercises PayrollPeriodService against a fresh fixture database holding one March 2025 month
 * that is ready to lock. Covers the label helpers, opening months, the period-id check, the lock's
 * blockers, PIN and backup steps, reopening with a reason, the reopen summary, the audit trail,
 * and a lock through the real backup manager. FakeBackups stands in for the backup creator.
 * FakeRecorder wraps the store's own audit recorder so a test can make the audit step fail. Most
 * tests judge the outcome by querying the database (Snapshot, PeriodState, Finalized) rather than
 * by trusting the returned views.
 */
#include "internal/application/payroll_period_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "internal/application/backup/manager.h"
#include "internal/application/payroll_period_service_json.h"
#include "internal/application/payroll_test_support.h"
#include "internal/domain/errors.h"
#include "internal/domain/json.h"
#include "migrations/migrations.h"

namespace kelmira {
namespace {

using sqlite::test_support::CompletedEntry;
using sqlite::test_support::Discard;

// Hands out what the test set up and writes a file for a valid backup.
class FakeBackups final : public ManagedBackupCreator {
 public:
  // Records the reason before anything can fail, so a test can see whether the service asked for a
  // backup at all, including on the failing path.
  Result<BackupInfo> CreateManaged(const Context&, std::string_view reason) override {
    reasons.emplace_back(reason);
    if (failure.has_value()) return Fail(*failure);
    // Writing the file makes the backup exist on disk; with write_file false the returned info
    // names a path that is missing, which the service must reject.
    if (write_file) std::ofstream(info.path) << "copy";
    return info;
  }

  // Returned unchanged by every successful call; tests edit its checksum and validity flag to make
  // the service's check of the backup fail.
  BackupInfo info;
  bool write_file = true;
  // When set, every call fails with this error; its text appears after the service's
  // "zaključavanje nije izvršeno jer …" prefix.
  std::optional<Error> failure;
  std::vector<std::string> reasons;
};

// Forwards to the store unless told to fail.
class FakeRecorder final : public DataProtectionAuditRecorder {
 public:
  // `real` is the store itself, so audit rows reach the same audit_log that the tests query.
  explicit FakeRecorder(DataProtectionAuditRecorder& real) : real_(real) {}
  Status RecordDataProtectionAudit(const Context& ctx, std::string_view action, std::string_view reason,
                                   const BackupInfo& backup) override {
    // The fixed text "disk je pun" is what the "audit failed" case expects after the service's
    // prefix.
    if (fail) return Fail(Error::New("disk je pun"));
    return real_.RecordDataProtectionAudit(ctx, action, reason, backup);
  }
  bool fail = false;

 private:
  DataProtectionAuditRecorder& real_;
};

// A store with one March 2025 month holding a completed SAT entry of
// employee 1 (ready to lock), a fake backup creator and the real recorder.
class PayrollPeriodServiceTest : public test_support::PayrollServiceFixture {
 protected:
  // The base SetUp adds operator 7 "Ana" as the current actor; the employee must exist before its
  // completed entry is saved into the new month.
  void SetUp() override {
    PayrollServiceFixture::SetUp();
    AddEmployee(1, "E-1", "Iva", "Horvat");
    period_ = AddPeriod(2025, 3);
    Save(CompletedEntry(period_, 1));
    // The file name and the reason "PRE_LOCK_2025_03" match what a lock of March 2025 expects. The
    // 64-character checksum and the true flags let the backup pass the service's check unless a
    // case changes them.
    backups_.info = BackupInfo{"kelmira-pre_lock_2025_03-x.db",
                               dir_.File("kelmira-pre_lock_2025_03-x.db"),
                               "2025-03-31T10:00:00Z",
                               "PRE_LOCK_2025_03",
                               9,
                               4,
                               std::string(64, 'a'),
                               true,
                               true};
    recorder_ = std::make_unique<FakeRecorder>(*store_);
    // The service holds references to gate_, backups_ and recorder_. Being declared last, service_
    // is destroyed before all of them.
    service_ = std::make_unique<PayrollPeriodService>(*store_, &actors_, gate_, backups_, *recorder_);
  }

  // Yields "status|locked_by", with "-" for a null locker. For example "OPEN|-" means the month is
  // open and was never locked, or has been cleared again.
  std::string PeriodState() { return Query("SELECT status, COALESCE(locked_by, '-') FROM payroll_periods"); }
  // Locking sets finalized_at on the month's entries and reopening clears it, so after one lock of
  // the single entry this reads "1".
  std::string Finalized() { return Query("SELECT COUNT(*) FROM payroll_entries WHERE finalized_at IS NOT NULL"); }

  std::int64_t period_ = 0;
  PayrollOperationGate gate_;
  FakeBackups backups_;
  std::unique_ptr<FakeRecorder> recorder_;
  std::unique_ptr<PayrollPeriodService> service_;
};

// Every month name, plus year 25, which shows the year is zero-padded to four digits ("0025").
TEST(PayrollPeriodLabelTest, MonthNamesAndPaddedYear) {
  struct Case {
    int year;
    int month;
    const char* label;
  };
  constexpr Case kCases[] = {
      {2025, 1, "Siječanj 2025"}, {2025, 2, "Veljača 2025"},   {2025, 3, "Ožujak 2025"},   {2025, 4, "Travanj 2025"},
      {2025, 5, "Svibanj 2025"},  {2025, 6, "Lipanj 2025"},    {2025, 7, "Srpanj 2025"},   {2025, 8, "Kolovoz 2025"},
      {2025, 9, "Rujan 2025"},    {2025, 10, "Listopad 2025"}, {2025, 11, "Studeni 2025"}, {2025, 12, "Prosinac 2025"},
      {25, 6, "Lipanj 0025"},
  };
  for (const Case& c : kCases) EXPECT_EQ(PayrollPeriodLabel(c.year, c.month), c.label) << c.month;
}

// The labels of the known codes show in the audit trails (here and in the
// shell's payroll tests); a code without one is shown as stored.
TEST(PayrollPeriodAuditLabelTest, UnknownCodeStaysAsStored) {
  // An empty action also passes through unchanged rather than failing.
  EXPECT_EQ(PayrollPeriodAuditActionLabel("SOMETHING_ELSE"), "SOMETHING_ELSE");
  EXPECT_EQ(PayrollPeriodAuditActionLabel(""), "");
}

TEST_F(PayrollPeriodServiceTest, CreateRefusesOutOfRangeMonthsAndWritesNothing) {
  struct Case {
    int year;
    int month;
  };
  // Each case sits one step outside a bound: month 0 and 13 against 1..12, year 1899 and 2201
  // against 1900..2200.
  constexpr Case kCases[] = {{2025, 0}, {2025, 13}, {1899, 5}, {2201, 1}};
  const std::string before = Snapshot();
  for (const Case& c : kCases) {
    const auto view = service_->Create(ctx_, c.year, c.month);
    ASSERT_FALSE(view.has_value()) << c.year << "-" << c.month;
    EXPECT_EQ(view.error().Text(), "obračunski period nije ispravan") << c.year << "-" << c.month;
  }
  // With no current operator, even a valid month is refused. The unchanged Snapshot afterwards
  // shows that no refused call wrote a row.
  actors_.current.reset();
  const auto no_operator = service_->Create(ctx_, 2025, 4);
  ASSERT_FALSE(no_operator.has_value());
  EXPECT_TRUE(Is(no_operator.error(), kErrNoActiveOperator));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PayrollPeriodServiceTest, CreateReturnsTheNewMonthWithLabels) {
  const auto view = service_->Create(ctx_, 2025, 4);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(view->label, "Travanj 2025");
  EXPECT_EQ(view->status, "OPEN");
  EXPECT_EQ(view->status_label, "OTVOREN");
  EXPECT_EQ(view->locked_at, "");
  EXPECT_EQ(view->locked_by_operator_id, 0);
  // The creation is audited under the current actor, Ana with id 7.
  EXPECT_EQ(Query("SELECT actor, actor_id FROM audit_log WHERE action = 'PAYROLL_PERIOD_CREATED' ORDER BY id DESC "
                  "LIMIT 1"),
            "Ana|7");
  // A second opening of the same year and month is refused as a duplicate.
  const auto again = service_->Create(ctx_, 2025, 4);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(Is(again.error(), kErrPayrollPeriodExists));

  const auto list = service_->List(ctx_);
  ASSERT_TRUE(list.has_value());
  // The new April month lists before March because the list is newest first.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].label, "Travanj 2025");
}

TEST_F(PayrollPeriodServiceTest, EveryOperationRefusesAPeriodIDBelowOne) {
  for (const std::int64_t id : {0, -3}) {
    // Discard reduces each Result to a Status so that all seven operations can be checked in one
    // list.
    for (const Status& status : {Discard(service_->Get(ctx_, id)), Discard(service_->ValidateLock(ctx_, id)),
                                 Discard(service_->Lock(ctx_, id, test_support::kTestPIN)),
                                 Discard(service_->Reopen(ctx_, id, "ispravak", test_support::kTestPIN)),
                                 Discard(service_->ReopenSummary(ctx_, id)), service_->EnsureOpen(ctx_, id),
                                 Discard(service_->Audit(ctx_, id))}) {
      ASSERT_FALSE(status.has_value()) << id;
      EXPECT_EQ(status.error().Text(), "obračunski period nije ispravan") << id;
    }
  }
  // No PIN check ran, which shows the id is refused before any operator is asked for a PIN.
  EXPECT_EQ(actors_.pin_checks, 0);
}

TEST_F(PayrollPeriodServiceTest, BlockersComeBackWithoutPINCheckOrBackup) {
  Exec("UPDATE payroll_entries SET entry_status = 'DRAFT'");
  // The PIN "kriv" is wrong, yet a result comes back: a blocker is reported before the PIN is
  // examined, and pin_checks stays 0.
  const auto result = service_->Lock(ctx_, period_, "kriv");
  ASSERT_TRUE(result.has_value()) << result.error().Text();
  EXPECT_FALSE(result->locked);
  EXPECT_FALSE(result->backup_created);
  ASSERT_EQ(result->blockers.size(), 1u);
  EXPECT_EQ(result->blockers[0].code, "DRAFT_ENTRY");
  EXPECT_EQ(result->period.status, "OPEN");
  EXPECT_EQ(actors_.pin_checks, 0);
  EXPECT_TRUE(backups_.reasons.empty());

  const auto validation = service_->ValidateLock(ctx_, period_);
  ASSERT_TRUE(validation.has_value());
  EXPECT_FALSE(validation->ready);
  // The blocker is encoded with the interface's key names, including the employee's code and a
  // Croatian message.
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*validation)),
            "{\"ready\":false,\"blockers\":[{\"code\":\"DRAFT_ENTRY\",\"employeeId\":1,\"employeeCode\":\"E-1\","
            "\"message\":\"SAT obračun nije označen kao dovršen.\"}]}");
}

TEST_F(PayrollPeriodServiceTest, WrongPINOrNoOperatorLocksNothingAndMakesNoBackup) {
  const auto wrong = service_->Lock(ctx_, period_, "0000");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(Is(wrong.error(), kErrInvalidOperatorPIN));
  // Clearing the operator checks the other failure of the operator step. Neither refusal asked for
  // a backup or changed the month.
  actors_.current.reset();
  const auto none = service_->Lock(ctx_, period_, test_support::kTestPIN);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(Is(none.error(), kErrNoActiveOperator));
  EXPECT_TRUE(backups_.reasons.empty());
  EXPECT_EQ(PeriodState(), "OPEN|-");
}

TEST_F(PayrollPeriodServiceTest, SuccessfulLockNamesItsAuditedBackup) {
  const auto result = service_->Lock(ctx_, period_, test_support::kTestPIN);
  ASSERT_TRUE(result.has_value()) << result.error().Text();
  EXPECT_TRUE(result->locked);
  EXPECT_TRUE(result->backup_created);
  EXPECT_EQ(result->backup_file_name, "kelmira-pre_lock_2025_03-x.db");
  EXPECT_EQ(result->period.status, "LOCKED");
  EXPECT_EQ(result->period.status_label, "ZAKLJUČAN");
  EXPECT_EQ(result->period.locked_by, "Ana");
  EXPECT_EQ(result->period.locked_by_operator_id, 7);
  EXPECT_NE(result->period.locked_at, "");
  EXPECT_EQ(ToJSON(*result)["blockers"].dump(), "[]");
  // Exactly one backup was requested, with the month's reason.
  EXPECT_EQ(backups_.reasons, std::vector<std::string>{"PRE_LOCK_2025_03"});
  EXPECT_EQ(Finalized(), "1");
  // The backup's audit row comes before the lock's.
  EXPECT_EQ(Query("SELECT action, actor, COALESCE(reason, '-') FROM audit_log WHERE action IN "
                  "('BACKUP_PRE_LOCK_CREATED', 'PAYROLL_PERIOD_LOCKED') ORDER BY id"),
            "BACKUP_PRE_LOCK_CREATED|Ana|periodId=" + std::to_string(period_) +
                "; year=2025; month=03\nPAYROLL_PERIOD_LOCKED|Ana|-");

  // A second lock of the same month is refused as already locked.
  const auto again = service_->Lock(ctx_, period_, test_support::kTestPIN);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(Is(again.error(), kErrPayrollPeriodLocked));
}

TEST_F(PayrollPeriodServiceTest, ALockThatStopsAtTheBackupLeavesTheMonthOpen) {
  struct Case {
    const char* name;
    std::optional<std::string> failure;
    std::string sha256;
    bool valid;
    bool write_file;
    bool audit_fails;
    const char* text;
  };
  const Case kCases[] = {
      {"backup failed", "disk je pun", std::string(64, 'a'), true, true, false,
       "zaključavanje nije izvršeno jer sigurnosna kopija nije uspjela: disk je pun"},
      {"no checksum", std::nullopt, "", true, true, false,
       "zaključavanje nije izvršeno: sigurnosna kopija nije valjana Kelmira SQLite baza"},
      {"not valid", std::nullopt, std::string(64, 'a'), false, true, false,
       "zaključavanje nije izvršeno: sigurnosna kopija nije valjana Kelmira SQLite baza"},
      {"file missing", std::nullopt, std::string(64, 'a'), true, false, false,
       "zaključavanje nije izvršeno: sigurnosna kopija nije valjana Kelmira SQLite baza"},
      {"audit failed", std::nullopt, std::string(64, 'a'), true, true, true,
       "zaključavanje nije izvršeno jer audit sigurnosne kopije nije spremljen: disk je pun"},
  };
  for (const Case& c : kCases) {
    // Deletes the copy written by an earlier case, so the "file missing" case really finds no file
    // on disk.
    std::filesystem::remove(backups_.info.path);
    backups_.failure = c.failure.has_value() ? std::optional<Error>(Error::New(*c.failure)) : std::nullopt;
    backups_.info.sha256 = c.sha256;
    backups_.info.valid = c.valid;
    backups_.write_file = c.write_file;
    recorder_->fail = c.audit_fails;
    // Every case passes the operator check and stops at the backup or its audit. Each must leave
    // the month open and nothing finalized.
    const auto result = service_->Lock(ctx_, period_, test_support::kTestPIN);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().Text(), c.text) << c.name;
    EXPECT_EQ(PeriodState(), "OPEN|-") << c.name;
    EXPECT_EQ(Finalized(), "0") << c.name;
  }
  EXPECT_TRUE(service_->EnsureOpen(ctx_, period_).has_value());
  // No backup audit row exists even after the "audit failed" case, so a failed audit step leaves
  // no partial row.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action = 'BACKUP_PRE_LOCK_CREATED'"), "0");
}

TEST_F(PayrollPeriodServiceTest, ReopenChecksReasonAndPINThenOpensTheMonth) {
  ASSERT_TRUE(service_->Lock(ctx_, period_, test_support::kTestPIN).has_value());
  // Each refused reopen below must leave the locked month exactly as this snapshot shows it.
  const std::string locked = Snapshot();
  struct Case {
    std::string reason;
    std::string pin;
    const char* text;
  };
  const Case kCases[] = {
      {"   ", std::string(test_support::kTestPIN), "razlog je obvezan"},
      {std::string(501, 'r'), std::string(test_support::kTestPIN), "razlog smije sadržavati najviše 500 znakova"},
      {std::string("ispravak\0skriveno", 17), std::string(test_support::kTestPIN), "razlog sadrži nedopuštene znakove"},
      {"ispravak\u200b", std::string(test_support::kTestPIN), "razlog sadrži nedopuštene znakove"},
      {"ispravak", "1111", "PIN operatora nije ispravan"},
  };
  for (const Case& c : kCases) {
    const auto view = service_->Reopen(ctx_, period_, c.reason, c.pin);
    ASSERT_FALSE(view.has_value()) << c.text;
    EXPECT_EQ(view.error().Text(), c.text);
  }
  // None of the five refusals changed the locked month.
  EXPECT_EQ(Snapshot(), locked);

  // 500 code points of two bytes each are still within the limit.
  std::string reason;
  // "č" takes two bytes in UTF-8, so this reason is 1000 bytes yet 500 characters. Success shows
  // the 500 limit counts characters, not bytes.
  for (int i = 0; i < 500; ++i) reason += "č";
  const auto view = service_->Reopen(ctx_, period_, "  " + reason + " ", test_support::kTestPIN);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(view->status, "OPEN");
  EXPECT_EQ(view->status_label, "OTVOREN");
  // The surrounding spaces are trimmed before the reason is stored.
  EXPECT_EQ(view->last_reopen_reason, reason);
  EXPECT_EQ(view->locked_by, "");
  EXPECT_EQ(Finalized(), "0");

  // The month is open now, so a second reopen is refused.
  const auto twice = service_->Reopen(ctx_, period_, "opet", test_support::kTestPIN);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().Text(), "obračunski mjesec je već otvoren");
}

TEST_F(PayrollPeriodServiceTest, ReopenSummaryOfALockedMonth) {
  // An open month has nothing to reopen, so the summary is refused.
  const auto open = service_->ReopenSummary(ctx_, period_);
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error().Text(), "obračunski mjesec je već otvoren");

  ASSERT_TRUE(service_->Lock(ctx_, period_, test_support::kTestPIN).has_value());
  const auto summary = service_->ReopenSummary(ctx_, period_);
  ASSERT_TRUE(summary.has_value()) << summary.error().Text();
  // Compares only the tail from "finalizedCount", which skips the period's timestamps; the
  // expected totals are 600,00 KM to the account plus 400,00 KM in cash, 1.000,00 KM in all.
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*summary)).substr(EncodeAuditJSON(ToJSON(*summary)).find("\"finalizedCount\"")),
            "\"finalizedCount\":1,\"totalPayment\":\"1.000,00 KM\",\"accountPayment\":\"600,00 KM\","
            "\"cashPayment\":\"400,00 KM\",\"operator\":\"Ana\"}");
  EXPECT_EQ(summary->period.label, "Ožujak 2025");

  actors_.current.reset();
  // The summary names the operator who would reopen, so it fails when there is none.
  const auto no_operator = service_->ReopenSummary(ctx_, period_);
  ASSERT_FALSE(no_operator.has_value());
  EXPECT_TRUE(Is(no_operator.error(), kErrNoActiveOperator));
}

TEST_F(PayrollPeriodServiceTest, AuditTrailIsNewestFirstWithLabels) {
  ASSERT_TRUE(service_->Lock(ctx_, period_, test_support::kTestPIN).has_value());
  ASSERT_TRUE(service_->Reopen(ctx_, period_, "ispravak sati", test_support::kTestPIN).has_value());
  const auto audit = service_->Audit(ctx_, period_);
  ASSERT_TRUE(audit.has_value()) << audit.error().Text();
  std::string rows;
  for (const AuditEntryView& row : *audit) {
    rows += row.action + "|" + row.actor + "|" + std::to_string(row.actor_id) + "|" + row.reason + "\n";
  }
  // Newest first. The service's lock and reopen rows carry Ana's id 7, while the fixture's
  // creation row carries 0.
  EXPECT_EQ(rows,
            "Obračunski mjesec je ponovno otvoren|Ana|7|ispravak sati\n"
            "Obračunski mjesec je zaključan|Ana|7|\n"
            "Obračunski mjesec je otvoren|Ana|0|\n");
}

// The real manager on the test's folder: the lock's copy is on disk, valid,
// and named in the result.
TEST_F(PayrollPeriodServiceTest, LockThroughTheBackupManager) {
  // The schema known from the embedded migrations lets the manager judge whether a copy is a valid
  // database.
  auto schema = backup::KnownSchemaOf(embedded::MigrationFiles());
  ASSERT_TRUE(schema.has_value());
  auto manager = backup::NewManager(db_, dir_.File("kelmira.db"), dir_.path().string(), *schema);
  ASSERT_TRUE(manager.has_value()) << manager.error().Text();
  // The store is passed directly as the recorder, so backup audit rows land in the real audit_log.
  PayrollPeriodService service(*store_, &actors_, gate_, **manager, *store_);

  // The live check begun beside the PIN check is stopped by a wrong PIN and
  // leaves nothing behind.
  const auto wrong = service.Lock(ctx_, period_, "0000");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(Is(wrong.error(), kErrInvalidOperatorPIN));
  // The wrong PIN stopped the lock before any file reached the backup folder.
  EXPECT_TRUE(std::filesystem::is_empty((*manager)->BackupDirectory()));
  EXPECT_EQ(PeriodState(), "OPEN|-");

  const auto result = service.Lock(ctx_, period_, test_support::kTestPIN);
  ASSERT_TRUE(result.has_value()) << result.error().Text();
  ASSERT_TRUE(result->locked);
  const std::string path = ((*manager)->BackupDirectory() + "/") + result->backup_file_name;
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  // Validation is done by the manager itself rather than trusting the lock result's flag.
  const auto checked = (*manager)->Validate(ctx_, path);
  ASSERT_TRUE(checked.has_value()) << checked.error().Text();
  EXPECT_TRUE(checked->valid);
  // The single successful lock wrote exactly one backup audit row.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action = 'BACKUP_PRE_LOCK_CREATED'"), "1");
}

}  // namespace
}  // namespace kelmira
