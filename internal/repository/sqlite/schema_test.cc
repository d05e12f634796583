// The schema's own rules: checks, unique indexes, the triggers that freeze a
// locked month, and the data changes of the migrations.
#include <gtest/gtest.h>

#include <string>

#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/testing/store_fixture.h"
#include "migrations/migrations.h"

namespace kelmira::sqlite {
namespace {

using test_support::OpenMigrated;
using test_support::QueryText;
using test_support::TempDir;

// One open month (period 1, March 2024) with an entry for employee 1, two loans for employee 1 of
// which only loan 1 has a repayment, and employee 2 excluded. Employee 3 has no entry and no
// exclusion, and loan 2 has no repayment, so the insert cases can still add one of each.
constexpr char kMonthSetup[] = R"sql(
INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');
INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, payroll_type)
VALUES (1, 'E1', 'Ana', 'Anić', 1, 'SAT'), (2, 'E2', 'Ivo', 'Ivić', NULL, 'FIX'), (3, 'E3', 'Eva', 'Ević', NULL, 'SAT');
INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type) VALUES (1, '2024-01-01', 'SAT');
INSERT INTO payroll_periods (id, year, month) VALUES (1, 2024, 3);
INSERT INTO payroll_entries (id, period_id, employee_id, payroll_type_snapshot) VALUES (1, 1, 1, 'SAT');
INSERT INTO employee_loans (id, employee_id, issued_on, principal_money)
VALUES (1, 1, '2024-01-10', 100000), (2, 1, '2024-02-10', 50000);
INSERT INTO loan_repayments (id, loan_id, payroll_entry_id, amount_money) VALUES (1, 1, 1, 10000);
INSERT INTO payroll_period_employee_exclusions (period_id, employee_id) VALUES (1, 2);
)sql";

// The order the period store uses: entries first, then the period.
constexpr char kLockMonth[] = R"sql(
UPDATE payroll_entries SET finalized_at = '2024-04-01T08:00:00.000Z' WHERE period_id = 1;
UPDATE payroll_periods SET status = 'LOCKED', locked_at = '2024-04-01T08:00:00.000Z', locked_by = 'Ana'
WHERE id = 1;
)sql";
// Reverses kLockMonth's order: the period is opened before finalized_at is cleared, because while
// the period is locked the triggers refuse any update to its entries.
constexpr char kReopenMonth[] = R"sql(
UPDATE payroll_periods SET status = 'OPEN', locked_at = NULL, locked_by = NULL WHERE id = 1;
UPDATE payroll_entries SET finalized_at = NULL WHERE period_id = 1;
)sql";

// Fixture for the schema's rules, with a helper that tries a change without keeping it.
class SchemaTest : public test_support::StoreFixture {
 protected:
  // Runs one statement inside a transaction that is then rolled back, so
  // cases do not affect each other. "" when it changed exactly one row,
  // otherwise the error text.
  std::string TryOneRowChange(std::string_view sql) {
    // tx is declared after conn, so it is destroyed first and rolls back while the connection is
    // still held.
    auto conn = db_->Acquire(ctx_);
    if (!conn.has_value()) return conn.error().Text();
    auto tx = Transaction::Begin(ctx_, *conn);
    if (!tx.has_value()) return tx.error().Text();
    const auto result = tx->Exec(ctx_, sql);
    if (!result.has_value()) return result.error().Text();
    // A statement that succeeds but changes no row, such as an UPDATE whose WHERE matches nothing,
    // is reported as "rows changed: 0". This stops a case from passing without testing anything.
    return result->rows_affected == 1 ? "" : "rows changed: " + std::to_string(result->rows_affected);
  }
};

// Every case runs in three phases: open, locked, then reopened. Each change is rolled back, so
// every phase starts from the same rows. Entry and exclusion triggers raise English text, while
// repayment triggers raise Croatian text, and the whole text must match.
TEST_F(SchemaTest, LockedMonthRefusesEveryChangeUntilReopened) {
  struct Case {
    const char* name;
    const char* sql;
    const char* locked_error;
  };
  constexpr Case kCases[] = {
      {"insert entry",
       "INSERT INTO payroll_entries (period_id, employee_id, payroll_type_snapshot) VALUES (1, 3, 'SAT')",
       "payroll period is locked"},
      {"update entry", "UPDATE payroll_entries SET note = 'ispravak' WHERE id = 1", "payroll period is locked"},
      {"delete entry", "DELETE FROM payroll_entries WHERE id = 1", "payroll period is locked"},
      {"insert exclusion", "INSERT INTO payroll_period_employee_exclusions (period_id, employee_id) VALUES (1, 3)",
       "payroll period is locked"},
      {"update exclusion",
       "UPDATE payroll_period_employee_exclusions SET reason = 'OTHER' WHERE period_id = 1 AND employee_id = 2",
       "payroll period is locked"},
      {"delete exclusion", "DELETE FROM payroll_period_employee_exclusions WHERE period_id = 1 AND employee_id = 2",
       "payroll period is locked"},
      {"insert repayment", "INSERT INTO loan_repayments (loan_id, payroll_entry_id, amount_money) VALUES (2, 1, 5000)",
       "obračunski mjesec je zaključan"},
      {"update repayment", "UPDATE loan_repayments SET amount_money = 20000 WHERE id = 1",
       "obračunski mjesec je zaključan"},
      {"delete repayment", "DELETE FROM loan_repayments WHERE id = 1", "obračunski mjesec je zaključan"},
  };
  // Unlike the cases, the setup and the lock and reopen scripts stay in place from phase to phase.
  Exec(kMonthSetup);
  for (const Case& c : kCases) EXPECT_EQ(TryOneRowChange(c.sql), "") << "open: " << c.name;
  Exec(kLockMonth);
  // A locked month must refuse each change with exactly its trigger's message, not with some other
  // failure.
  for (const Case& c : kCases) EXPECT_EQ(TryOneRowChange(c.sql), c.locked_error) << "locked: " << c.name;
  Exec(kReopenMonth);
  // After reopening, every change that worked while open must work again, which shows the lock
  // leaves nothing behind.
  for (const Case& c : kCases) EXPECT_EQ(TryOneRowChange(c.sql), "") << "reopened: " << c.name;
}

// Deleting entry 1 also removes its one repayment, but only when the month's lock lets the delete
// through.
TEST_F(SchemaTest, DeletingAnEntryDeletesItsRepaymentsOnlyWhileTheMonthIsOpen) {
  Exec(kMonthSetup);
  Exec(kLockMonth);
  // The refused delete must leave the repayment in place, so the count stays 1.
  EXPECT_EQ(TryOneRowChange("DELETE FROM payroll_entries WHERE id = 1"), "payroll period is locked");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM loan_repayments"), "1");
  Exec(kReopenMonth);
  // This delete is kept, not rolled back, so the repayment count can be checked afterwards.
  Exec("DELETE FROM payroll_entries WHERE id = 1");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM loan_repayments"), "0");
  // The loan itself stays.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM employee_loans"), "2");
}

// Each case inserts a second pay-settings row for employee 1. Employee 1 already has a current row
// from kMonthSetup, starting 2024-01-01 with valid_to NULL. That row is why a second current row
// and a second 2024-01-01 start both fail on uniqueness. The date checks keep only text that
// date() returns unchanged. So an impossible day (2024-02-30), 2023-02-29 in a non-leap year, a
// Croatian-style date and a time suffix are all refused, while 2024-02-29 passes.
TEST_F(SchemaTest, PaySettingsChecks) {
  struct Case {
    const char* name;
    const char* valid_from;
    const char* valid_to;  // nullptr: NULL (a current row)
    std::int64_t regular_rate;
    const char* transport_mode;
    const char* error;  // "" when accepted
  };
  constexpr Case kCases[] = {
      {"second current row", "2024-02-01", nullptr, 0, "FIXED",
       "UNIQUE constraint failed: employee_pay_settings.employee_id"},
      {"valid_to before valid_from", "2024-03-01", "2024-02-28", 0, "FIXED",
       "CHECK constraint failed: valid_to IS NULL OR valid_to >= valid_from"},
      {"day that does not exist", "2024-02-30", "2024-03-31", 0, "FIXED",
       "CHECK constraint failed: date(valid_from, '+0 days') IS valid_from"},
      {"valid_to that does not exist", "2023-02-01", "2023-02-29", 0, "FIXED",
       "CHECK constraint failed: valid_to IS NULL OR date(valid_to, '+0 days') IS valid_to"},
      {"text that is no date", "1. 3. 2023.", "2023-12-31", 0, "FIXED",
       "CHECK constraint failed: date(valid_from, '+0 days') IS valid_from"},
      {"date with a time", "2023-03-01T00:00", "2023-12-31", 0, "FIXED",
       "CHECK constraint failed: date(valid_from, '+0 days') IS valid_from"},
      {"same start twice", "2024-01-01", "2024-01-31", 0, "FIXED",
       "UNIQUE constraint failed: employee_pay_settings.employee_id, employee_pay_settings.valid_from"},
      {"negative rate", "2023-01-01", "2023-12-31", -1, "FIXED", "CHECK constraint failed: regular_rate_money >= 0"},
      {"unknown transport mode", "2023-01-01", "2023-12-31", 0, "DAILY",
       "CHECK constraint failed: transport_mode IN ('FIXED', 'PER_DAY')"},
      {"closed earlier row", "2023-01-01", "2023-12-31", 1250, "PER_DAY", ""},
      {"one-day row on a leap day", "2024-02-29", "2024-02-29", 0, "FIXED", ""},
  };
  // Each iteration opens its own transaction and drops it at the end, so even an accepted row is
  // gone before the next case.
  Exec(kMonthSetup);
  for (const Case& c : kCases) {
    auto conn = db_->Acquire(ctx_);
    ASSERT_TRUE(conn.has_value());
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    // A nullptr valid_to becomes an empty optional, which the case's field comment takes as NULL.
    const std::optional<std::string> valid_to =
        c.valid_to == nullptr ? std::nullopt : std::optional<std::string>(c.valid_to);
    const auto result =
        tx->Exec(ctx_,
                 "INSERT INTO employee_pay_settings "
                 "(employee_id, valid_from, valid_to, payroll_type, regular_rate_money, transport_mode) "
                 "VALUES (1, ?, ?, 'SAT', ?, ?)",
                 c.valid_from, valid_to, c.regular_rate, c.transport_mode);
    // A successful insert is compared as "", so accepted and refused cases go through one
    // comparison.
    EXPECT_EQ(result.has_value() ? "" : result.error().Text(), c.error) << c.name;
  }
}

// Years 1900 and 2200 are both accepted, which shows the range includes its ends. The "same month
// twice" case collides with period 1 (2024, 3) from kMonthSetup.
TEST_F(SchemaTest, PeriodChecks) {
  struct Case {
    const char* name;
    int year;
    int month;
    const char* error;
  };
  constexpr Case kCases[] = {
      {"year 1899", 1899, 5, "CHECK constraint failed: year BETWEEN 1900 AND 2200"},
      {"year 2201", 2201, 5, "CHECK constraint failed: year BETWEEN 1900 AND 2200"},
      {"month 13", 2024, 13, "CHECK constraint failed: month BETWEEN 1 AND 12"},
      {"month 0", 2024, 0, "CHECK constraint failed: month BETWEEN 1 AND 12"},
      {"same month twice", 2024, 3, "UNIQUE constraint failed: payroll_periods.year, payroll_periods.month"},
      {"first year", 1900, 1, ""},
      {"last year", 2200, 12, ""},
  };
  Exec(kMonthSetup);
  for (const Case& c : kCases) {
    auto conn = db_->Acquire(ctx_);
    ASSERT_TRUE(conn.has_value());
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    // Each insert runs in its own transaction, which is dropped at the end of the iteration.
    const auto result = tx->Exec(ctx_, "INSERT INTO payroll_periods (year, month) VALUES (?, ?)", c.year, c.month);
    EXPECT_EQ(result.has_value() ? "" : result.error().Text(), c.error) << c.name;
  }
  // A locked period must say when and by whom.
  constexpr char kLockColumnsError[] =
      "CHECK constraint failed: (status = 'OPEN' AND locked_at IS NULL AND locked_by IS NULL) OR "
      "(status = 'LOCKED' AND locked_at IS NOT NULL AND locked_by IS NOT NULL)";
  // Setting status alone, or locked_by alone, breaks the check; only the three lock columns
  // changed together pass.
  EXPECT_EQ(TryOneRowChange("UPDATE payroll_periods SET status = 'LOCKED' WHERE id = 1"), kLockColumnsError);
  EXPECT_EQ(TryOneRowChange("UPDATE payroll_periods SET locked_by = 'Ana' WHERE id = 1"), kLockColumnsError);
  // This lock passes even though entry 1 still has no finalized_at, so the check looks only at the
  // period's own columns.
  EXPECT_EQ(TryOneRowChange("UPDATE payroll_periods SET status = 'LOCKED', locked_at = '2024-04-01T08:00:00.000Z', "
                            "locked_by = 'Ana' WHERE id = 1"),
            "");
}

// Among active operators, names are unique with ASCII letters compared without case. Inactive rows
// are outside that rule.
TEST_F(SchemaTest, ActiveOperatorNamesAreUniqueIgnoringAsciiCase) {
  constexpr char kInsertOperator[] =
      "INSERT INTO operators (display_name, active, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
      "VALUES (?, ?, 'PBKDF2-SHA256', 1, 100000, zeroblob(16), zeroblob(32))";
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  // These statements run straight on the connection, with no transaction, so each insert stays for
  // the rest of the test.
  ASSERT_TRUE(conn->Exec(ctx_, kInsertOperator, "Ana", 1).has_value());

  const auto second = conn->Exec(ctx_, kInsertOperator, "ANA", 1);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Text(), "UNIQUE constraint failed: index 'operators_active_name_unique'");

  // Letters outside ASCII are compared as they are.
  EXPECT_TRUE(conn->Exec(ctx_, kInsertOperator, "Željko", 1).has_value());
  // "Željko" and "žELJKO" differ only in Ž against ž, which is not folded, so both rows are
  // accepted.
  EXPECT_TRUE(conn->Exec(ctx_, kInsertOperator, "žELJKO", 1).has_value());

  // Deactivating "Ana" frees the name, so an active "ANA" can be added, and an inactive "ana"
  // never clashes.
  ASSERT_TRUE(conn->Exec(ctx_, "UPDATE operators SET active = 0 WHERE display_name = 'Ana'").has_value());
  EXPECT_TRUE(conn->Exec(ctx_, kInsertOperator, "ANA", 1).has_value());
  EXPECT_TRUE(conn->Exec(ctx_, kInsertOperator, "ana", 0).has_value());
  // Making "Ana" active again clashes with the active "ANA".
  const auto reactivated = conn->Exec(ctx_, "UPDATE operators SET active = 1 WHERE display_name = 'Ana'");
  ASSERT_FALSE(reactivated.has_value());
  EXPECT_EQ(reactivated.error().Text(), "UNIQUE constraint failed: index 'operators_active_name_unique'");
}

// Entries written with only the version-5 columns. Employee 1's names carry stray spaces, employee
// 2 has no department, and updated_at is set far in the past, so a migration that rewrites it can
// be seen.
constexpr char kEntriesAtVersion5[] = R"sql(
INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');
INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, payroll_type)
VALUES (1, 'E1', ' Ana', 'Anić ', 1, 'SAT'), (2, 'E2', 'Ivo', 'Ivić', NULL, 'FIX');
INSERT INTO payroll_periods (id, year, month) VALUES (1, 2024, 1);
INSERT INTO payroll_entries
    (id, period_id, employee_id, payroll_type_snapshot, calculation_version, credit_repayment_money, updated_at)
VALUES (1, 1, 1, 'SAT', 'SAT_PROVISIONAL_V2', 0, '2000-01-01T00:00:00.000Z'),
       (2, 1, 2, 'FIX', 'FIX_LEGACY_PARITY_V2', 500, '2000-01-01T00:00:00.000Z');
)sql";

// At version 5 with month 1 locked, migration 006's update of entries hits the lock trigger. The
// whole migration is undone, so the version stays at 5.
TEST(SchemaMigrationTest, Migration006FailsOnLockedEntriesAndLeavesVersion5) {
  const Context ctx = Context::Background();
  TempDir dir;
  auto db = OpenMigrated(dir.File("kelmira.db"), 5);
  ASSERT_TRUE(db.has_value()) << db.error().Text();
  ASSERT_TRUE(test_support::ExecScript(ctx, **db, kEntriesAtVersion5).has_value());
  ASSERT_TRUE(test_support::ExecScript(ctx, **db, kLockMonth).has_value());

  const auto applied = MigrationRunner(embedded::MigrationFiles()).Apply(ctx, **db);
  ASSERT_FALSE(applied.has_value());
  // The error names the migration file in front of the trigger's own message.
  EXPECT_EQ(applied.error().Text(),
            "izvršavanje migracije 006_payroll_identity_snapshots.sql: payroll period is locked");
  EXPECT_EQ(*QueryText(ctx, **db, "SELECT MAX(version) FROM schema_migrations"), "5");
  // The columns added before the failing statement are gone with it.
  EXPECT_EQ(*QueryText(ctx, **db,
                       "SELECT COUNT(*) FROM pragma_table_info('payroll_entries') "
                       "WHERE name = 'employee_code_snapshot'"),
            "0");
}

// Migrations change data only in entries whose month is still open; rows in a locked month are
// left as they were.
TEST(SchemaMigrationTest, DataChangesTouchOnlyEntriesThatCanStillChange) {
  const Context ctx = Context::Background();
  TempDir dir;
  const std::string path = dir.File("kelmira.db");
  auto db = OpenMigrated(path, 5);
  ASSERT_TRUE(db.has_value()) << db.error().Text();
  ASSERT_TRUE(test_support::ExecScript(ctx, **db, kEntriesAtVersion5).has_value());

  // 006 fills the identity snapshots from the employee and department.
  ASSERT_TRUE(MigrationRunner(test_support::MigrationsUpTo(7)).Apply(ctx, **db).has_value());
  // The name snapshot is trimmed and joined with one space: ' Ana' and 'Anić ' become "Ana Anić".
  // Employee 2, who has no department, gets no department id.
  EXPECT_EQ(*QueryText(ctx, **db,
                       "SELECT id, employee_code_snapshot, employee_name_snapshot, "
                       "COALESCE(department_id_snapshot, 'NULL'), department_name_snapshot "
                       "FROM payroll_entries ORDER BY id"),
            "1|E1|Ana Anić|1|Prodaja\n2|E2|Ivo Ivić|NULL|");

  // A locked month, written as the program writes it from version 6 on.
  ASSERT_TRUE(test_support::ExecScript(ctx, **db, R"sql(
INSERT INTO payroll_periods (id, year, month) VALUES (2, 2024, 2);
INSERT INTO payroll_entries
    (id, period_id, employee_id, payroll_type_snapshot, calculation_version, credit_repayment_money,
     employee_code_snapshot, employee_name_snapshot, updated_at, finalized_at)
VALUES (3, 2, 1, 'SAT', 'SAT_PROVISIONAL_V2', 700, 'E1', 'Ana Anić', '2000-01-01T00:00:00.000Z',
        '2024-03-01T08:00:00.000Z'),
       (4, 2, 2, 'FIX', 'FIX_LEGACY_PARITY_V2', 300, 'E2', 'Ivo Ivić', '2000-01-01T00:00:00.000Z',
        '2024-03-01T08:00:00.000Z');
UPDATE payroll_periods SET status = 'LOCKED', locked_at = '2024-03-01T08:00:00.000Z', locked_by = 'Ana'
WHERE id = 2;
)sql")
                  .has_value());

  // Unlike 006 in the previous test, the rest of the migrations succeed with period 2 locked. This
  // can only happen because their data changes skip locked entries, since the trigger refuses any
  // change to them.
  ASSERT_TRUE(MigrationRunner(embedded::MigrationFiles()).Apply(ctx, **db).has_value());
  // Open entries: SAT relabelled by 008 (touching updated_at) and promoted by
  // 011; FIX promoted by 011 only (updated_at kept); hand-typed credit kept
  // by 012. Locked entries keep their labels, times and a zero legacy credit.
  EXPECT_EQ(*QueryText(ctx, **db,
                       "SELECT id, calculation_version, updated_at = '2000-01-01T00:00:00.000Z', "
                       "legacy_credit_repayment_money, transport_mode_snapshot, COALESCE(transport_days, 'NULL'), "
                       "loan_disbursement_money FROM payroll_entries ORDER BY id"),
            "1|SAT_VALIDATED_V2|0|0|FIXED|NULL|0\n"
            "2|FIX_LEGACY_PARITY_V3|1|500|FIXED|NULL|0\n"
            "3|SAT_PROVISIONAL_V2|1|0|FIXED|NULL|0\n"
            "4|FIX_LEGACY_PARITY_V2|1|0|FIXED|NULL|0");
  // When entry 1's updated_at was rewritten, it was stored in the millisecond UTC form, for
  // example 2024-04-01T08:00:00.000Z.
  EXPECT_EQ(*QueryText(ctx, **db,
                       "SELECT updated_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T"
                       "[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z' FROM payroll_entries WHERE id = 1"),
            "1");
  // All migrations were applied, up to version 13.
  EXPECT_EQ(*QueryText(ctx, **db, "SELECT MAX(version) FROM schema_migrations"), "13");
}

// Column defaults fill the fields an insert leaves out: loans get DISBURSEMENT, a zero planned
// installment, an empty note and a millisecond created_at. Entries get DRAFT, an empty
// calculation_version and FIXED transport, and periods get OPEN.
TEST_F(SchemaTest, DefaultsFillTimestampsAndCodes) {
  Exec(kMonthSetup);
  Exec("INSERT INTO employee_loans (id, employee_id, issued_on, principal_money) VALUES (3, 1, '2024-03-05', 100)");
  EXPECT_EQ(Query("SELECT loan_type, planned_installment_money, note, "
                  "created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T"
                  "[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z' FROM employee_loans WHERE id = 3"),
            "DISBURSEMENT|0||1");
  EXPECT_EQ(Query("SELECT entry_status, calculation_version, transport_mode_snapshot, status "
                  "FROM payroll_entries JOIN payroll_periods ON payroll_periods.id = payroll_entries.period_id "
                  "WHERE payroll_entries.id = 1"),
            "DRAFT||FIXED|OPEN");
  // A loan type outside the two known ones is refused.
  EXPECT_EQ(TryOneRowChange("INSERT INTO employee_loans (employee_id, issued_on, principal_money, loan_type) "
                            "VALUES (1, '2024-03-05', 100, 'GIFT')"),
            "CHECK constraint failed: loan_type IN ('DISBURSEMENT', 'OPENING_BALANCE')");
  // 2023 is not a leap year, so 2023-02-29 fails the date check on issued_on.
  EXPECT_EQ(TryOneRowChange("INSERT INTO employee_loans (employee_id, issued_on, principal_money) "
                            "VALUES (1, '2023-02-29', 100)"),
            "CHECK constraint failed: date(issued_on, '+0 days') IS issued_on");
  // transport_days may be NULL or 0 through 31, so 32 is refused.
  EXPECT_EQ(TryOneRowChange("UPDATE payroll_entries SET transport_days = 32 WHERE id = 1"),
            "CHECK constraint failed: transport_days IS NULL OR transport_days BETWEEN 0 AND 31");
}

}  // namespace
}  // namespace kelmira::sqlite
