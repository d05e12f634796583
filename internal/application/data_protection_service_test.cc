/*
 * Exercises DataProtectionService against a real SQLite store fixture, a backup manager built from
 * the embedded migrations, and an operator service that supplies the actor and checks the PIN. The
 * audit store is wrapped so that a test can make every audit write fail and then check what the
 * service leaves on disk and in the status. Results are read back through Status, the
 * database-level audit_log rows and the .db files in the backup directory. One test pauses a
 * backup mid-copy through the process-wide step hook, so it must uninstall the hook before it
 * ends.
 */
#include "internal/application/data_protection_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "internal/application/backup/step_hook.h"
#include "internal/application/data_protection_service_json.h"
#include "internal/application/operator_service.h"
#include "internal/domain/errors.h"
#include "internal/domain/json.h"
#include "internal/repository/sqlite/testing/store_fixture.h"
#include "migrations/migrations.h"

namespace kelmira {
namespace {

namespace fs = std::filesystem;

// Forwards to the real store, or fails every audit write when told to.
class SwitchableAuditStore final : public DataProtectionStore {
 public:
  // Only the audit write can be switched off. Listing always forwards, so Status keeps working
  // while fail is set.
  explicit SwitchableAuditStore(DataProtectionStore& real) : real_(real) {}
  // Plain and unsynchronised; the tests flip it only between service calls on the test thread.
  bool fail = false;
  Status RecordDataProtectionAudit(const Context& ctx, std::string_view action, std::string_view reason,
                                   const BackupInfo& backup) override {
    if (fail) return Fail(Error::New("audit je nedostupan"));
    return real_.RecordDataProtectionAudit(ctx, action, reason, backup);
  }
  Result<std::vector<DataProtectionAuditEntry>> ListDataProtectionAudit(const Context& ctx, int limit) override {
    return real_.ListDataProtectionAudit(ctx, limit);
  }

 private:
  DataProtectionStore& real_;
};

class DataProtectionServiceTest : public sqlite::test_support::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    auto schema = backup::KnownSchemaOf(embedded::MigrationFiles());
    ASSERT_TRUE(schema.has_value());
    // The live database is kelmira.db in the temporary directory, which is also the manager's
    // base; the status test expects backups in its backups folder.
    auto manager = backup::NewManager(db_, dir_.File("kelmira.db"), dir_.path().string(), *schema);
    ASSERT_TRUE(manager.has_value()) << manager.error().Text();
    manager_ = *std::move(manager);
    operators_ = std::make_unique<OperatorService>(*store_);
    audit_ = std::make_unique<SwitchableAuditStore>(*store_);
    // Passing the operator service as the actor provider means operator-driven calls need an
    // active operator, unlike the system actor used when null is passed.
    service_ = std::make_unique<DataProtectionService>(*manager_, *audit_, "production", operators_.get());
  }

  void CreateOperator() {
    // The PIN given here, repeated for confirmation, is the one the restore test must supply to
    // pass the check.
    const auto session = operators_->Create(ctx_, CreateOperatorInput{"Ana Kovač", "4821", "4821", ""});
    ASSERT_TRUE(session.has_value()) << session.error().Text();
  }

  // Database-level audit rows in insertion order, formatted as actor|action|reason with a null
  // reason shown as '-'; the expectations compare against this pipe layout.
  std::string AuditRows() {
    return Query(
        "SELECT actor, action, COALESCE(reason, '-') FROM audit_log WHERE entity_type = 'database' "
        "ORDER BY id");
  }

  std::size_t BackupFiles() const {
    std::size_t n = 0;
    // Counts only .db files, so the .json metadata written beside a copy is ignored; the bool
    // comparison adds 0 or 1.
    for (const auto& e : fs::directory_iterator(manager_->BackupDirectory())) n += e.path().extension() == ".db";
    return n;
  }

  std::unique_ptr<backup::Manager> manager_;
  std::unique_ptr<OperatorService> operators_;
  std::unique_ptr<SwitchableAuditStore> audit_;
  std::unique_ptr<DataProtectionService> service_;
};

TEST_F(DataProtectionServiceTest, StatusOfAFreshDatabaseWarnsThatTheMonthIsNotCovered) {
  const auto status = service_->Status(ctx_);
  ASSERT_TRUE(status.has_value()) << status.error().Text();
  // An ordered_json keeps the key order of the JSON field list, so the test checks the interface's
  // key order as well as its values.
  const nlohmann::ordered_json j = ToJSON(*status);
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"environment", "databaseFile", "databasePath", "backupDirectory",
                                            "retentionLimit", "databaseValid", "schemaVersion", "pendingRestore",
                                            "managedBackups", "recentAudit", "lastSuccessfulBackupAt", "backupFresh",
                                            "backupWarning", "backupInProgress"}));
  EXPECT_EQ(status->environment, "production");
  EXPECT_EQ(status->database_file, "kelmira.db");
  EXPECT_EQ(status->backup_directory, dir_.File("backups"));
  EXPECT_EQ(status->retention_limit, 20);
  EXPECT_TRUE(status->database_valid);
  EXPECT_EQ(status->schema_version, 13);
  EXPECT_FALSE(status->pending_restore);
  EXPECT_TRUE(j["managedBackups"].is_array());
  EXPECT_EQ(status->backup_warning, "Za tekući mjesec još nema valjanog automatskog backupa.");
  EXPECT_FALSE(status->backup_fresh);
  EXPECT_FALSE(status->backup_in_progress);
}

// Checks, in order: that a failed run is remembered, that a run which creates a backup is audited
// and a second run skips, and that an audit failure is remembered while the copy still counts.
TEST_F(DataProtectionServiceTest, MonthlyStartupBackupIsAuditedOnceAndItsFailureIsRemembered) {
  // A run that cannot finish (its time is up) leaves the warning behind.
  const Context expired = Context::Background().WithTimeout(std::chrono::seconds(-1));
  const auto failed = service_->EnsureMonthlyStartup(expired);
  ASSERT_FALSE(failed.has_value());
  auto status = service_->Status(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->backup_warning, "Automatski mjesečni backup nije uspio: " + failed.error().Text());
  EXPECT_EQ(status->backup_warning,
            "Automatski mjesečni backup nije uspio: izrada SQLite sigurnosne kopije: isteklo je vrijeme predviđeno "
            "za operaciju");

  const auto made = service_->EnsureMonthlyStartup(ctx_);
  ASSERT_TRUE(made.has_value()) << made.error().Text();
  EXPECT_TRUE(made->created);
  // The second call in the same month finds the first copy and creates nothing, so exactly one
  // audit row exists.
  const auto again = service_->EnsureMonthlyStartup(ctx_);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->created);
  EXPECT_EQ(AuditRows(), "sustav|BACKUP_MONTHLY_CREATED|-");

  status = service_->Status(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->backup_warning, "");
  EXPECT_TRUE(status->backup_fresh);
  EXPECT_EQ(status->last_successful_backup_at, made->backup.created_at);
  ASSERT_EQ(status->managed_backups.size(), 1u);
  ASSERT_EQ(status->recent_audit.size(), 1u);
  EXPECT_EQ(status->recent_audit[0].action, "BACKUP_MONTHLY_CREATED");

  // The copy exists but its audit row could not be written.
  fs::remove(made->backup.path);
  audit_->fail = true;
  const auto unaudited = service_->EnsureMonthlyStartup(ctx_);
  ASSERT_FALSE(unaudited.has_value());
  audit_->fail = false;
  status = service_->Status(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->backup_warning, "Backup je izrađen, ali audit nije spremljen: audit je nedostupan");
  // The new copy counts as this month's backup even though its audit row is missing.
  EXPECT_TRUE(status->backup_fresh);
}

// Holds a copy after VACUUM INTO until released.
struct Hold {
  // Shared by the test thread and the backup thread: reached is set by the hook, released by the
  // test, both under mu with cv.
  std::mutex mu;
  std::condition_variable cv;
  bool reached = false;
  bool released = false;
};
// Global because the hook is a plain function pointer and cannot capture the Hold; it is null
// outside the test that installs it.
Hold* g_hold = nullptr;
void HoldCopy(std::string_view step) {
  // Other steps, and any call made with no Hold installed, pass straight through.
  if (step != "backup:copied" || g_hold == nullptr) return;
  std::unique_lock lock(g_hold->mu);
  g_hold->reached = true;
  g_hold->cv.notify_all();
  // After notifying, the hook blocks the backup thread inside the copy until released is set.
  // Because the test first waits for reached, Status runs while the backup is still in progress.
  g_hold->cv.wait(lock, [] { return g_hold->released; });
}

TEST_F(DataProtectionServiceTest, StatusDuringTheMonthlyBackupShowsItRunningWithoutTheDefaultWarning) {
  Hold hold;
  g_hold = &hold;
  backup::SetStepHook(&HoldCopy);
  // The result is discarded; the test only needs the backup to be running when Status is called.
  std::thread monthly([&] { (void)service_->EnsureMonthlyStartup(ctx_); });
  {
    std::unique_lock lock(hold.mu);
    hold.cv.wait(lock, [&] { return hold.reached; });
  }
  // Called while the copy is held, so the manager reports a backup in progress and the default
  // monthly warning is not chosen.
  const auto status = service_->Status(ctx_);
  {
    // Released before the join, otherwise the backup thread would wait forever and the join would
    // never return.
    std::lock_guard lock(hold.mu);
    hold.released = true;
    hold.cv.notify_all();
  }
  monthly.join();
  // Clean-up comes before any ASSERT, because a failed ASSERT returns from the test and would
  // leave the hook installed for later tests.
  backup::SetStepHook(nullptr);
  g_hold = nullptr;
  ASSERT_TRUE(status.has_value()) << status.error().Text();
  EXPECT_TRUE(status->backup_in_progress);
  EXPECT_EQ(status->backup_warning, "");
}

TEST_F(DataProtectionServiceTest, ManualBackupNeedsAnActiveOperatorAndIsAuditedInTheirName) {
  const std::string target = dir_.File("rucni.db");
  auto made = service_->CreateManual(ctx_, target);
  ASSERT_FALSE(made.has_value());
  // Without an operator the call fails before the manager writes anything, so the target file does
  // not exist.
  EXPECT_TRUE(Is(made.error(), kErrNoActiveOperator)) << made.error().Text();
  EXPECT_FALSE(fs::exists(target));

  CreateOperator();
  made = service_->CreateManual(ctx_, target);
  ASSERT_TRUE(made.has_value()) << made.error().Text();
  EXPECT_EQ(made->reason, "MANUAL");
  // A manual copy is written with a .json companion file next to it.
  EXPECT_TRUE(fs::exists(target + ".json"));

  audit_->fail = true;
  const auto unaudited = service_->CreateManual(ctx_, dir_.File("drugi.db"));
  ASSERT_FALSE(unaudited.has_value());
  EXPECT_EQ(unaudited.error().Text(), "audit je nedostupan");
  EXPECT_TRUE(fs::exists(dir_.File("drugi.db"))) << "the copy itself stays";
  // Only the first manual backup has a row; the failed audit left none.
  EXPECT_EQ(AuditRows(), "Ana Kovač|BACKUP_MANUAL_CREATED|-");
}

TEST_F(DataProtectionServiceTest, RestoreIsStagedOnlyWithTheOperatorsPinAndUndoneWhenItsAuditFails) {
  CreateOperator();
  const std::string source = dir_.File("izvor.db");
  // Made through the manager directly, so it adds no audit row. It lies outside the backup
  // directory, so BackupFiles starts at zero.
  ASSERT_TRUE(manager_->CreateManual(ctx_, source).has_value());

  auto plan = service_->PrepareRestore(ctx_, source, "povrat prije uvoza", "1111");
  ASSERT_FALSE(plan.has_value());
  EXPECT_TRUE(Is(plan.error(), kErrInvalidOperatorPIN)) << plan.error().Text();
  EXPECT_EQ(BackupFiles(), 0u) << "no safety backup after a wrong PIN";
  EXPECT_FALSE(fs::exists(dir_.File("restore-pending.json")));

  audit_->fail = true;
  plan = service_->PrepareRestore(ctx_, source, "povrat prije uvoza", "4821");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().Text(), "audit je nedostupan");
  // The cancellation removes the pending plan files beside the database, while the safety backup
  // taken during staging remains.
  EXPECT_FALSE(fs::exists(dir_.File("restore-pending.json")));
  EXPECT_FALSE(fs::exists(dir_.File("restore-pending.db")));
  EXPECT_EQ(BackupFiles(), 1u) << "the safety backup stays";
  audit_->fail = false;

  // Staging trims the padding around the reason, and the audit row stores the trimmed text.
  plan = service_->PrepareRestore(ctx_, source, "  povrat prije uvoza ", "4821");
  ASSERT_TRUE(plan.has_value()) << plan.error().Text();
  EXPECT_EQ(plan->reason, "povrat prije uvoza");
  EXPECT_EQ(AuditRows(), "Ana Kovač|RESTORE_STAGED|povrat prije uvoza");
  const auto status = service_->Status(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->pending_restore);
}

}  // namespace
}  // namespace kelmira
