/*
 * Tests the store's payroll period methods against a freshly migrated SQLite database.
 * BlockerRules runs each table case through both ValidatePayrollPeriodLock and
 * FinalizePayrollPeriod, and checks that the two report the same blockers and that only an empty
 * list locks the month. The fixture tests build a ready March with an included completed entry, an
 * excluded draft and an inactive employee. They then cover locking, the schema triggers, rollback
 * when a later step fails, reopening, the reopen summary, the audit trail, creating and listing
 * periods, and two connections locking at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

using test_support::CompletedEntry;
using test_support::Discard;

// Refuses every type and version. An entry that passes the version check therefore yields
// PROVISIONAL_CALCULATION.
class RefuseAllPolicy final : public ReleasePolicy {
 public:
  bool AllowsFinalization(const PayrollType&, std::string_view) const override { return false; }
};

// "CODE id code: message" per blocker, one a line.
std::string Describe(const std::vector<PayrollPeriodLockBlocker>& blockers) {
  // An empty blocker list gives an empty string, which the cases use to mean the month can lock.
  std::string out;
  for (const PayrollPeriodLockBlocker& b : blockers) {
    if (!out.empty()) out += '\n';
    out += b.code + " " + std::to_string(b.employee_id) + " " + b.employee_code + ": " + b.message;
  }
  return out;
}

// March 2026 is period 1; employees are added by the cases.
constexpr char kMarch[] = "INSERT INTO payroll_periods (id, year, month) VALUES (1, 2026, 3);";

// Every case gets its own temporary database, so no case sees another's employees or lock.
TEST(PayrollPeriodLockTest, BlockerRules) {
  struct Case {
    const char* name;
    const char* script;
    // Selects a store built with RefuseAllPolicy instead of the default release policy.
    bool refuse_all;
    // The exact Describe output for both the check and the lock; empty means the month must lock.
    const char* expected;
  };
  // Employees: E(id, code, type, active); settings S(employee, from, to);
  // entries with status, version, account, cash, total.
#define EMP(id, code, type, active)                                                                              \
  "INSERT INTO employees (id, legacy_code, first_name, last_name, payroll_type, active) VALUES (" #id ", '" code \
  "', 'Ime', 'Prezime', '" type "', " #active ");"
// The valid_to argument is pasted unquoted, so cases pass either NULL or an already quoted date.
#define SET(emp, from, to, type)                                                                                 \
  "INSERT INTO employee_pay_settings (employee_id, valid_from, valid_to, payroll_type) VALUES (" #emp ", '" from \
  "', " to ", '" type "');"
// Always writes to period 1, the March row that kMarch inserts ahead of every script.
#define ENTRY(emp, type, status, version, account, cash, total)                                                     \
  "INSERT INTO payroll_entries (period_id, employee_id, payroll_type_snapshot, entry_status, calculation_version, " \
  "account_payment_money, cash_payment_money, total_payment_money) VALUES (1, " #emp ", '" type "', '" status       \
  "', '" version "', " #account ", " #cash ", " #total ");"
  // Worked case: a FIX draft with version V2 and 1000 + 1000 against a total of 3000 yields
  // DRAFT_ENTRY, then INCOMPLETE_SNAPSHOT, then INVALID_PAYMENT_SPLIT. The policy is never asked,
  // because the version already mismatches. In the case where the month's settings give the type,
  // SAT settings from March 1 make the FIX V3 entry mismatch on SAT's expected version.
  const Case kCases[] = {
      {"no employees", "", false, "EMPTY_PERIOD 0 : Mjesec nema nijednog uključenog djelatnika s podržanim obračunom."},
      {"only inactive or excluded employees",
       EMP(1, "E1", "SAT", 0) SET(1, "2020-01-01", "NULL", "SAT") EMP(2, "E2", "SAT", 1)
           SET(2, "2020-01-01", "NULL", "SAT") "INSERT INTO payroll_period_employee_exclusions (period_id, "
                                               "employee_id) VALUES (1, 2);",
       false, "EMPTY_PERIOD 0 : Mjesec nema nijednog uključenog djelatnika s podržanim obračunom."},
      {"supported type without settings counts as supported", EMP(1, "E1", "SAT", 1), false,
       "MISSING_SETTINGS 1 E1: Nedostaju postavke plaće važeće za obračunski mjesec."},
      {"every rule of one entry, in order",
       EMP(1, "E1", "FIX", 1) SET(1, "2020-01-01", "NULL", "FIX")
           ENTRY(1, "FIX", "DRAFT", "FIX_LEGACY_PARITY_V2", 1000, 1000, 3000),
       false,
       "DRAFT_ENTRY 1 E1: FIX obračun nije označen kao dovršen.\n"
       "INCOMPLETE_SNAPSHOT 1 E1: FIX obračun nema potpunu verzioniranu snimku; potrebno ga je ponovno spremiti.\n"
       "INVALID_PAYMENT_SPLIT 1 E1: Iznos na račun i gotovina ne odgovaraju ukupnoj isplati."},
      {"ordered by code ignoring case",
       EMP(1, "b2", "SEZ", 1) SET(1, "2020-01-01", "NULL", "SEZ") EMP(2, "A1", "SAT", 1)
           SET(2, "2020-01-01", "NULL", "SAT") EMP(3, "c3", "FIX", 1) SET(3, "2020-01-01", "NULL", "FIX"),
       false,
       "MISSING_ENTRY 2 A1: SAT obračun nije unesen.\nMISSING_ENTRY 1 b2: SEZ obračun nije unesen.\n"
       "MISSING_ENTRY 3 c3: FIX obračun nije unesen."},
      {"settings ending on the last day apply, settings from the next month do not",
       EMP(1, "E1", "SAT", 1) SET(1, "2020-01-01", "'2026-03-31'", "SAT")
           ENTRY(1, "SAT", "COMPLETED", "SAT_VALIDATED_V2", 600, 400, 1000) EMP(2, "E2", "SAT", 1)
               SET(2, "2026-04-01", "NULL", "SAT"),
       false, "MISSING_SETTINGS 2 E2: Nedostaju postavke plaće važeće za obračunski mjesec."},
      {"the month's settings give the type, the latest start wins",
       EMP(1, "E1", "FIX", 1) SET(1, "2020-01-01", "'2026-02-28'", "FIX") SET(1, "2026-03-01", "NULL", "SAT")
           ENTRY(1, "FIX", "COMPLETED", "FIX_LEGACY_PARITY_V3", 600, 400, 1000),
       false,
       "INCOMPLETE_SNAPSHOT 1 E1: SAT obračun nema potpunu verzioniranu snimku; potrebno ga je ponovno spremiti.\n"
       "SETTINGS_CHANGED 1 E1: Ime Prezime: postavke plaće promijenjene su nakon unosa — otvorite obračun i "
       "spremite ga ponovno."},
      {"settings changed inside the month after the entry was saved",
       EMP(1, "E1", "FIX", 1)
           SET(1, "2020-01-01", "'2026-03-14'",
               "FIX") "INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type, fixed_amount_money) "
                      "VALUES (1, '2026-03-15', 'FIX', 90000);" ENTRY(1, "FIX", "COMPLETED", "FIX_LEGACY_PARITY_V3",
                                                                      600, 400, 1000),
       false,
       "SETTINGS_CHANGED 1 E1: Ime Prezime: postavke plaće promijenjene su nakon unosa — otvorite obračun i "
       "spremite ga ponovno."},
      {"settings changed from the next month on do not count",
       EMP(1, "E1", "FIX", 1)
           SET(1, "2020-01-01", "'2026-03-31'",
               "FIX") "INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type, fixed_amount_money) "
                      "VALUES (1, '2026-04-01', 'FIX', 90000);" ENTRY(1, "FIX", "COMPLETED", "FIX_LEGACY_PARITY_V3",
                                                                      600, 400, 1000),
       false, ""},
      {"overflowing payment split",
       EMP(1, "E1", "SAT", 1) SET(1, "2020-01-01", "NULL", "SAT")
           ENTRY(1, "SAT", "COMPLETED", "SAT_VALIDATED_V2", 9223372036854775807, 1, 0),
       false, "INVALID_PAYMENT_SPLIT 1 E1: Iznos na račun i gotovina ne odgovaraju ukupnoj isplati."},
      {"release policy refuses the version",
       EMP(1, "E1", "SEZ", 1) SET(1, "2020-01-01", "NULL", "SEZ")
           ENTRY(1, "SEZ", "COMPLETED", "SEZ_LEGACY_PARITY_V3", 600, 400, 1000),
       true,
       "PROVISIONAL_CALCULATION 1 E1: SEZ formula još nije potvrđena prema legacy sustavu; obračunski mjesec nije "
       "moguće zaključati."},
      {"ready, with an excluded employee's draft ignored",
       EMP(1, "E1", "SAT", 1) SET(1, "2020-01-01", "NULL", "SAT")
           ENTRY(1, "SAT", "COMPLETED", "SAT_VALIDATED_V2", 600, 400, 1000) EMP(2, "E2", "SAT", 1)
               SET(2, "2020-01-01", "NULL", "SAT")
                   ENTRY(2, "SAT", "DRAFT", "", 0, 0,
                         5) "INSERT INTO payroll_period_employee_exclusions (period_id, employee_id) VALUES (1, 2);",
       false, ""},
  };
#undef EMP
#undef SET
#undef ENTRY
  const Context ctx = Context::Background();
  for (const Case& c : kCases) {
    test_support::TempDir dir;
    Result<std::shared_ptr<Database>> db = test_support::OpenMigrated(dir.File("kelmira.db"));
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    // The policy is installed as a store option; the default store uses its own release policy.
    std::unique_ptr<Store> store =
        c.refuse_all ? NewStore(*db, {WithReleasePolicy(std::make_shared<RefuseAllPolicy>())}) : NewStore(*db);
    // kMarch is prepended so that period 1 exists before employees and entries reference it.
    const Status setup = test_support::ExecScript(ctx, **db, std::string(kMarch) + c.script);
    ASSERT_TRUE(setup.has_value()) << c.name << ": " << setup.error().Text();

    // Runs first, so the read-only check sees the same state that the lock will.
    Result<std::vector<PayrollPeriodLockBlocker>> validated = store->ValidatePayrollPeriodLock(ctx, 1);
    ASSERT_TRUE(validated.has_value()) << c.name << ": " << validated.error().Text();
    EXPECT_EQ(Describe(*validated), c.expected) << c.name;

    // The lock repeats the same check inside its transaction; blockers leave
    // the month open and every entry unstamped.
    Result<std::vector<PayrollPeriodLockBlocker>> finalized = store->FinalizePayrollPeriod(ctx, 1, "Ana");
    ASSERT_TRUE(finalized.has_value()) << c.name << ": " << finalized.error().Text();
    EXPECT_EQ(Describe(*finalized), c.expected) << c.name;
    // A ready month must end LOCKED with one lock audit row. A blocked month must stay OPEN with
    // none.
    const std::string expected_state = std::string(c.expected).empty() ? "LOCKED|1" : "OPEN|0";
    EXPECT_EQ(test_support::QueryText(ctx, **db,
                                      "SELECT status, (SELECT COUNT(*) FROM audit_log WHERE action = "
                                      "'PAYROLL_PERIOD_LOCKED') FROM payroll_periods WHERE id = 1")
                  .value_or("?"),
              expected_state)
        << c.name;
    // Blocked cases also prove that no entry was stamped, since stamping would precede the period
    // update.
    if (!std::string(c.expected).empty()) {
      EXPECT_EQ(
          test_support::QueryText(ctx, **db, "SELECT COUNT(*) FROM payroll_entries WHERE finalized_at IS NOT NULL")
              .value_or("?"),
          "0")
          << c.name;
    }
  }
}

// Fixture with one migrated database and store per test, plus helpers for the shared March setup.
class PayrollPeriodStoreTest : public test_support::PayrollStoreFixture {
 protected:
  // March 2026 with E1 (completed), E2 (excluded, draft entry) and an
  // inactive E3; operator 7 "Ana" exists.
  std::int64_t ReadyMonth() {
    // Operator 7 must exist, because AsOperator(7, …) ends up in locked_by_operator_id, which the
    // schema checks as a foreign key.
    AddOperator(7, "Ana");
    AddEmployee(1, "E1", "Ivo", "Ivić");
    AddEmployee(2, "E2", "Ana", "Anić");
    AddEmployee(3, "E3", "Pero", "Perić");
    // An inactive employee has no lock candidate row and so needs neither settings nor an entry.
    Exec("UPDATE employees SET active = 0 WHERE id = 3;");
    const std::int64_t march = AddPeriod(2026, 3);
    Save(CompletedEntry(march, 1));
    PayrollEntry draft = CompletedEntry(march, 2);
    draft.status = PayrollEntryStatus(kEntryStatusDraft);
    Save(draft);
    // E2 is excluded after its draft is saved, so the draft stays in the table but no longer
    // blocks the lock.
    EXPECT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march, 2, false, "Ana").has_value());
    return march;
  }

  // Puts an audit actor into the context; the lock reads its id for locked_by_operator_id.
  Context AsOperator(std::int64_t id, std::string_view name) const {
    return ContextWithAuditActor(ctx_, AuditActor{id, std::string(name)});
  }

  // First line: status|locked_by|operator id for each period. Then one line per entry:
  // employee|status|finalized flag, with NULLs spelled out.
  std::string MonthState() {
    return Query(
               "SELECT status, COALESCE(locked_by, 'NULL'), COALESCE(locked_by_operator_id, 'NULL') FROM "
               "payroll_periods ORDER BY id") +
           "\n" + Query("SELECT employee_id, entry_status, finalized_at IS NOT NULL FROM payroll_entries ORDER BY id");
  }
};

// Checks that the actor is trimmed, that the operator id is recorded, and that the excluded draft
// stays unstamped.
TEST_F(PayrollPeriodStoreTest, FinalizeLocksOnceAndStampsOnlyIncludedEntries) {
  const std::int64_t march = ReadyMonth();
  Result<std::vector<PayrollPeriodLockBlocker>> blockers =
      store_->FinalizePayrollPeriod(AsOperator(7, "Ana"), march, "  Ana Anić  ");
  ASSERT_TRUE(blockers.has_value()) << blockers.error().Text();
  EXPECT_TRUE(blockers->empty());
  EXPECT_EQ(MonthState(), "LOCKED|Ana Anić|7\n1|COMPLETED|1\n2|DRAFT|0");
  EXPECT_EQ(Query("SELECT actor, actor_id, before_json, after_json FROM audit_log WHERE action = "
                  "'PAYROLL_PERIOD_LOCKED'"),
            "Ana|7|{\"month\":3,\"status\":\"OPEN\",\"year\":2026}|{\"month\":3,\"status\":\"LOCKED\",\"year\":2026}");

  struct Case {
    const char* name;
    Status status;
  };
  // Each call runs while the array is built, in order, after the month is already locked. Every
  // one must fail with the locked sentinel and its message.
  const Case kCases[] = {
      {"second lock", Discard(store_->FinalizePayrollPeriod(ctx_, march, "Ana"))},
      {"lock check", Discard(store_->ValidatePayrollPeriodLock(ctx_, march))},
      {"open check", store_->EnsurePayrollPeriodOpen(ctx_, march)},
      {"candidates", Discard(store_->ListPayrollEmployeeCandidates(ctx_, march))},
      {"exclusion", store_->SetPayrollEmployeeIncluded(ctx_, march, 1, false, "Ana")},
      {"inclusion", store_->SetPayrollEmployeeIncluded(ctx_, march, 2, true, "Ana")},
      {"entry save", Discard(store_->SavePayrollEntry(ctx_, CompletedEntry(march, 1), "Ana"))},
  };
  for (const Case& c : kCases) {
    ASSERT_FALSE(c.status.has_value()) << c.name;
    EXPECT_EQ(c.status.error().Text(), "obračunski mjesec je zaključan") << c.name;
    EXPECT_TRUE(Is(c.status.error(), kErrPayrollPeriodLocked)) << c.name;
  }
  // None of the refused calls changed the period or any entry.
  EXPECT_EQ(MonthState(), "LOCKED|Ana Anić|7\n1|COMPLETED|1\n2|DRAFT|0");
}

// Writes go straight to SQL, bypassing the store, so only the schema's triggers can refuse them.
// The expected message text differs by table.
TEST_F(PayrollPeriodStoreTest, SchemaRefusesDirectWritesToALockedMonth) {
  const std::int64_t march = ReadyMonth();
  // The loan is inserted before the lock, so the repayment insert has a loan to reference.
  Exec("INSERT INTO employee_loans (id, employee_id, issued_on, principal_money) VALUES (1, 1, '2026-01-10', 5000);");
  Lock(march);
  struct Case {
    const char* name;
    const char* sql;
    const char* error;
  };
  constexpr Case kCases[] = {
      {"entry update", "UPDATE payroll_entries SET note = 'x' WHERE employee_id = 1", "payroll period is locked"},
      {"entry insert",
       "INSERT INTO payroll_entries (period_id, employee_id, payroll_type_snapshot) VALUES (1, 3, 'SAT')",
       "payroll period is locked"},
      {"entry delete", "DELETE FROM payroll_entries WHERE employee_id = 2", "payroll period is locked"},
      {"exclusion insert", "INSERT INTO payroll_period_employee_exclusions (period_id, employee_id) VALUES (1, 1)",
       "payroll period is locked"},
      {"exclusion delete", "DELETE FROM payroll_period_employee_exclusions", "payroll period is locked"},
      {"repayment insert", "INSERT INTO loan_repayments (loan_id, payroll_entry_id, amount_money) VALUES (1, 1, 100)",
       "obračunski mjesec je zaključan"},
  };
  for (const Case& c : kCases) {
    const Status status = test_support::ExecScript(ctx_, *db_, c.sql);
    ASSERT_FALSE(status.has_value()) << c.name;
    EXPECT_EQ(status.error().Text(), c.error) << c.name;
  }
  // The Lock helper records "Ana" with no operator id, and the refused writes leave that state
  // untouched.
  EXPECT_EQ(MonthState(), "LOCKED|Ana|NULL\n1|COMPLETED|1\n2|DRAFT|0");
}

// Operator 99 does not exist, so the period update fails on its foreign key after the entries were
// stamped.
TEST_F(PayrollPeriodStoreTest, FailedLockLeavesNoFinalizedEntryAndAnOpenMonth) {
  const std::int64_t march = ReadyMonth();
  const std::string before = MonthState() + Query("SELECT COUNT(*) FROM audit_log");
  // Entries are stamped first; the period update then fails on the unknown
  // operator's foreign key and everything is rolled back.
  Result<std::vector<PayrollPeriodLockBlocker>> result =
      store_->FinalizePayrollPeriod(AsOperator(99, "Nitko"), march, "Nitko");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Text(), "FOREIGN KEY constraint failed");
  // The audit row count is included to show that no lock audit row survived the rollback.
  EXPECT_EQ(MonthState() + Query("SELECT COUNT(*) FROM audit_log"), before);
}

// Covers reason validation, the clearing of stamps, the stored reason, a second reopen and
// relocking without saving again.
TEST_F(PayrollPeriodStoreTest, ReopenValidatesReasonAndClearsEveryFinalization) {
  const std::int64_t march = ReadyMonth();
  Lock(march);
  // An excluded employee's entry stamped by an earlier lock is cleared too.
  Exec(
      "UPDATE payroll_periods SET status = 'OPEN', locked_at = NULL, locked_by = NULL WHERE id = 1;"
      "UPDATE payroll_entries SET finalized_at = '2026-04-01T00:00:00.000Z' WHERE employee_id = 2;"
      "UPDATE payroll_periods SET status = 'LOCKED', locked_at = '2026-04-01T00:00:00.000Z', locked_by = 'Ana' "
      "WHERE id = 1;");

  const std::string c500(500, 'c');
  std::string long_reason;
  for (int i = 0; i < 500; ++i) long_reason += "č";  // 500 code points, 1000 bytes
  struct Case {
    const char* name;
    std::string reason;
    const char* error;
  };
  const Case kCases[] = {
      {"empty", "", "razlog je obvezan"},
      {"white space only", " \t\n ", "razlog je obvezan"},
      {"501 code points", long_reason + "x", "razlog smije sadržavati najviše 500 znakova"},
  };
  for (const Case& c : kCases) {
    const Status status = store_->ReopenPayrollPeriod(ctx_, march, c.reason, "Ana");
    ASSERT_FALSE(status.has_value()) << c.name;
    EXPECT_EQ(status.error().Text(), c.error) << c.name;
  }
  // Refused reasons leave the month locked and both stamps in place, including the excluded
  // entry's.
  EXPECT_EQ(MonthState(), "LOCKED|Ana|NULL\n1|COMPLETED|1\n2|DRAFT|1");

  // The surrounding spaces are trimmed, leaving exactly 500 code points, which is within the
  // limit.
  ASSERT_TRUE(store_->ReopenPayrollPeriod(ctx_, march, "  " + long_reason + "  ", "Ana").has_value());
  EXPECT_EQ(MonthState(), "OPEN|NULL|NULL\n1|COMPLETED|0\n2|DRAFT|0");
  Result<PayrollPeriod> period = store_->GetPayrollPeriod(ctx_, march);
  ASSERT_TRUE(period.has_value());
  EXPECT_EQ(period->last_reopen_reason, std::optional<std::string>(long_reason));
  EXPECT_EQ(period->locked_at, std::nullopt);

  // The month is OPEN now, so the reopen is refused before any update runs.
  const Status again = store_->ReopenPayrollPeriod(ctx_, march, "opet", "Ana");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "obračunski mjesec je već otvoren");

  // Completed entries lock again without being saved again.
  Lock(march);
  EXPECT_EQ(MonthState(), "LOCKED|Ana|NULL\n1|COMPLETED|1\n2|DRAFT|0");
}

// Reopen writes its audit row last, so an unknown operator fails after both updates and rolls them
// back.
TEST_F(PayrollPeriodStoreTest, FailedReopenLeavesTheMonthLocked) {
  const std::int64_t march = ReadyMonth();
  Lock(march);
  const std::string before = MonthState();
  // The audit row fails on the unknown operator after both updates ran.
  const Status status = store_->ReopenPayrollPeriod(AsOperator(99, "Nitko"), march, "ispravak", "Nitko");
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(MonthState(), before);
}

TEST_F(PayrollPeriodStoreTest, ReopenSummary) {
  const std::int64_t march = ReadyMonth();
  // An open month has no summary and fails with the already-open error.
  Result<PayrollPeriodReopenSummary> open = store_->GetPayrollPeriodReopenSummary(ctx_, march);
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error().Text(), "obračunski mjesec je već otvoren");

  AddEmployee(4, "E4", "Mara", "Marić", kPayrollTypeFIX);
  PayrollEntry fix = CompletedEntry(march, 4, kPayrollTypeFIX);
  fix.total_payment = Money(50050);
  fix.account_payment = Money(0);
  fix.cash_payment = Money(50050);
  Save(fix);
  Lock(march);
  Result<PayrollPeriodReopenSummary> summary = store_->GetPayrollPeriodReopenSummary(ctx_, march);
  ASSERT_TRUE(summary.has_value()) << summary.error().Text();
  EXPECT_EQ(summary->period.status, kPeriodStatusLocked);
  EXPECT_EQ(summary->finalized_count, 2);
  // E1 contributes 100000 total, split 60000 account and 40000 cash. Adding E4's 50050 in cash
  // gives 150050, 60000 and 90050. The excluded draft has no stamp and is left out.
  EXPECT_EQ(summary->total_payment, Money(150050));
  EXPECT_EQ(summary->account_payment, Money(60000));
  EXPECT_EQ(summary->cash_payment, Money(90050));

  // A month locked with nothing finalized (written outside the store).
  Exec(
      "INSERT INTO payroll_periods (id, year, month, status, locked_at, locked_by) "
      "VALUES (9, 2025, 1, 'LOCKED', '2025-02-01T00:00:00.000Z', 'Ana');");
  Result<PayrollPeriodReopenSummary> empty = store_->GetPayrollPeriodReopenSummary(ctx_, 9);
  ASSERT_TRUE(empty.has_value()) << empty.error().Text();
  EXPECT_EQ(empty->finalized_count, 0);
  EXPECT_EQ(empty->total_payment, Money(0));
  EXPECT_EQ(empty->cash_payment, Money(0));
}

TEST_F(PayrollPeriodStoreTest, ReopenSummaryRefusesSumsBeyondTheMoneyRange) {
  // 46·10¹⁵ KM each: two still fit in 64 bits, three do not.
  const std::int64_t april = AddPeriod(2026, 4);
  // Two totals of 4.6·10¹⁸ sum to 9.2·10¹⁸, below INT64_MAX (about 9.22·10¹⁸). The third addition
  // overflows.
  for (std::int64_t id : {1, 2, 3}) {
    AddEmployee(id, "E" + std::to_string(id), "Ime", "Prezime");
    PayrollEntry e = CompletedEntry(april, id);
    e.total_payment = Money(4'600'000'000'000'000'000);
    e.account_payment = Money(0);
    e.cash_payment = e.total_payment;
    Save(e);
  }
  Lock(april);
  Result<PayrollPeriodReopenSummary> summary = store_->GetPayrollPeriodReopenSummary(ctx_, april);
  ASSERT_FALSE(summary.has_value());
  // The summary fails outright; no partial sums are returned.
  EXPECT_TRUE(Is(summary.error(), kErrMoneyOutOfRange)) << summary.error().Text();
}

// Covers the reopen cutoff in kPeriodAuditSql and its filter by the month's entries.
TEST_F(PayrollPeriodStoreTest, AuditTrailListsEntryChangesOnlyAfterTheLastReopen) {
  const std::int64_t march = ReadyMonth();
  auto actions = [&] {
    Result<std::vector<PayrollPeriodAuditEntry>> rows = store_->ListPayrollPeriodAudit(ctx_, march);
    EXPECT_TRUE(rows.has_value()) << rows.error().Text();
    std::string out;
    for (const PayrollPeriodAuditEntry& r : rows.value_or(std::vector<PayrollPeriodAuditEntry>{})) {
      out += (out.empty() ? "" : ",") + r.action + (r.reason.has_value() ? "(" + *r.reason + ")" : "");
    }
    return out;
  };
  // Before any reopen only period-level rows appear, so the earlier entry saves are hidden, while
  // the exclusion is listed among them.
  EXPECT_EQ(actions(), "PAYROLL_EMPLOYEE_EXCLUDED,PAYROLL_PERIOD_CREATED");
  Lock(march);
  ASSERT_TRUE(store_->ReopenPayrollPeriod(ctx_, march, "ispravak sati", "Ana").has_value());
  // This save comes after the reopen, so its entry audit row appears, newest first.
  Save(CompletedEntry(march, 1));
  EXPECT_EQ(actions(),
            "PAYROLL_ENTRY_UPDATED,PAYROLL_PERIOD_REOPENED(ispravak sati),PAYROLL_PERIOD_LOCKED,"
            "PAYROLL_EMPLOYEE_EXCLUDED,PAYROLL_PERIOD_CREATED");

  // Another month's entry rows never appear.
  const std::int64_t april = AddPeriod(2026, 4);
  Save(CompletedEntry(april, 1));
  EXPECT_EQ(actions(),
            "PAYROLL_ENTRY_UPDATED,PAYROLL_PERIOD_REOPENED(ispravak sati),PAYROLL_PERIOD_LOCKED,"
            "PAYROLL_EMPLOYEE_EXCLUDED,PAYROLL_PERIOD_CREATED");
}

TEST_F(PayrollPeriodStoreTest, CreateListAndMissingPeriods) {
  // Ids follow insertion order, while the list sorts by month: 1 (2026-03), 3 (2026-01), 2
  // (2025-12).
  ASSERT_EQ(AddPeriod(2026, 3), 1);
  ASSERT_EQ(AddPeriod(2025, 12), 2);
  ASSERT_EQ(AddPeriod(2026, 1), 3);
  EXPECT_EQ(Query("SELECT action, entity_type, entity_id, after_json FROM audit_log WHERE entity_id = 1"),
            "PAYROLL_PERIOD_CREATED|payroll_period|1|{\"month\":3,\"status\":\"OPEN\",\"year\":2026}");
  Result<std::vector<PayrollPeriod>> list = store_->ListPayrollPeriods(ctx_);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].id, 1);
  EXPECT_EQ((*list)[1].id, 3);
  EXPECT_EQ((*list)[2].id, 2);
  EXPECT_EQ((*list)[0].last_reopen_reason, std::nullopt);

  struct Case {
    const char* name;
    Status status;
    const char* error;
  };
  // Range checks fail before any database access. Every method on the unknown id 42 returns the
  // same not-found message.
  const Case kCases[] = {
      {"same month again", Discard(store_->CreatePayrollPeriod(ctx_, 2026, 3, "Ana")),
       "obračunski period za odabrani mjesec već postoji"},
      {"month 13", Discard(store_->CreatePayrollPeriod(ctx_, 2026, 13, "Ana")), "obračunski period nije ispravan"},
      {"year 1899", Discard(store_->CreatePayrollPeriod(ctx_, 1899, 1, "Ana")), "obračunski period nije ispravan"},
      {"get", Discard(store_->GetPayrollPeriod(ctx_, 42)), "obračunski period nije pronađen"},
      {"lock check", Discard(store_->ValidatePayrollPeriodLock(ctx_, 42)), "obračunski period nije pronađen"},
      {"lock", Discard(store_->FinalizePayrollPeriod(ctx_, 42, "Ana")), "obračunski period nije pronađen"},
      {"reopen", store_->ReopenPayrollPeriod(ctx_, 42, "razlog", "Ana"), "obračunski period nije pronađen"},
      {"summary", Discard(store_->GetPayrollPeriodReopenSummary(ctx_, 42)), "obračunski period nije pronađen"},
      {"open check", store_->EnsurePayrollPeriodOpen(ctx_, 42), "obračunski period nije pronađen"},
      {"audit", Discard(store_->ListPayrollPeriodAudit(ctx_, 42)), "obračunski period nije pronađen"},
  };
  for (const Case& c : kCases) {
    ASSERT_FALSE(c.status.has_value()) << c.name;
    EXPECT_EQ(c.status.error().Text(), c.error) << c.name;
  }
  // None of the refused calls added a period.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM payroll_periods"), "3");
}

// Two connections to one file, each with its own store, lock the same month
// at the same time: the database serialises the write transactions and the
// second one finds the month locked.
TEST_F(PayrollPeriodStoreTest, ConcurrentLocksOnTwoConnectionsLockOnce) {
  const std::int64_t march = ReadyMonth();
  // A second Database on the same file gives an independent connection and store.
  Result<std::shared_ptr<Database>> second_db = OpenWithSynchronous(ctx_, dir_.File("kelmira.db"), "FULL");
  ASSERT_TRUE(second_db.has_value()) << second_db.error().Text();
  std::unique_ptr<Store> second = NewStore(*second_db);

  // Both slots start with a value, so a thread's assignment replaces a known state.
  std::vector<Result<std::vector<PayrollPeriodLockBlocker>>> results(2, std::vector<PayrollPeriodLockBlocker>{});
  // The threads race. Whichever transaction runs second either reads the month as LOCKED or
  // updates zero rows; both paths return the locked error.
  std::thread a([&] { results[0] = store_->FinalizePayrollPeriod(ctx_, march, "Ana"); });
  std::thread b([&] { results[1] = second->FinalizePayrollPeriod(ctx_, march, "Ivo"); });
  a.join();
  b.join();

  int locked = 0;
  int refused = 0;
  for (const auto& r : results) {
    if (r.has_value()) {
      EXPECT_TRUE(r->empty());
      ++locked;
    } else {
      EXPECT_TRUE(Is(r.error(), kErrPayrollPeriodLocked)) << r.error().Text();
      ++refused;
    }
  }
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(refused, 1);
  // Exactly one lock took effect: the month is locked once, with one audit row.
  EXPECT_EQ(Query("SELECT status, (SELECT COUNT(*) FROM audit_log WHERE action = 'PAYROLL_PERIOD_LOCKED') "
                  "FROM payroll_periods WHERE id = 1"),
            "LOCKED|1");
}

}  // namespace
}  // namespace kelmira::sqlite
