/*
 * Drives the employee store against the fixture's database and checks the stored rows through
 * plain SQL. Query returns columns joined by '|' and rows by newlines. Each test seeds its own
 * rows with Exec, calls one or more store operations, and then compares table contents, audit
 * images and errors. Snapshots of table counts taken before failing calls show that a failed
 * operation leaves nothing behind. Later tests also cover departments, branches and organization
 * settings through the same store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

// Actor name passed to every call. It appears in audit entries unless the context names an audit
// actor.
constexpr char kActor[] = "Marko";

// NULL columns come back as the text 'NULL', so missing images or reasons show up in the joined
// row.
constexpr char kAuditSql[] =
    "SELECT action, entity_type, entity_id, COALESCE(before_json, 'NULL'), COALESCE(after_json, 'NULL'), "
    "COALESCE(reason, 'NULL') FROM audit_log ORDER BY id";

// One row of table sizes. Comparing it before and after a failing call shows that the call rolled
// everything back.
constexpr char kCountsSql[] =
    "SELECT (SELECT COUNT(*) FROM employees), (SELECT COUNT(*) FROM employee_pay_settings), "
    "(SELECT COUNT(*) FROM departments), (SELECT COUNT(*) FROM branches), (SELECT COUNT(*) FROM app_settings), "
    "(SELECT COUNT(*) FROM audit_log)";

// Settings as a service would pass them: amounts only where a test needs one.
EmployeePaySettings Settings(std::int64_t employee_id, std::string valid_from, std::string_view type,
                             std::int64_t regular_rate) {
  // Only rate, start, type and employee are set. Every other amount stays at its default, which
  // shows as 0 in the audit images.
  EmployeePaySettings s;
  s.employee_id = employee_id;
  s.valid_from = std::move(valid_from);
  s.payroll_type = PayrollType(type);
  s.regular_rate = Money(regular_rate);
  s.transport_mode = TransportMode(kTransportModeFixed);
  return s;
}

Employee NewEmployee(std::string code, std::string first, std::string last) {
  Employee e;
  e.code = std::move(code);
  e.first_name = std::move(first);
  e.last_name = std::move(last);
  // A type is always set, and the active flag is set to true, though create forces it anyway.
  e.payroll_type = PayrollType(kPayrollTypeSAT);
  e.active = true;
  return e;
}

class EmployeeStoreTest : public test_support::StoreFixture {};

TEST_F(EmployeeStoreTest, CreateWritesEmployeeFirstSettingsAndTwoAuditRows) {
  Exec("INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');");
  Employee employee = NewEmployee("E1", "Ana", "Horvat");
  employee.department_id = 1;
  employee.branch_id = 0;  // written as no branch
  // An employee id of 0 here is replaced by the new employee's id on create.
  EmployeePaySettings first = Settings(0, "2024-01-01", kPayrollTypeSAT, 1050);
  first.transport = Money(300);
  first.sunday_bonus_bp = BasisPoints(1250);
  // The empty mode is stored as FIXED. The audit image is taken from the settings as passed, so it
  // shows an empty mode and id 0.
  first.transport_mode = TransportMode();  // stored as FIXED

  const auto id = store_->CreateEmployee(ctx_, employee, first, kActor);
  ASSERT_TRUE(id.has_value()) << id.error().Text();

  EXPECT_EQ(Query("SELECT id, legacy_code, department_id, COALESCE(branch_id, 'NULL'), payroll_type, active "
                  "FROM employees"),
            std::to_string(*id) + "|E1|1|NULL|SAT|1");
  EXPECT_EQ(Query("SELECT employee_id, valid_from, COALESCE(valid_to, 'NULL'), regular_rate_money, "
                  "transport_money, transport_mode, sunday_bonus_bp FROM employee_pay_settings"),
            std::to_string(*id) + "|2024-01-01|NULL|1050|300|FIXED|1250");
  const std::string sid = std::to_string(*id);
  // Two rows in write order, neither with a before image or a reason. The settings row's entity id
  // is the employee's id.
  EXPECT_EQ(Query(kAuditSql),
            "EMPLOYEE_CREATED|employee|" + sid +
                "|NULL|{\"active\":true,\"branchId\":null,\"code\":\"E1\",\"departmentId\":1,\"payrollType\":\"SAT\"}|"
                "NULL\n"
                "PAY_SETTINGS_CREATED|employee_pay_settings|" +
                sid + "|NULL|{\"id\":0,\"employeeId\":" + sid +
                ",\"validFrom\":\"2024-01-01\",\"validTo\":null,\"payrollType\":\"SAT\",\"regularRate\":1050,"
                "\"sickRate\":0,\"vacationRate\":0,\"holidayRate\":0,\"workFromHomeRate\":0,\"waitingRate\":0,"
                "\"fixedAmount\":0,\"transport\":300,\"transportMode\":\"\",\"mobileAllowance\":0,"
                "\"sundayBonusBp\":1250,\"overtimeBonusBp\":0,\"nightBonusBp\":0,\"createdAt\":\"\"}|NULL");
}

TEST_F(EmployeeStoreTest, FailedCreateLeavesNothingBehind) {
  ASSERT_TRUE(store_
                  ->CreateEmployee(ctx_, NewEmployee("E1", "Ana", "Horvat"),
                                   Settings(0, "2024-01-01", kPayrollTypeSAT, 100), kActor)
                  .has_value());
  // Snapshot after one successful create, which the three failing creates below must leave
  // unchanged.
  const std::string before = Query(kCountsSql);

  // The code is unique without regard to ASCII case.
  const auto duplicate = store_->CreateEmployee(ctx_, NewEmployee("e1", "Ivo", "Ivić"),
                                                Settings(0, "2024-01-01", kPayrollTypeSAT, 100), kActor);
  ASSERT_FALSE(duplicate.has_value());
  // The lower-case "e1" collides with the existing "E1".
  EXPECT_TRUE(Is(duplicate.error(), kErrDuplicate));

  Employee unknown_department = NewEmployee("E2", "Ivo", "Ivić");
  unknown_department.department_id = 999;
  const auto missing =
      store_->CreateEmployee(ctx_, unknown_department, Settings(0, "2024-01-01", kPayrollTypeSAT, 100), kActor);
  ASSERT_FALSE(missing.has_value());
  // The foreign-key failure reaches the caller as SQLite's own text, without a sentinel.
  EXPECT_EQ(missing.error().Text(), "FOREIGN KEY constraint failed");

  // The settings insert fails after the employee row was written.
  const auto bad_settings = store_->CreateEmployee(ctx_, NewEmployee("E3", "Ivo", "Ivić"),
                                                   Settings(0, "2024-02-30", kPayrollTypeSAT, 100), kActor);
  ASSERT_FALSE(bad_settings.has_value());
  // The employee rows, including the one inserted before the settings failure, and any audit rows
  // are all gone.
  EXPECT_EQ(Query(kCountsSql), before);
}

TEST_F(EmployeeStoreTest, GetReadsNamesAndOnlyTheCurrentSettings) {
  // Employee 1 has a closed 2023 period and an open one from 2024. Employee 2 has no department,
  // branch or settings.
  Exec(R"sql(
    INSERT INTO departments (id, code, name) VALUES (3, 'D3', 'Skladište');
    INSERT INTO branches (id, code, name) VALUES (4, 'B4', 'Mostar');
    INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, branch_id, payroll_type)
      VALUES (1, 'E1', 'Ana', 'Horvat', 3, 4, 'FIX'), (2, 'E2', 'Ivo', 'Ivić', NULL, NULL, 'SAT');
    INSERT INTO employee_pay_settings (id, employee_id, valid_from, valid_to, payroll_type, fixed_amount_money)
      VALUES (10, 1, '2023-01-01', '2023-12-31', 'SAT', 100), (11, 1, '2024-01-01', NULL, 'FIX', 150000);
    UPDATE employee_pay_settings SET transport_mode = 'PER_DAY', night_bonus_bp = 500 WHERE id = 11;
  )sql");
  const auto detail = store_->GetEmployee(ctx_, 1);
  ASSERT_TRUE(detail.has_value()) << detail.error().Text();
  EXPECT_EQ(detail->employee.department_name, "Skladište");
  EXPECT_EQ(detail->employee.branch_name, "Mostar");
  EXPECT_EQ(detail->employee.department_id, std::optional<std::int64_t>(3));
  ASSERT_TRUE(detail->settings.has_value());
  // Only the open row, id 11, is joined. The closed row 10 is never read.
  EXPECT_EQ(detail->settings->id, 11);
  EXPECT_EQ(detail->settings->employee_id, 1);
  EXPECT_EQ(detail->settings->valid_to, std::nullopt);
  EXPECT_EQ(detail->settings->payroll_type, kPayrollTypeFIX);
  EXPECT_EQ(detail->settings->fixed_amount, Money(150000));
  // Columns set by the later UPDATE are read back as well.
  EXPECT_EQ(detail->settings->transport_mode, kTransportModePerDay);
  EXPECT_EQ(detail->settings->night_bonus_bp, BasisPoints(500));

  const auto bare = store_->GetEmployee(ctx_, 2);
  ASSERT_TRUE(bare.has_value()) << bare.error().Text();
  EXPECT_EQ(bare->employee.department_id, std::nullopt);
  // The LEFT JOINs leave the names as empty strings and the id empty.
  EXPECT_EQ(bare->employee.department_name, "");
  EXPECT_EQ(bare->employee.branch_name, "");
  // No open settings row gives an empty optional, not an error.
  EXPECT_FALSE(bare->settings.has_value());

  const auto missing = store_->GetEmployee(ctx_, 3);
  ASSERT_FALSE(missing.has_value());
  // Id 3 does not exist.
  EXPECT_TRUE(Is(missing.error(), kErrEmployeeNotFound));
}

// The validity chain: rows are "id|valid_from|valid_to|regular_rate_money",
// ordered by start.
TEST_F(EmployeeStoreTest, SavePaySettingsKeepsTheValidityChainClosed) {
  struct Case {
    const char* name;
    const char* rows;  // settings of employee 1 before the save
    const char* valid_from;
    const char* want;  // rows after the save (unchanged when the save fails)
    bool refused;
  };
  // Each case starts from its own rows and saves a rate of 200 from `valid_from`. For example, in
  // "start moved back closes the previous row", open row 11 from 2024-03-01 moves to 2024-02-01.
  // The previous row 10 then ends on 2024-01-31 and row 11 is rewritten with rate 200.
  constexpr Case kCases[] = {
      {"no current row: inserted", "", "2024-01-01", "1|2024-01-01|NULL|200", false},
      {"one day later closes the current row on its first day", "(10, '2024-01-01', NULL, 100)", "2024-01-02",
       "10|2024-01-01|2024-01-01|100\n11|2024-01-02|NULL|200", false},
      {"leap year", "(10, '2024-01-15', NULL, 100)", "2024-03-01",
       "10|2024-01-15|2024-02-29|100\n11|2024-03-01|NULL|200", false},
      {"common year", "(10, '2023-01-15', NULL, 100)", "2023-03-01",
       "10|2023-01-15|2023-02-28|100\n11|2023-03-01|NULL|200", false},
      {"year boundary", "(10, '2023-06-01', NULL, 100)", "2024-01-01",
       "10|2023-06-01|2023-12-31|100\n11|2024-01-01|NULL|200", false},
      {"same start overwrites in place", "(10, '2024-01-01', NULL, 100)", "2024-01-01", "10|2024-01-01|NULL|200",
       false},
      {"start moved back closes the previous row",
       "(10, '2024-01-01', '2024-02-29', 100), (11, '2024-03-01', NULL, 150)", "2024-02-01",
       "10|2024-01-01|2024-01-31|100\n11|2024-02-01|NULL|200", false},
      {"start moved back with no previous row", "(11, '2024-03-01', NULL, 150)", "2024-02-01", "11|2024-02-01|NULL|200",
       false},
      {"start moved back onto the previous start",
       "(10, '2024-01-01', '2024-02-29', 100), (11, '2024-03-01', NULL, 150)", "2024-01-01",
       "10|2024-01-01|2024-02-29|100\n11|2024-03-01|NULL|150", true},
      {"start moved back past the previous start",
       "(10, '2024-01-01', '2024-02-29', 100), (11, '2024-03-01', NULL, 150)", "2023-12-01",
       "10|2024-01-01|2024-02-29|100\n11|2024-03-01|NULL|150", true},
      {"only the latest earlier row is the previous one",
       "(9, '2023-01-01', '2023-12-31', 50), (10, '2024-01-01', '2024-02-29', 100), (11, '2024-03-01', NULL, 150)",
       "2024-01-15", "9|2023-01-01|2023-12-31|50\n10|2024-01-01|2024-01-14|100\n11|2024-01-15|NULL|200", false},
      {"the previous row bounds the move even with older rows",
       "(9, '2023-01-01', '2023-12-31', 50), (10, '2024-01-01', '2024-02-29', 100), (11, '2024-03-01', NULL, 150)",
       "2023-06-01", "9|2023-01-01|2023-12-31|50\n10|2024-01-01|2024-02-29|100\n11|2024-03-01|NULL|150", true},
  };
  // Employee 1 exists for all cases. Only its settings and the audit log are reset per case.
  Exec(
      "INSERT INTO employees (id, legacy_code, first_name, last_name, payroll_type) "
      "VALUES (1, 'E1', 'Ana', 'Horvat', 'SAT')");
  constexpr char kRowsSql[] =
      "SELECT id, valid_from, COALESCE(valid_to, 'NULL'), regular_rate_money FROM employee_pay_settings "
      "WHERE employee_id = 1 ORDER BY valid_from";
  for (const Case& c : kCases) {
    // Clearing both tables keeps one case's rows and audit entries out of the next.
    Exec("DELETE FROM audit_log; DELETE FROM employee_pay_settings;");
    if (c.rows[0] != '\0') {
      // The case's tuples become rows through SQLite's VALUES columns, all for employee 1 with
      // type SAT.
      Exec(std::string("INSERT INTO employee_pay_settings (id, valid_from, valid_to, regular_rate_money, "
                       "employee_id, payroll_type) SELECT column1, column2, column3, column4, 1, 'SAT' FROM "
                       "(VALUES ") +
           c.rows + ")");
    }
    // The rate of 200 marks which row was written or overwritten.
    const Status saved = store_->SavePaySettings(ctx_, Settings(1, c.valid_from, kPayrollTypeSAT, 200), kActor);
    if (c.refused) {
      ASSERT_FALSE(saved.has_value()) << c.name;
      EXPECT_EQ(saved.error().Text(), "postavke plaće nisu ispravne") << c.name;
      EXPECT_TRUE(Is(saved.error(), kErrInvalidPaySettings)) << c.name;
      // No audit row either, since the refusal comes before any write.
      EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log"), "0") << c.name;
    } else {
      ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error().Text();
      // After a successful save, exactly one open period remains.
      EXPECT_EQ(Query("SELECT COUNT(*) FROM employee_pay_settings WHERE valid_to IS NULL"), "1") << c.name;
      EXPECT_EQ(Query("SELECT action FROM audit_log"), "PAY_SETTINGS_CHANGED") << c.name;
    }
    // For refused cases the rows are compared with the rows inserted at the start of the case.
    EXPECT_EQ(Query(kRowsSql), c.want) << c.name;
  }
}

TEST_F(EmployeeStoreTest, SettingsAuditKeepsOldAmountsAndTypeChangeAddsItsOwnRow) {
  // One open period, rate 1000, with a known creation time. The employee's updated_at is fixed far
  // back, so a later refresh can be detected.
  Exec(R"sql(
    INSERT INTO employees (id, legacy_code, first_name, last_name, payroll_type, updated_at)
      VALUES (1, 'E1', 'Ana', 'Horvat', 'SAT', '2020-01-01T00:00:00.000Z');
    INSERT INTO employee_pay_settings (id, employee_id, valid_from, payroll_type, regular_rate_money, created_at)
      VALUES (10, 1, '2024-01-01', 'SAT', 1000, '2024-01-01T08:00:00.000Z');
  )sql");
  // The before image comes from the stored row, so it carries the stored creation time and the
  // FIXED mode read back from the table.
  const std::string kOldImage =
      "{\"id\":10,\"employeeId\":1,\"validFrom\":\"2024-01-01\",\"validTo\":null,\"payrollType\":\"SAT\","
      "\"regularRate\":1000,\"sickRate\":0,\"vacationRate\":0,\"holidayRate\":0,\"workFromHomeRate\":0,"
      "\"waitingRate\":0,\"fixedAmount\":0,\"transport\":0,\"transportMode\":\"FIXED\",\"mobileAllowance\":0,"
      "\"sundayBonusBp\":0,\"overtimeBonusBp\":0,\"nightBonusBp\":0,\"createdAt\":\"2024-01-01T08:00:00.000Z\"}";

  // Same start, only the amount changes; an empty transport mode is FIXED.
  EmployeePaySettings amounts = Settings(1, "2024-01-01", kPayrollTypeSAT, 1200);
  amounts.transport_mode = TransportMode();
  ASSERT_TRUE(store_->SavePaySettings(ctx_, amounts, kActor).has_value());
  // Still one row: the same start rewrote row 10 in place with rate 1200 and a FIXED mode.
  EXPECT_EQ(Query("SELECT COUNT(*), MAX(regular_rate_money), MAX(transport_mode) FROM employee_pay_settings"),
            "1|1200|FIXED");
  // The after image keeps id 10 but has an empty creation time.
  EXPECT_EQ(Query(kAuditSql),
            "PAY_SETTINGS_CHANGED|employee_pay_settings|1|" + kOldImage +
                "|{\"id\":10,\"employeeId\":1,\"validFrom\":\"2024-01-01\",\"validTo\":null,\"payrollType\":\"SAT\","
                "\"regularRate\":1200,\"sickRate\":0,\"vacationRate\":0,\"holidayRate\":0,\"workFromHomeRate\":0,"
                "\"waitingRate\":0,\"fixedAmount\":0,\"transport\":0,\"transportMode\":\"FIXED\","
                "\"mobileAllowance\":0,\"sundayBonusBp\":0,\"overtimeBonusBp\":0,\"nightBonusBp\":0,"
                "\"createdAt\":\"\"}|NULL");

  // A new period of another type: the employee's type follows it.
  Exec("DELETE FROM audit_log");
  // A later start with another type: row 10 is closed and a new row, id 11, is inserted.
  EmployeePaySettings fixed = Settings(1, "2024-02-01", kPayrollTypeFIX, 0);
  fixed.fixed_amount = Money(150000);
  ASSERT_TRUE(store_->SavePaySettings(ctx_, fixed, kActor).has_value());
  // The employee's type follows the new period, and updated_at moved past the seeded value.
  EXPECT_EQ(Query("SELECT payroll_type, updated_at > '2020-01-01T00:00:00.000Z' FROM employees"), "FIX|1");
  EXPECT_EQ(Query("SELECT action, entity_type, entity_id, json_extract(after_json, '$.id') FROM audit_log "
                  "WHERE action = 'PAY_SETTINGS_CHANGED'"),
            "PAY_SETTINGS_CHANGED|employee_pay_settings|1|11");
  EXPECT_EQ(Query("SELECT action, entity_type, entity_id, before_json, after_json FROM audit_log "
                  "WHERE action <> 'PAY_SETTINGS_CHANGED'"),
            "PAYROLL_TYPE_CHANGED|employee|1|{\"payrollType\":\"SAT\"}|{\"payrollType\":\"FIX\"}");

  // Employee 2 does not exist, so the type lookup fails first.
  const Status missing = store_->SavePaySettings(ctx_, Settings(2, "2024-01-01", kPayrollTypeSAT, 100), kActor);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(Is(missing.error(), kErrEmployeeNotFound));
}

TEST_F(EmployeeStoreTest, UpdateWritesOnlyBasicDataWithBeforeAndAfterImages) {
  Exec(R"sql(
    INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');
    INSERT INTO branches (id, code, name) VALUES (2, 'B2', 'Centar');
    INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, payroll_type)
      VALUES (1, 'E1', 'Ana', 'Horvat', 1, 'SAT'), (2, 'E2', 'Ivo', 'Ivić', NULL, 'SAT');
  )sql");
  // NewEmployee sets no department, so the update clears department 1 while setting branch 2.
  Employee changed = NewEmployee("E1-A", "Ana Marija", "Horvat");
  changed.id = 1;
  changed.branch_id = 2;
  ASSERT_TRUE(store_->UpdateEmployee(ctx_, changed, kActor).has_value());
  EXPECT_EQ(Query("SELECT legacy_code, first_name, COALESCE(department_id, 'NULL'), branch_id, payroll_type, active "
                  "FROM employees WHERE id = 1"),
            "E1-A|Ana Marija|NULL|2|SAT|1");
  EXPECT_EQ(Query(kAuditSql),
            "EMPLOYEE_UPDATED|employee|1|"
            "{\"active\":true,\"branchId\":null,\"code\":\"E1\",\"departmentId\":1,\"payrollType\":\"SAT\"}|"
            "{\"active\":true,\"branchId\":2,\"code\":\"E1-A\",\"departmentId\":null,\"payrollType\":\"SAT\"}|NULL");

  // Type and active flag are never written here.
  Employee other_type = changed;
  other_type.payroll_type = PayrollType(kPayrollTypeFIX);
  other_type.active = false;
  ASSERT_TRUE(store_->UpdateEmployee(ctx_, other_type, kActor).has_value());
  // The stored type and flag stay as before, though the call succeeded.
  EXPECT_EQ(Query("SELECT payroll_type, active FROM employees WHERE id = 1"), "SAT|1");

  const std::string counts = Query(kCountsSql);
  Employee taken = changed;
  // "e2" collides with employee 2's "E2", regardless of case.
  taken.code = "e2";
  const Status duplicate = store_->UpdateEmployee(ctx_, taken, kActor);
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_TRUE(Is(duplicate.error(), kErrDuplicate));
  Employee ghost = changed;
  // Id 3 has no row, so the read before the update fails.
  ghost.id = 3;
  const Status missing = store_->UpdateEmployee(ctx_, ghost, kActor);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(Is(missing.error(), kErrEmployeeNotFound));
  // Neither failure added a row or an audit entry.
  EXPECT_EQ(Query(kCountsSql), counts);
  // The duplicate update changed nothing, so the code from the first update stays.
  EXPECT_EQ(Query("SELECT legacy_code FROM employees WHERE id = 1"), "E1-A");
}

TEST_F(EmployeeStoreTest, DeactivateOnceWithReasonThenNoChange) {
  Exec(
      "INSERT INTO employees (id, legacy_code, first_name, last_name, payroll_type) "
      "VALUES (1, 'E1', 'Ana', 'Horvat', 'FIX')");
  // The first deactivation clears the flag and records the reason with before and after images.
  ASSERT_TRUE(store_->DeactivateEmployee(ctx_, 1, "Sporazumni raskid", kActor).has_value());
  EXPECT_EQ(Query("SELECT active FROM employees"), "0");
  EXPECT_EQ(Query(kAuditSql),
            "EMPLOYEE_DEACTIVATED|employee|1|"
            "{\"active\":true,\"branchId\":null,\"code\":\"E1\",\"departmentId\":null,\"payrollType\":\"FIX\"}|"
            "{\"active\":false,\"branchId\":null,\"code\":\"E1\",\"departmentId\":null,\"payrollType\":\"FIX\"}|"
            "Sporazumni raskid");

  // Captured so the repeat call can be shown to leave the row untouched.
  const std::string updated_at = Query("SELECT updated_at FROM employees");
  ASSERT_TRUE(store_->DeactivateEmployee(ctx_, 1, "opet", kActor).has_value());
  // A repeat call on an inactive employee succeeds but writes no audit row and keeps updated_at.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log"), "1");
  EXPECT_EQ(Query("SELECT updated_at FROM employees"), updated_at);

  const Status missing = store_->DeactivateEmployee(ctx_, 2, "razlog", kActor);
  ASSERT_FALSE(missing.has_value());
  // Id 2 was never inserted.
  EXPECT_TRUE(Is(missing.error(), kErrEmployeeNotFound));
}

TEST_F(EmployeeStoreTest, ListSearchesNamesAndCodesIgnoringOnlyASCIICase) {
  struct Case {
    const char* name;
    const char* search;
    bool include_inactive;
    const char* codes;  // in list order
  };
  // Default order uses last names ignoring ASCII case. For example, "anić" sorts before "Horvat"
  // and "Kovač", while "Čović" sorts last because 'Č' follows every ASCII letter. The inactive E4
  // comes after all active rows.
  constexpr Case kCases[] = {
      {"everyone active, by last name without ASCII case", "", false, "E3,E2,E5,E1"},
      {"inactive last", "", true, "E3,E2,E5,E1,E4"},
      {"blank search is empty", "   ", false, "E3,E2,E5,E1"},
      {"lower-case ASCII finds capitals", "ana", false, "E1"},
      {"upper-case ASCII finds mixed case", "HORVAT", false, "E2"},
      {"lower-case č finds only č", "č", false, "E5"},
      {"upper-case Č finds only Č", "Č", false, "E1"},
      {"first name, blank, beginning of last name", "marko hor", false, "E2"},
      {"code, trimmed", "  e2 ", false, "E2"},
      {"inactive hidden", "bab", false, ""},
      {"inactive shown", "bab", true, "E4"},
      {"underscore is a wildcard", "M_rko", false, "E2"},
      {"no match", "xyz", true, ""},
  };
  // E3's lower-case names and E1's 'Č' exercise the ASCII-only case folding.
  Exec(R"sql(
    INSERT INTO employees (id, legacy_code, first_name, last_name, payroll_type, active) VALUES
      (1, 'E1', 'Ana', 'Čović', 'SAT', 1),
      (2, 'E2', 'Marko', 'Horvat', 'SAT', 1),
      (3, 'E3', 'ivan', 'anić', 'SAT', 1),
      (4, 'E4', 'Zoran', 'Babić', 'SAT', 0),
      (5, 'E5', 'Iva', 'Kovač', 'SAT', 1);
  )sql");
  for (const Case& c : kCases) {
    const auto list = store_->ListEmployees(ctx_, c.search, c.include_inactive);
    ASSERT_TRUE(list.has_value()) << c.name << ": " << list.error().Text();
    std::string codes;
    // Codes joined by commas, in list order.
    for (const EmployeeDetail& d : *list) codes += (codes.empty() ? "" : ",") + d.employee.code;
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

TEST_F(EmployeeStoreTest, ListFailuresAreWrapped) {
  // A negative timeout gives a context that has already expired, so the first database step fails.
  const Context expired = ctx_.WithTimeout(std::chrono::seconds(-1));
  const auto list = store_->ListEmployees(expired, "", true);
  ASSERT_FALSE(list.has_value());
  // The failure is wrapped with the list prefix.
  EXPECT_EQ(list.error().Text(), "popis djelatnika: isteklo je vrijeme predviđeno za operaciju");
}

TEST_F(EmployeeStoreTest, AuditListShowsEmployeeAndSettingsRowsNewestFirst) {
  // An operator with id 7 exists for the context's audit actor below.
  Exec(
      "INSERT INTO operators (id, display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
      "VALUES (7, 'Ana', 'PBKDF2-SHA256', 1, 100000, zeroblob(16), zeroblob(32))");
  const auto id = store_->CreateEmployee(ctx_, NewEmployee("E1", "Iva", "Horvat"),
                                         Settings(0, "2024-01-01", kPayrollTypeSAT, 100), kActor);
  ASSERT_TRUE(id.has_value()) << id.error().Text();
  const auto other = store_->CreateEmployee(ctx_, NewEmployee("E2", "Ivo", "Ivić"),
                                            Settings(0, "2024-01-01", kPayrollTypeSAT, 100), kActor);
  ASSERT_TRUE(other.has_value()) << other.error().Text();
  Employee renamed = NewEmployee("E1", "Iva", "Kovač");
  renamed.id = *id;
  ASSERT_TRUE(store_->UpdateEmployee(ctx_, renamed, kActor).has_value());
  // The new period changes the type from SAT to SEZ, so two audit rows follow.
  ASSERT_TRUE(store_->SavePaySettings(ctx_, Settings(*id, "2024-02-01", kPayrollTypeSEZ, 100), kActor).has_value());
  // A lookup row with the same entity id belongs to another entity type.
  ASSERT_TRUE(store_->SaveDepartment(ctx_, Department{0, "D1", "Prodaja", true}, kActor).has_value());
  const Context as_ana = ContextWithAuditActor(ctx_, AuditActor{7, "Ana"});
  // The context's audit actor, not the actor argument, is what this entry records: name and id 7.
  ASSERT_TRUE(store_->DeactivateEmployee(as_ana, *id, "Otkaz", kActor).has_value());

  const auto entries = store_->ListEmployeeAudit(ctx_, *id);
  ASSERT_TRUE(entries.has_value()) << entries.error().Text();
  std::vector<std::string> rows;
  for (const AuditEntry& e : *entries) {
    rows.push_back(e.action + "|" + e.actor + "|" + (e.actor_id ? std::to_string(*e.actor_id) : "-") + "|" +
                   e.reason.value_or("-"));
    EXPECT_FALSE(e.created_at.empty());
  }
  // Newest first. Only deactivation has a reason, and only the context actor has an id. The other
  // employee's rows and the department row are absent.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "EMPLOYEE_DEACTIVATED|Ana|7|Otkaz",
                      "PAYROLL_TYPE_CHANGED|Marko|-|-",
                      "PAY_SETTINGS_CHANGED|Marko|-|-",
                      "EMPLOYEE_UPDATED|Marko|-|-",
                      "PAY_SETTINGS_CREATED|Marko|-|-",
                      "EMPLOYEE_CREATED|Marko|-|-",
                  }));
}

TEST_F(EmployeeStoreTest, LookupsAreUniqueIgnoringASCIICaseAndAudited) {
  // Lookup saves with id 0 insert and return the new id. Each writes an audit row on its own table
  // name.
  const auto prodaja = store_->SaveDepartment(ctx_, Department{0, "D1", "prodaja", true}, kActor);
  ASSERT_TRUE(prodaja.has_value()) << prodaja.error().Text();
  ASSERT_TRUE(store_->SaveDepartment(ctx_, Department{0, "D2", "Računovodstvo", true}, kActor).has_value());
  const auto nabava = store_->SaveDepartment(ctx_, Department{0, "D3", "Nabava", true}, kActor);
  ASSERT_TRUE(nabava.has_value());
  // The same texts in the other table are independent.
  const auto branch = store_->SaveBranch(ctx_, Branch{0, "D1", "prodaja", false}, kActor);
  ASSERT_TRUE(branch.has_value()) << branch.error().Text();
  EXPECT_EQ(Query("SELECT entity_type, entity_id, after_json FROM audit_log WHERE entity_type = 'branches'"),
            "branches|" + std::to_string(*branch) + "|{\"active\":false,\"code\":\"D1\",\"name\":\"prodaja\"}");
  EXPECT_EQ(Query("SELECT entity_type, entity_id, after_json FROM audit_log ORDER BY id LIMIT 1"),
            "departments|" + std::to_string(*prodaja) + "|{\"active\":true,\"code\":\"D1\",\"name\":\"prodaja\"}");

  struct Case {
    const char* name;
    Department department;
    const Sentinel* error;
  };
  // Duplicate checks ignore ASCII case for both code and name. An update to a name used by another
  // row is refused too, and an unknown id is kInvalidLookup.
  const Case kCases[] = {
      {"name in other ASCII case", {0, "D9", "PRODAJA", true}, &kErrDuplicate},
      {"code in other ASCII case", {0, "d2", "Skladište", true}, &kErrDuplicate},
      {"update onto another name", {*nabava, "D3", "Prodaja", true}, &kErrDuplicate},
      {"no such row", {99, "D9", "Skladište", true}, &kErrInvalidLookup},
  };
  // Snapshot taken so the four refusals can be shown to add no rows or audit entries.
  const std::string counts = Query(kCountsSql);
  for (const Case& c : kCases) {
    const auto saved = store_->SaveDepartment(ctx_, c.department, kActor);
    ASSERT_FALSE(saved.has_value()) << c.name;
    EXPECT_TRUE(Is(saved.error(), *c.error)) << c.name << ": " << saved.error().Text();
  }
  EXPECT_EQ(Query(kCountsSql), counts);

  // Deactivated in place; lists are by name without ASCII case.
  ASSERT_EQ(store_->SaveDepartment(ctx_, Department{*nabava, "D3", "Nabava", false}, kActor), *nabava);
  const auto active = store_->ListDepartments(ctx_, false);
  const auto all = store_->ListDepartments(ctx_, true);
  ASSERT_TRUE(active.has_value() && all.has_value());
  std::string names;
  for (const Department& d : *active) names += d.name + ";";
  // Only active departments, with "prodaja" before "Računovodstvo" despite its lower-case initial.
  EXPECT_EQ(names, "prodaja;Računovodstvo;");
  names.clear();
  for (const Department& d : *all) names += d.name + (d.active ? "" : "(-)") + ";";
  // The full list sorts the inactive "Nabava" in by name, not last.
  EXPECT_EQ(names, "Nabava(-);prodaja;Računovodstvo;");
  const auto branches = store_->ListBranches(ctx_, false);
  ASSERT_TRUE(branches.has_value());
  // The only branch was saved inactive, so the active list is empty.
  EXPECT_TRUE(branches->empty());
}

TEST_F(EmployeeStoreTest, OrganizationSettingsAuditOnlyWhetherAnOperatorIsNamed) {
  const auto empty = store_->GetOrganizationSettings(ctx_);
  ASSERT_TRUE(empty.has_value()) << empty.error().Text();
  // Before any save, all four values read as empty strings.
  EXPECT_EQ(empty->employer_name + empty->employer_address + empty->employer_tax_id + empty->operator_name, "");

  ASSERT_TRUE(
      store_->SaveOrganizationSettings(ctx_, {"Firma d.o.o.", "Ulica 1", "4200000000001", ""}, kActor).has_value());
  ASSERT_TRUE(store_->SaveOrganizationSettings(ctx_, {"Firma & sin", "Ulica 2", "4200000000001", "Ana Anić"}, kActor)
                  .has_value());
  const auto read = store_->GetOrganizationSettings(ctx_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->employer_name, "Firma & sin");
  EXPECT_EQ(read->employer_address, "Ulica 2");
  EXPECT_EQ(read->employer_tax_id, "4200000000001");
  EXPECT_EQ(read->operator_name, "Ana Anić");
  EXPECT_EQ(Query(kAuditSql),
            "ORGANIZATION_SETTINGS_UPDATED|organization_settings|0|"
            "{\"employerAddress\":\"\",\"employerName\":\"\",\"employerTaxId\":\"\",\"operatorConfigured\":false}|"
            "{\"employerAddress\":\"Ulica 1\",\"employerName\":\"Firma d.o.o.\",\"employerTaxId\":\"4200000000001\","
            "\"operatorConfigured\":false}|NULL\n"
            "ORGANIZATION_SETTINGS_UPDATED|organization_settings|0|"
            "{\"employerAddress\":\"Ulica 1\",\"employerName\":\"Firma d.o.o.\",\"employerTaxId\":\"4200000000001\","
            "\"operatorConfigured\":false}|"
            "{\"employerAddress\":\"Ulica 2\",\"employerName\":\"Firma \\u0026 sin\",\"employerTaxId\":"
            "\"4200000000001\",\"operatorConfigured\":true}|NULL");

  // Empty values are written too, replacing the old ones.
  ASSERT_TRUE(store_->SaveOrganizationSettings(ctx_, {"Firma", "", "", ""}, kActor).has_value());
  // Each value is its own key in app_settings, and empty values overwrite earlier ones.
  EXPECT_EQ(Query("SELECT key, value FROM app_settings ORDER BY key"),
            "organization.employer_address|\n"
            "organization.employer_name|Firma\n"
            "organization.employer_tax_id|\n"
            "organization.operator_name|");
  // Clearing the operator name turns the flag back to false, read by SQLite as 0.
  EXPECT_EQ(Query("SELECT json_extract(after_json, '$.operatorConfigured') FROM audit_log ORDER BY id DESC LIMIT 1"),
            "0");
}

}  // namespace
}  // namespace kelmira::sqlite
