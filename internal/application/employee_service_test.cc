/*
 * Runs EmployeeService against a freshly migrated SQLite store and checks both the values it
 * returns and the rows it writes, read back with SQL. A fake ActorProvider decides whether an
 * operator is active, so the tests can show that every write needs one, that reads do not, and
 * that validation runs before the operator is asked for. Seed adds two employees, a department and
 * a branch, and later tests rely on their ids 1 and 2. For refused input, table counts and
 * employee rows are taken before the call and compared after it, so a failing call must leave the
 * database unchanged. Most input rules are tried from tables of cases whose texts are built from
 * repeated multi-byte letters, so that character limits can be told apart from byte limits.
 */
#include "internal/application/employee_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "internal/application/employee_service_json.h"
#include "internal/domain/errors.h"
#include "internal/domain/validation.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira {
namespace {

// The text of kErrNoActiveOperator as Text() returns it;
// WritesNeedAnOperatorButValidationComesFirst compares against it for every write.
constexpr char kNoOperator[] = "prije rada potrebno je postaviti aktivnog operatora";

// One row with the row counts of six tables, audit_log included. Equal results before and after a
// refused call show that it added no employee, settings, lookup, organization or audit row.
constexpr char kCountsSql[] =
    "SELECT (SELECT COUNT(*) FROM employees), (SELECT COUNT(*) FROM employee_pay_settings), "
    "(SELECT COUNT(*) FROM departments), (SELECT COUNT(*) FROM branches), (SELECT COUNT(*) FROM app_settings), "
    "(SELECT COUNT(*) FROM audit_log)";

// The active operator as a test sets it; none when `current` is empty.
class FakeActors final : public ActorProvider {
 public:
  // Fails with kErrNoActiveOperator while `current` is empty. Otherwise it returns the actor the
  // test set.
  Result<AuditActor> CurrentActor(const Context&) override {
    if (!current.has_value()) return Fail(kErrNoActiveOperator);
    return *current;
  }
  // The second argument is ignored. Authorization therefore succeeds exactly when an operator is
  // set, so tests can switch the operator off just by resetting `current`.
  Result<AuditActor> AuthorizeCurrentActor(const Context& ctx, std::string_view) override { return CurrentActor(ctx); }

  // Set to operator 7 "Ana" by the fixture's SetUp. Tests reset it or replace it to simulate no
  // operator or another actor.
  std::optional<AuditActor> current;
};

// Byte concatenation. With a two-byte UTF-8 letter such as "č", Repeat("č", 50) is 50 characters
// but 100 bytes, which lets one case tell a character limit from a byte limit.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Keeps only the error of a Result<T>, so cases that call methods with different result types can
// share ExpectRefused and one function-pointer type.
template <typename T>
Status Drop(const Result<T>& result) {
  if (!result.has_value()) return Fail(result.error());
  return {};
}

// The smallest input Create accepts: type SAT with a regular rate of 10,50 from 2024-01-01. Every
// other amount is blank, which Create stores as zero. Department and branch are 0, meaning none.
CreateEmployeeInput ValidCreate() {
  CreateEmployeeInput in;
  in.employee = EmployeeInput{0, "E-9", "Iva", "Kovač", 0, 0, "SAT"};
  in.settings.valid_from = "2024-01-01";
  in.settings.payroll_type = "SAT";
  in.settings.regular_rate = "10,50";
  return in;
}

// A fresh migrated database in a temporary folder, operator 7 "Ana" active.
class EmployeeServiceTest : public sqlite::test_support::StoreFixture {
 protected:
  // The operator row with id 7 is stored in the database, and the fake reports the same id and
  // name. Audit rows written by the service therefore carry actor "Ana" and actor_id 7.
  void SetUp() override {
    StoreFixture::SetUp();
    Exec(
        "INSERT INTO operators (id, display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
        "VALUES (7, 'Ana', 'PBKDF2-SHA256', 1, 100000, zeroblob(16), zeroblob(32))");
    actors_.current = AuditActor{7, "Ana"};
    // The service gets the fake provider, so switching operators in a test changes the actor of
    // every later write.
    service_ = std::make_unique<EmployeeService>(*store_, &actors_);
  }

  // Employees E-1 (SAT, with settings) and E-2 (FIX), department D1 and
  // branch B1.
  void Seed() {
    // Department and branch get the fixed id 1 by direct SQL. The two Create calls on a fresh
    // database then give E-1 id 1 and E-2 id 2, and later tests use those ids. ASSERT_TRUE inside
    // this void helper only leaves Seed, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    Exec(
        "INSERT INTO departments (id, code, name) VALUES (1, 'D1', 'Prodaja');"
        "INSERT INTO branches (id, code, name) VALUES (1, 'B1', 'Centar');");
    CreateEmployeeInput first = ValidCreate();
    first.employee.code = "E-1";
    first.employee.department_id = 1;
    ASSERT_TRUE(service_->Create(ctx_, first).has_value());
    CreateEmployeeInput second = ValidCreate();
    second.employee.code = "E-2";
    // Only the settings' type is changed. The employee record still says SAT, and Create takes the
    // type from the settings, so E-2 is stored as FIX.
    second.settings.payroll_type = "FIX";
    // The dot groups thousands, so this is 1500 KM. Read back, it becomes "1.500,00".
    second.settings.fixed_amount = "1.500";
    ASSERT_TRUE(service_->Create(ctx_, second).has_value());
  }

  FakeActors actors_;
  std::unique_ptr<EmployeeService> service_;
};

TEST_F(EmployeeServiceTest, CreateTakesTheSettingsTypeAndReturnsEditableTexts) {
  CreateEmployeeInput in;
  // Every text carries blanks to be trimmed. The lower-case types are folded to upper case, and
  // the employee's "sat" loses to the settings' " fix ". The branch id -4 means no branch. The
  // amounts carry " KM" and " %" suffixes, a transport of only blanks counts as zero, and
  // "per_day" becomes PER_DAY.
  in.employee = EmployeeInput{0, "  E-1 ", " Ana ", "Horvat  ", 0, -4, "sat"};
  in.settings.valid_from = " 2024-03-01 ";
  in.settings.payroll_type = " fix ";
  in.settings.fixed_amount = "1.234,5";
  in.settings.regular_rate = " 10,5 KM";
  in.settings.sunday_bonus = "12,5 %";
  in.settings.transport = "  ";
  in.settings.transport_mode = "per_day";

  const auto view = service_->Create(ctx_, in);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  // The expected JSON follows the key order of KELMIRA_JSON_FIELDS. Each amount comes back with
  // two decimals, so the view can be sent straight back as form input.
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*view)),
            "{\"employee\":{\"id\":1,\"code\":\"E-1\",\"firstName\":\"Ana\",\"lastName\":\"Horvat\","
            "\"departmentId\":0,\"branchId\":0,\"payrollType\":\"FIX\"},\"active\":true,"
            "\"settings\":{\"validFrom\":\"2024-03-01\",\"payrollType\":\"FIX\",\"regularRate\":\"10,50\","
            "\"sickRate\":\"0,00\",\"vacationRate\":\"0,00\",\"holidayRate\":\"0,00\",\"workFromHomeRate\":\"0,00\","
            "\"waitingRate\":\"0,00\",\"fixedAmount\":\"1.234,50\",\"transport\":\"0,00\","
            "\"transportMode\":\"PER_DAY\",\"mobileAllowance\":\"0,00\",\"sundayBonus\":\"12,50\","
            "\"overtimeBonus\":\"0,00\",\"nightBonus\":\"0,00\"},\"staleEntries\":[]}");
  // The code is stored in legacy_code, and a branch id of 0 or less is stored as NULL.
  EXPECT_EQ(Query("SELECT legacy_code, first_name, last_name, payroll_type, COALESCE(branch_id, 'NULL') "
                  "FROM employees"),
            "E-1|Ana|Horvat|FIX|NULL");
  // Amounts are stored in hundredths and bonuses in hundredths of a percent: 1.234,5 gives 123450,
  // 10,5 gives 1050, 12,5 % gives 1250, and the blank transport gives 0.
  EXPECT_EQ(Query("SELECT fixed_amount_money, regular_rate_money, sunday_bonus_bp, transport_money, transport_mode "
                  "FROM employee_pay_settings"),
            "123450|1050|1250|0|PER_DAY");
  // DISTINCT collapses the employee row and the settings row of this Create into one actor pair,
  // so both were written as operator 7.
  EXPECT_EQ(Query("SELECT DISTINCT actor, actor_id FROM audit_log"), "Ana|7");
}

// Code, first name and last name are each at their character limit (50, 100 and 100) while being
// twice as many bytes. 2024-02-29 is accepted as a leap-year date.
TEST_F(EmployeeServiceTest, LimitsAreCountedInCharactersAndBlankAmountsAreZero) {
  CreateEmployeeInput in;
  in.employee = EmployeeInput{0, Repeat("č", 50), Repeat("ž", 100), Repeat("Đ", 100), 0, 0, "SEZ"};
  in.settings.valid_from = "2024-02-29";
  in.settings.payroll_type = "SEZ";
  const auto view = service_->Create(ctx_, in);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(view->employee.code, Repeat("č", 50));
  // The sum of every amount column is 0 because no amount was given, and a missing transport mode
  // is stored as FIXED.
  EXPECT_EQ(Query("SELECT regular_rate_money + sick_rate_money + vacation_rate_money + holiday_rate_money + "
                  "work_from_home_rate_money + waiting_rate_money + fixed_amount_money + transport_money + "
                  "mobile_allowance_money + sunday_bonus_bp + overtime_bonus_bp + night_bonus_bp, transport_mode "
                  "FROM employee_pay_settings"),
            "0|FIXED");
}

TEST_F(EmployeeServiceTest, UpdateCannotChangeTypeOrActiveFlag) {
  ASSERT_NO_FATAL_FAILURE(Seed());
  const auto stored = service_->Get(ctx_, 2);
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(stored->employee.payroll_type, "FIX");

  // The input starts from the stored view, so the only changes are the ones set here. The payroll
  // type change must be ignored, while the trimmed first name and the new branch are kept.
  EmployeeInput in = stored->employee;
  in.payroll_type = "SAT";
  in.first_name = " Ivana ";
  in.branch_id = 1;
  const auto updated = service_->Update(ctx_, in);
  ASSERT_TRUE(updated.has_value()) << updated.error().Text();
  EXPECT_EQ(updated->employee.payroll_type, "FIX");
  EXPECT_EQ(updated->employee.first_name, "Ivana");
  EXPECT_EQ(updated->employee.branch_id, 1);
  EXPECT_EQ(Query("SELECT payroll_type, first_name, branch_id FROM employees WHERE id = 2"), "FIX|Ivana|1");

  // After deactivation the same Update is run again. It must keep the stored inactive flag rather
  // than use the view's or the input's.
  ASSERT_TRUE(service_->Deactivate(ctx_, 2, "Otkaz").has_value());
  const auto still_inactive = service_->Update(ctx_, in);
  ASSERT_TRUE(still_inactive.has_value()) << still_inactive.error().Text();
  EXPECT_FALSE(still_inactive->active);
  EXPECT_EQ(Query("SELECT active FROM employees WHERE id = 2"), "0");
  // The audit image shows the stored type and flag, not the input's.
  EXPECT_EQ(Query("SELECT json_extract(after_json, '$.active'), json_extract(after_json, '$.payrollType') "
                  "FROM audit_log WHERE action = 'EMPLOYEE_UPDATED' ORDER BY id DESC LIMIT 1"),
            "0|FIX");
}

TEST_F(EmployeeServiceTest, SaveSettingsReturnsTheNewCurrentSettings) {
  ASSERT_NO_FATAL_FAILURE(Seed());
  PaySettingsInput in;
  in.valid_from = "2024-03-01";
  in.payroll_type = "FIX";
  in.fixed_amount = "2.000";
  in.night_bonus = "0,5";
  // E-1's settings from 2024-01-01 are followed by FIX settings from 2024-03-01. The returned view
  // shows the new settings and the employee's new type FIX, and "0,5" comes back as "0,50".
  const auto view = service_->SaveSettings(ctx_, 1, in);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(view->employee.payroll_type, "FIX");
  ASSERT_TRUE(view->settings.has_value());
  EXPECT_EQ(view->settings->valid_from, "2024-03-01");
  EXPECT_EQ(view->settings->fixed_amount, "2.000,00");
  EXPECT_EQ(view->settings->night_bonus, "0,50");
  // Saving settings from a later date closes the earlier row on the day before. In 2024 that day
  // is 2024-02-29, and the new row stays open (NULL).
  EXPECT_EQ(Query("SELECT valid_from, COALESCE(valid_to, 'NULL') FROM employee_pay_settings WHERE employee_id = 1 "
                  "ORDER BY valid_from"),
            "2024-01-01|2024-02-29\n2024-03-01|NULL");
}

// E-2 (FIX, 1.500,00 from 2024-01-01) has an entry in every month from
// January to June 2025 but May; January is locked, February leaves him out,
// April's entry was already saved with the amount that comes next. A new
// fixed amount from the middle of January leaves March and June to be saved
// again, oldest first.
TEST_F(EmployeeServiceTest, SaveSettingsNamesTheOpenMonthsWhoseEntriesItLeftStale) {
  // The periods are created in order on a fresh database, so period ids 1 to 6 equal the months;
  // the INSERT below relies on this when it uses the month as period_id. Snapshot 150000 is
  // 1.500,00 and 200000 is 2.000,00 in hundredths.
  ASSERT_NO_FATAL_FAILURE(Seed());
  for (int month = 1; month <= 6; ++month) {
    ASSERT_TRUE(store_->CreatePayrollPeriod(ctx_, 2025, month, "Ana").has_value());
    if (month == 5) continue;
    Exec(
        "INSERT INTO payroll_entries (period_id, employee_id, payroll_type_snapshot, entry_status, "
        "fixed_amount_snapshot) VALUES (" +
        std::to_string(month) + ", 2, 'FIX', 'COMPLETED', " + (month == 4 ? "200000" : "150000") + ")");
  }
  // January becomes locked and E-2 is excluded from February, so neither may be reported however
  // its snapshot differs.
  Exec(
      "UPDATE payroll_periods SET status = 'LOCKED', locked_at = '2025-02-01T08:00:00.000Z', locked_by = 'Ana' "
      "WHERE month = 1;"
      "INSERT INTO payroll_period_employee_exclusions (period_id, employee_id) VALUES (2, 2)");
  // Before any settings save, Get answers with no stale entries, even though entries exist.
  EXPECT_TRUE(service_->Get(ctx_, 2)->stale_entries.empty());

  // Trace for 2.000,00 from 2025-01-15: January is locked, February excludes E-2, March holds
  // 150000 and is stale, April already holds 200000, May has no entry, and June holds 150000 and
  // is stale. That leaves periods 3 and 6, oldest first.
  PaySettingsInput in;
  in.valid_from = "2025-01-15";
  in.payroll_type = "FIX";
  in.fixed_amount = "2.000";
  const auto view = service_->SaveSettings(ctx_, 2, in);
  ASSERT_TRUE(view.has_value()) << view.error().Text();
  EXPECT_EQ(EncodeAuditJSON(ToJSON(view->stale_entries)),
            "[{\"periodId\":3,\"periodLabel\":\"Ožujak 2025\"},{\"periodId\":6,\"periodLabel\":\"Lipanj 2025\"}]");

  // Saving the same settings again still names them: they are not saved yet.
  const auto again = service_->SaveSettings(ctx_, 2, in);
  // The stored entries are unchanged by the second save, so March and June are reported again.
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_EQ(again->stale_entries.size(), 2u);
  // Another employee's settings say nothing of E-2's entries.
  in.payroll_type = "SAT";
  // Saving E-1's settings reports only E-1's entries, and E-1 has none.
  const auto other = service_->SaveSettings(ctx_, 1, in);
  ASSERT_TRUE(other.has_value()) << other.error().Text();
  EXPECT_TRUE(other->stale_entries.empty());
}

TEST_F(EmployeeServiceTest, ListShowsMainCompensationOrDash) {
  // E-3 is added by SQL with a single settings row that ended in 2023. It has no current settings,
  // so its main compensation must be the dash.
  ASSERT_NO_FATAL_FAILURE(Seed());
  // An employee whose only settings row is closed has no current settings.
  Exec(
      "INSERT INTO employees (id, legacy_code, first_name, last_name, payroll_type) "
      "VALUES (3, 'E-3', 'Zoran', 'Anić', 'SAT');"
      "INSERT INTO employee_pay_settings (employee_id, valid_from, valid_to, payroll_type, regular_rate_money) "
      "VALUES (3, '2023-01-01', '2023-12-31', 'SAT', 999);");
  // The expected array fixes the order in which the store returns the three employees. The main
  // amount is the regular rate for SAT and the fixed amount for FIX, with " KM" appended. An
  // employee without a department or branch gets empty names.
  const auto list = service_->List(ctx_, "", false);
  ASSERT_TRUE(list.has_value()) << list.error().Text();
  ASSERT_EQ(list->size(), 3u);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const EmployeeListItem& item : *list) items.push_back(ToJSON(item));
  EXPECT_EQ(EncodeAuditJSON(items),
            "[{\"id\":3,\"code\":\"E-3\",\"fullName\":\"Zoran Anić\",\"departmentName\":\"\",\"branchName\":\"\","
            "\"payrollType\":\"SAT\",\"mainCompensation\":\"—\",\"active\":true},"
            "{\"id\":1,\"code\":\"E-1\",\"fullName\":\"Iva Kovač\",\"departmentName\":\"Prodaja\",\"branchName\":\"\","
            "\"payrollType\":\"SAT\",\"mainCompensation\":\"10,50 KM\",\"active\":true},"
            "{\"id\":2,\"code\":\"E-2\",\"fullName\":\"Iva Kovač\",\"departmentName\":\"\",\"branchName\":\"\","
            "\"payrollType\":\"FIX\",\"mainCompensation\":\"1.500,00 KM\",\"active\":true}]");

  // A search that matches nobody gives an empty list, not an error, even with inactive employees
  // included.
  const auto none = service_->List(ctx_, "nitko", true);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(EmployeeServiceTest, AuditShowsLabelsActorsAndTrimmedReason) {
  ASSERT_NO_FATAL_FAILURE(Seed());
  // Deactivation is written as "sustav" without an operator id, so the view shows actor id 0 and
  // the stored actor text.
  actors_.current = AuditActor{0, "sustav"};  // no operator id: the actor text is stored
  ASSERT_TRUE(service_->Deactivate(ctx_, 1, "  Sporazumni raskid \n").has_value());
  // IMPORTED has no label, so Audit returns it unchanged. Being the newest row, it comes first.
  Exec("INSERT INTO audit_log (actor, action, entity_type, entity_id) VALUES ('Ivo', 'IMPORTED', 'employee', 1)");

  const auto audit = service_->Audit(ctx_, 1);
  ASSERT_TRUE(audit.has_value()) << audit.error().Text();
  std::string rows;
  for (const AuditEntryView& v : *audit) {
    rows += v.action + "|" + v.actor + "|" + std::to_string(v.actor_id) + "|" + v.reason + "\n";
  }
  // Newest first: the import, the deactivation with its reason trimmed of blanks and the line
  // break, then the two rows written by E-1's Create, where the settings row follows the employee
  // row. E-2's rows are not part of E-1's history.
  EXPECT_EQ(rows,
            "IMPORTED|Ivo|0|\n"
            "Djelatnik je deaktiviran|sustav|0|Sporazumni raskid\n"
            "Postavke plaće su dodane|Ana|7|\n"
            "Djelatnik je dodan|Ana|7|\n");
  EXPECT_EQ(EmployeeAuditActionLabel("EMPLOYEE_UPDATED"), "Osnovni podaci su izmijenjeni");
  EXPECT_EQ(EmployeeAuditActionLabel("PAY_SETTINGS_CHANGED"), "Postavke plaće su izmijenjene");
  EXPECT_EQ(EmployeeAuditActionLabel("PAYROLL_TYPE_CHANGED"), "Promijenjena je vrsta obračuna");
  // The JSON of an audit entry carries the label, not the stored action.
  EXPECT_EQ(ToJSON((*audit)[1]).dump(),
            "{\"createdAt\":\"" + (*audit)[1].created_at +
                "\",\"actor\":\"sustav\",\"actorId\":0,\"action\":\"Djelatnik je deaktiviran\","
                "\"reason\":\"Sporazumni raskid\"}");
}

TEST_F(EmployeeServiceTest, LookupsAreSavedTrimmedAndReturnedAsStored) {
  // Code and name are trimmed, tabs included. The inactive flag is stored as 0 and returned as
  // given.
  const auto department = service_->SaveDepartment(ctx_, LookupInput{0, "  D1 ", " Prodaja\t", false});
  ASSERT_TRUE(department.has_value()) << department.error().Text();
  EXPECT_EQ(EncodeAuditJSON(ToJSON(*department)), "{\"id\":1,\"code\":\"D1\",\"name\":\"Prodaja\",\"active\":false}");
  EXPECT_EQ(Query("SELECT code, name, active FROM departments"), "D1|Prodaja|0");

  // A code of 50 characters (100 bytes) and a name of 100 characters (200 bytes) are accepted, so
  // lookup limits count characters.
  const auto branch = service_->SaveBranch(ctx_, LookupInput{0, Repeat("š", 50), Repeat("č", 100), true});
  ASSERT_TRUE(branch.has_value()) << branch.error().Text();
  // Saving with an existing id changes that row in place and keeps its id.
  const auto renamed = service_->SaveBranch(ctx_, LookupInput{branch->id, "B1", "Centar", true});
  ASSERT_TRUE(renamed.has_value()) << renamed.error().Text();
  EXPECT_EQ(renamed->id, branch->id);
  const auto branches = service_->ListBranches(ctx_, false);
  ASSERT_TRUE(branches.has_value());
  ASSERT_EQ(branches->size(), 1u);
  EXPECT_EQ((*branches)[0].name, "Centar");
  // The only department was saved inactive, so a list without inactive rows is empty.
  const auto departments = service_->ListDepartments(ctx_, false);
  ASSERT_TRUE(departments.has_value());
  EXPECT_TRUE(departments->empty());
}

// A text made of `times` copies of `unit` followed by `tail`.
struct Text {
  // Repeated `times` times; with times 0 and an empty tail, Make gives the empty text.
  const char* unit;
  int times;
  const char* tail;

  std::string Make() const { return Repeat(unit, times) + tail; }
};

// Unlike the employee and lookup limits, these limits count UTF-8 bytes after trimming: name 160,
// address 240, tax id 50, operator 120. The 81 × č case is 162 bytes and is refused, while 160 ×
// "a" followed by two blanks trims to 160 bytes and is accepted. A line break is refused here too,
// even in the address.
TEST_F(EmployeeServiceTest, OrganizationLimitsAreBytesAfterTrimming) {
  struct Case {
    const char* name;
    // A pointer to member lets one table of cases aim at any of the four fields.
    std::string OrganizationSettingsInput::*field;
    Text text;
    bool accepted;
  };
  using O = OrganizationSettingsInput;
  constexpr Case kCases[] = {
      {"name of 80 × č (160 bytes)", &O::employer_name, {"č", 80, ""}, true},
      {"name of 81 × č (162 bytes)", &O::employer_name, {"č", 81, ""}, false},
      {"name of 160 bytes with blanks around", &O::employer_name, {"a", 160, "  "}, true},
      {"empty name", &O::employer_name, {"", 0, ""}, false},
      {"blank name", &O::employer_name, {" \t ", 1, ""}, false},
      {"address of 240 bytes", &O::employer_address, {"ž", 120, ""}, true},
      {"address of 241 bytes", &O::employer_address, {"ž", 120, "a"}, false},
      {"tax id of 50 bytes", &O::employer_tax_id, {"1", 50, ""}, true},
      {"tax id of 26 × č (52 bytes)", &O::employer_tax_id, {"č", 26, ""}, false},
      {"operator of 120 bytes", &O::operator_name, {"đ", 60, ""}, true},
      {"operator of 121 bytes", &O::operator_name, {"đ", 60, "x"}, false},
      {"name with a soft hyphen", &O::employer_name, {"Fir\u00ADma", 1, ""}, false},
      {"address on two lines", &O::employer_address, {"Ulica 1\nMostar", 1, ""}, false},
      {"tax id with a zero-width space", &O::employer_tax_id, {"4200\u200B", 1, ""}, false},
      {"operator with an escape character", &O::operator_name, {"Ana\x1b", 1, ""}, false},
  };
  for (const Case& c : kCases) {
    // A valid base input. Each case replaces a single field, so a refusal can only come from that
    // field.
    OrganizationSettingsInput in{"Firma d.o.o.", "Ulica 1", "4200000000001", "Ana"};
    in.*c.field = c.text.Make();
    const std::string before = Query(kCountsSql);
    const auto saved = service_->SaveOrganizationSettings(ctx_, in);
    if (!c.accepted) {
      ASSERT_FALSE(saved.has_value()) << c.name;
      EXPECT_EQ(saved.error().Text(), "organizacijske postavke nisu ispravne") << c.name;
      EXPECT_TRUE(Is(saved.error(), kErrInvalidOrganizationSettings)) << c.name;
      // A refused save must leave every counted table unchanged, including audit_log.
      EXPECT_EQ(Query(kCountsSql), before) << c.name;
      continue;
    }
    ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error().Text();
    const auto read = service_->GetOrganizationSettings(ctx_);
    ASSERT_TRUE(read.has_value()) << c.name;
    // Only employer_name is trimmed when building the expected value, because no case puts blanks
    // around the other fields. Those fields are therefore expected exactly as given.
    const OrganizationSettings want{std::string(TrimSpace(in.employer_name)), in.employer_address, in.employer_tax_id,
                                    in.operator_name};
    EXPECT_EQ(ToJSON(*read), ToJSON(want)) << c.name;
    // The value Save returns must equal what a later Get reads.
    EXPECT_EQ(ToJSON(*saved), ToJSON(want)) << c.name;
  }
}

// Bad input: each case gets its own error text and changes no table.
class EmployeeServiceInputTest : public EmployeeServiceTest {
 protected:
  // Seed runs for every case, and the snapshots are taken after it. A refused call must then leave
  // the counts and every employee column as they were, which also catches an in-place UPDATE that
  // counts alone would miss.
  void SetUp() override {
    EmployeeServiceTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Seed());
    counts_ = Query(kCountsSql);
    employees_ = Query("SELECT * FROM employees ORDER BY id");
  }

  // Checks failure, the exact error text and both snapshots. The case name is attached to every
  // message, so a table failure names its case.
  void ExpectRefused(const Status& status, std::string_view error, const std::string& name) {
    ASSERT_FALSE(status.has_value()) << name;
    EXPECT_EQ(status.error().Text(), error) << name;
    EXPECT_EQ(Query(kCountsSql), counts_) << name;
    EXPECT_EQ(Query("SELECT * FROM employees ORDER BY id"), employees_) << name;
  }

  std::string counts_;
  std::string employees_;
};

// The Text() of each error as the tests expect it. The money, percent and range texts show a
// parser message appended to the pay-settings text after ": ".
constexpr char kInvalidEmployee[] = "podaci djelatnika nisu ispravni";
constexpr char kUnknownType[] = "nepoznata vrsta obračuna";
constexpr char kInvalidSettings[] = "postavke plaće nisu ispravne";
constexpr char kBadMoney[] = "postavke plaće nisu ispravne: neispravan novčani iznos";
constexpr char kBadPercent[] = "postavke plaće nisu ispravne: neispravan postotak";
constexpr char kOutOfRange[] = "postavke plaće nisu ispravne: novčani iznos je izvan podržanog raspona";
constexpr char kInvalidLookup[] = "šifrarnik nije ispravan";
constexpr char kDuplicate[] = "šifra ili naziv već postoji";
constexpr char kNotFound[] = "djelatnik nije pronađen";

// The employee's text fields, tried on Create and on Update of E-1.
TEST_F(EmployeeServiceInputTest, EmployeeTexts) {
  struct Case {
    const char* name;
    std::string EmployeeInput::*field;
    Text text;
    const char* error;
  };
  using E = EmployeeInput;
  constexpr Case kCases[] = {
      {"empty code", &E::code, {"", 0, ""}, kInvalidEmployee},
      {"blank code", &E::code, {" \t ", 1, ""}, kInvalidEmployee},
      {"code of 51 characters (č)", &E::code, {"č", 51, ""}, kInvalidEmployee},
      {"empty first name", &E::first_name, {"", 0, ""}, kInvalidEmployee},
      {"first name of 101 characters", &E::first_name, {"a", 101, ""}, kInvalidEmployee},
      {"blank last name", &E::last_name, {"   ", 1, ""}, kInvalidEmployee},
      {"last name of 101 characters (ž)", &E::last_name, {"ž", 101, ""}, kInvalidEmployee},
      {"unknown payroll type", &E::payroll_type, {"HOURLY", 1, ""}, kUnknownType},
      {"payroll type with a digit", &E::payroll_type, {"sat2", 1, ""}, kUnknownType},
      {"empty payroll type", &E::payroll_type, {"", 0, ""}, kUnknownType},
      {"code with a tab inside", &E::code, {"E\t1", 1, ""}, kInvalidEmployee},
      {"first name with a zero-width space", &E::first_name, {"Iva\u200B", 1, ""}, kInvalidEmployee},
      {"last name with a line break", &E::last_name, {"Ko\nvač", 1, ""}, kInvalidEmployee},
      {"last name with a right-to-left override", &E::last_name, {"\u202EčavoK", 1, ""}, kInvalidEmployee},
  };
  // Each case runs on Create and on Update of E-1. Update checks the payroll type too, even though
  // it stores the type already in place.
  for (const Case& c : kCases) {
    CreateEmployeeInput create = ValidCreate();
    create.employee.*c.field = c.text.Make();
    ExpectRefused(Drop(service_->Create(ctx_, create)), c.error, std::string("create: ") + c.name);

    // Matches E-1 as Seed stores it, department 1 included, so only the case's field differs.
    EmployeeInput update{1, "E-1", "Iva", "Kovač", 1, 0, "SAT"};
    update.*c.field = c.text.Make();
    ExpectRefused(Drop(service_->Update(ctx_, update)), c.error, std::string("update: ") + c.name);
  }
  // Codes that would look like "S" and "Sab" in every list.
  for (const std::string& code : {std::string("S\0", 2), std::string("Sa\0b", 4)}) {
    CreateEmployeeInput create = ValidCreate();
    create.employee.code = code;
    ExpectRefused(Drop(service_->Create(ctx_, create)), kInvalidEmployee, "create: code with NUL");
    ExpectRefused(Drop(service_->Update(ctx_, EmployeeInput{1, code, "Iva", "Kovač", 1, 0, "SAT"})), kInvalidEmployee,
                  "update: code with NUL");
  }
}

// The pay-settings text fields, tried on Create and on SaveSettings of E-1.
TEST_F(EmployeeServiceInputTest, PaySettingsTexts) {
  struct Case {
    const char* name;
    std::string PaySettingsInput::*field;
    const char* text;
    const char* error;
  };
  using P = PaySettingsInput;
  // Money and percent texts use a decimal comma, at most two decimals and dots between groups of
  // three digits. "1.23" is badly grouped and "1 234,00" has an inner blank. Negative amounts
  // parse but fail validation, so they give the plain settings text. Dates must be real calendar
  // days in padded YYYY-MM-DD form.
  constexpr Case kCases[] = {
      {"unknown payroll type", &P::payroll_type, "SATI", kUnknownType},
      {"empty payroll type", &P::payroll_type, "", kUnknownType},
      {"unknown transport mode", &P::transport_mode, "DAILY", kInvalidSettings},
      {"regular rate with a decimal point", &P::regular_rate, "10.5", kBadMoney},
      {"sick rate with letters", &P::sick_rate, "12a", kBadMoney},
      {"vacation rate with three decimals", &P::vacation_rate, "1,234", kBadMoney},
      {"holiday rate grouped wrongly", &P::holiday_rate, "1.23", kBadMoney},
      {"work-from-home rate with two signs", &P::work_from_home_rate, "--5", kBadMoney},
      {"waiting rate negative", &P::waiting_rate, "-0,01", kInvalidSettings},
      {"fixed amount only KM", &P::fixed_amount, "KM", kBadMoney},
      {"fixed amount with a blank inside", &P::fixed_amount, "1 234,00", kBadMoney},
      {"transport negative", &P::transport, "-1", kInvalidSettings},
      {"mobile allowance beyond 64 bits", &P::mobile_allowance, "92.233.720.368.547.758,08", kOutOfRange},
      {"Sunday bonus with a decimal point", &P::sunday_bonus, "12.5", kBadPercent},
      {"overtime bonus beyond 64 bits", &P::overtime_bonus, "99999999999999999999", kOutOfRange},
      {"night bonus negative", &P::night_bonus, "-0,05", kInvalidSettings},
      {"night bonus with two percent signs", &P::night_bonus, "5%%", kBadPercent},
      {"30 February", &P::valid_from, "2024-02-30", kInvalidSettings},
      {"29 February of a common year", &P::valid_from, "2023-02-29", kInvalidSettings},
      {"31 April", &P::valid_from, "2024-04-31", kInvalidSettings},
      {"local date form", &P::valid_from, "30.01.2024", kInvalidSettings},
      {"date without padding", &P::valid_from, "2024-2-1", kInvalidSettings},
      {"empty date", &P::valid_from, "", kInvalidSettings},
  };
  for (const Case& c : kCases) {
    CreateEmployeeInput create = ValidCreate();
    create.settings.*c.field = c.text;
    ExpectRefused(Drop(service_->Create(ctx_, create)), c.error, std::string("create: ") + c.name);

    // E-1 already has settings from 2024-01-01, and the base settings repeat that date. Only the
    // case's field can cause the refusal.
    PaySettingsInput settings = ValidCreate().settings;
    settings.*c.field = c.text;
    ExpectRefused(Drop(service_->SaveSettings(ctx_, 1, settings)), c.error, std::string("settings: ") + c.name);
  }
}

TEST_F(EmployeeServiceInputTest, IdsReasonsAndReferences) {
  struct IdCase {
    const char* name;
    std::int64_t id;
    const char* error;
  };
  // Ids of 0 or less are refused as invalid input before any lookup, while an id with no row gives
  // not found.
  constexpr IdCase kUpdateIDs[] = {
      {"id 0", 0, kInvalidEmployee}, {"negative id", -3, kInvalidEmployee}, {"no such employee", 999, kNotFound}};
  for (const IdCase& c : kUpdateIDs) {
    const EmployeeInput in{c.id, "E-1", "Iva", "Kovač", 0, 0, "SAT"};
    ExpectRefused(Drop(service_->Update(ctx_, in)), c.error, std::string("update: ") + c.name);
  }
  constexpr IdCase kSettingsIDs[] = {
      {"id 0", 0, kInvalidEmployee}, {"negative id", -1, kInvalidEmployee}, {"no such employee", 999, kNotFound}};
  for (const IdCase& c : kSettingsIDs) {
    ExpectRefused(Drop(service_->SaveSettings(ctx_, c.id, ValidCreate().settings)), c.error,
                  std::string("settings: ") + c.name);
  }

  struct ReasonCase {
    const char* name;
    std::int64_t id;
    const char* reason;
    const char* error;
  };
  // The id is checked before the reason: id 0 with an empty reason reports invalid employee data,
  // not a missing reason. A reason of only blanks counts as empty.
  constexpr ReasonCase kReasons[] = {
      {"empty reason", 1, "", "razlog je obvezan"},
      {"blank reason", 1, " \t\n ", "razlog je obvezan"},
      {"no such employee", 999, "Otkaz", kNotFound},
      {"id zero, refused before anything else", 0, "", "podaci djelatnika nisu ispravni"},
      {"reason with an escape character", 1, "Otkaz\x1b[2J", "razlog sadrži nedopuštene znakove"},
      {"reason with a zero-width space", 1, "Otkaz\u200B", "razlog sadrži nedopuštene znakove"},
  };
  for (const ReasonCase& c : kReasons) {
    ExpectRefused(service_->Deactivate(ctx_, c.id, c.reason), c.error, std::string("deactivate: ") + c.name);
  }

  // Codes already used (ASCII case ignored) and references to missing rows.
  CreateEmployeeInput taken = ValidCreate();
  // The lower-case "e-1" collides with E-1, so code uniqueness ignores ASCII case.
  taken.employee.code = "e-1";
  ExpectRefused(Drop(service_->Create(ctx_, taken)), kDuplicate, "create: code used");
  CreateEmployeeInput no_department = ValidCreate();
  no_department.employee.department_id = 999;
  ExpectRefused(Drop(service_->Create(ctx_, no_department)), "odjel nije pronađen", "create: unknown department");
  CreateEmployeeInput no_branch = ValidCreate();
  no_branch.employee.branch_id = 999;
  ExpectRefused(Drop(service_->Create(ctx_, no_branch)), "poslovnica nije pronađena", "create: unknown branch");
  // E-1 may not take E-2's code.
  ExpectRefused(Drop(service_->Update(ctx_, EmployeeInput{1, "E-2", "Iva", "Kovač", 0, 0, "SAT"})), kDuplicate,
                "update: code of another employee");
  ExpectRefused(Drop(service_->Update(ctx_, EmployeeInput{1, "E-1", "Iva", "Kovač", 0, 999, "SAT"})),
                "poslovnica nije pronađena", "update: unknown branch");
  // Department 2 does not exist while branch 1 does, so the department is what gets refused.
  ExpectRefused(Drop(service_->Update(ctx_, EmployeeInput{1, "E-1", "Iva", "Kovač", 2, 1, "SAT"})),
                "odjel nije pronađen", "update: unknown department");

  // A reason may span lines.
  ASSERT_TRUE(service_->Deactivate(ctx_, 2, "Otkaz\nna vlastiti zahtjev").has_value());
}

TEST_F(EmployeeServiceInputTest, SearchTextHasALimitAndNothingHidden) {
  struct Case {
    const char* name;
    std::string search;
    const char* error;  // nullptr: answered
  };
  // The 200-character limit applies after trimming and counts characters: 200 × č is 400 bytes and
  // still passes. 25,000 copies of "%a" are refused by length alone. A NUL or a line break is
  // refused, although a deactivation reason may contain line breaks. Accepted searches here match
  // nobody, so their lists are empty.
  const Case kCases[] = {
      {"200 characters", Repeat("č", 200), nullptr},
      {"200 characters with blanks around", "  " + Repeat("a", 200) + " ", nullptr},
      {"201 characters", Repeat("č", 201), "tekst pretrage smije sadržavati najviše 200 znakova"},
      {"50,000 characters", Repeat("%a", 25000), "tekst pretrage smije sadržavati najviše 200 znakova"},
      {"NUL inside", std::string("a\0b", 3), "tekst pretrage sadrži nedopuštene znakove"},
      {"line break", "Iva\nKovač", "tekst pretrage sadrži nedopuštene znakove"},
  };
  for (const Case& c : kCases) {
    const auto list = service_->List(ctx_, c.search, true);
    if (c.error == nullptr) {
      ASSERT_TRUE(list.has_value()) << c.name << ": " << list.error().Text();
      EXPECT_TRUE(list->empty()) << c.name;
    } else {
      ASSERT_FALSE(list.has_value()) << c.name;
      EXPECT_EQ(list.error().Text(), c.error) << c.name;
    }
  }
}

// Departments and branches share their rules; D1 "Prodaja" and B1 "Centar"
// exist.
TEST_F(EmployeeServiceInputTest, LookupTexts) {
  struct Case {
    const char* name;
    std::int64_t id;
    Text code;
    Text label;
    const char* error;
  };
  // The same cases are tried on departments and on branches. Unlike an employee id, a lookup id
  // that names no row, or a negative id, gives the generic lookup error rather than a not-found
  // error. A leading byte order mark in the name is refused.
  constexpr Case kCases[] = {
      {"empty code", 0, {"", 0, ""}, {"Nabava", 1, ""}, kInvalidLookup},
      {"blank code", 0, {" ", 3, ""}, {"Nabava", 1, ""}, kInvalidLookup},
      {"code of 51 characters (č)", 0, {"č", 51, ""}, {"Nabava", 1, ""}, kInvalidLookup},
      {"empty name", 0, {"X2", 1, ""}, {"", 0, ""}, kInvalidLookup},
      {"name of 101 characters (ž)", 0, {"X2", 1, ""}, {"ž", 101, ""}, kInvalidLookup},
      {"code with a control character", 0, {"X\x01", 1, ""}, {"Nabava", 1, ""}, kInvalidLookup},
      {"name with a byte order mark", 0, {"X2", 1, ""}, {"\uFEFFNabava", 1, ""}, kInvalidLookup},
      {"no such row", 99, {"X2", 1, ""}, {"Nabava", 1, ""}, kInvalidLookup},
      {"negative id", -1, {"X2", 1, ""}, {"Nabava", 1, ""}, kInvalidLookup},
  };
  for (const Case& c : kCases) {
    const LookupInput in{c.id, c.code.Make(), c.label.Make(), true};
    ExpectRefused(Drop(service_->SaveDepartment(ctx_, in)), c.error, std::string("department: ") + c.name);
    ExpectRefused(Drop(service_->SaveBranch(ctx_, in)), c.error, std::string("branch: ") + c.name);
  }
  // "PRODAJA" collides with D1's "Prodaja", and "b1" collides with B1, so lookup names and codes
  // are compared without case.
  ExpectRefused(Drop(service_->SaveDepartment(ctx_, LookupInput{0, "D2", "PRODAJA", true})), kDuplicate,
                "department: name used");
  ExpectRefused(Drop(service_->SaveBranch(ctx_, LookupInput{0, "b1", "Mostar", true})), kDuplicate,
                "branch: code used");
}

// The refusal wraps kErrInvalidPaySettings, so Is() finds it, while the money parser's error
// survives only in the text.
TEST_F(EmployeeServiceTest, ParseErrorsWrapThePaySettingsSentinel) {
  CreateEmployeeInput in = ValidCreate();
  in.settings.fixed_amount = "abc";
  const auto created = service_->Create(ctx_, in);
  ASSERT_FALSE(created.has_value());
  EXPECT_TRUE(Is(created.error(), kErrInvalidPaySettings));
  // The parser's message is only text ("%w: %v").
  EXPECT_FALSE(Is(created.error(), kErrInvalidMoney));
}

TEST_F(EmployeeServiceTest, WritesNeedAnOperatorButValidationComesFirst) {
  ASSERT_NO_FATAL_FAILURE(Seed());
  // With no operator, every valid write must fail for that reason alone. Every invalid write must
  // still get its own validation error, which shows that input is checked before the operator is
  // asked for.
  actors_.current.reset();
  struct Case {
    const char* name;
    // Captureless lambdas convert to these function pointers, so the table can be a static array.
    Status (*valid)(EmployeeService&, const Context&);
    Status (*invalid)(EmployeeService&, const Context&);
    const char* invalid_error;
  };
  using S = EmployeeService;
  using C = const Context;
  static const Case kCases[] = {
      {"create", [](S& s, C& c) { return Drop(s.Create(c, ValidCreate())); },
       [](S& s, C& c) {
         auto in = ValidCreate();
         in.settings.regular_rate = "x";
         return Drop(s.Create(c, in));
       },
       "postavke plaće nisu ispravne: neispravan novčani iznos"},
      {"update",
       [](S& s, C& c) {
         return Drop(s.Update(c, EmployeeInput{1, "E-1", "Iva", "Kovač", 0, 0, "SAT"}));
       },
       [](S& s, C& c) {
         return Drop(s.Update(c, EmployeeInput{1, "", "Iva", "Kovač", 0, 0, "SAT"}));
       },
       "podaci djelatnika nisu ispravni"},
      {"settings", [](S& s, C& c) { return Drop(s.SaveSettings(c, 1, ValidCreate().settings)); },
       [](S& s, C& c) { return Drop(s.SaveSettings(c, 0, ValidCreate().settings)); },
       "podaci djelatnika nisu ispravni"},
      {"deactivate", [](S& s, C& c) { return s.Deactivate(c, 1, "Otkaz"); },
       [](S& s, C& c) { return s.Deactivate(c, 1, " "); }, "razlog je obvezan"},
      {"department",
       [](S& s, C& c) {
         return Drop(s.SaveDepartment(c, LookupInput{0, "D2", "Nabava", true}));
       },
       [](S& s, C& c) {
         return Drop(s.SaveDepartment(c, LookupInput{0, "", "Nabava", true}));
       },
       "šifrarnik nije ispravan"},
      {"branch",
       [](S& s, C& c) {
         return Drop(s.SaveBranch(c, LookupInput{0, "B2", "Mostar", true}));
       },
       [](S& s, C& c) {
         return Drop(s.SaveBranch(c, LookupInput{0, "B2", "", true}));
       },
       "šifrarnik nije ispravan"},
      {"organization",
       [](S& s, C& c) {
         // Only the employer name is required: an empty address, tax id and operator name pass
         // validation and reach the operator check.
         return Drop(s.SaveOrganizationSettings(c, {"Firma", "", "", ""}));
       },
       [](S& s, C& c) {
         return Drop(s.SaveOrganizationSettings(c, {"", "", "", ""}));
       },
       "organizacijske postavke nisu ispravne"},
  };
  // Taken once for all cases, so no case may write any row.
  const std::string counts = Query(kCountsSql);
  for (const Case& c : kCases) {
    const Status valid = c.valid(*service_, ctx_);
    ASSERT_FALSE(valid.has_value()) << c.name;
    EXPECT_EQ(valid.error().Text(), kNoOperator) << c.name;
    EXPECT_TRUE(Is(valid.error(), kErrNoActiveOperator)) << c.name;
    const Status invalid = c.invalid(*service_, ctx_);
    ASSERT_FALSE(invalid.has_value()) << c.name;
    EXPECT_EQ(invalid.error().Text(), c.invalid_error) << c.name;
    EXPECT_EQ(Query(kCountsSql), counts) << c.name;
  }
  // Reads need no operator.
  EXPECT_TRUE(service_->List(ctx_, "", true).has_value());
  EXPECT_TRUE(service_->Get(ctx_, 1).has_value());
  EXPECT_TRUE(service_->Audit(ctx_, 1).has_value());
  EXPECT_TRUE(service_->ListDepartments(ctx_, true).has_value());
  EXPECT_TRUE(service_->GetOrganizationSettings(ctx_).has_value());
}

TEST_F(EmployeeServiceTest, ServiceWithoutProviderWritesAsSystem) {
  // Without a provider the service writes as the system actor. The audit row carries "sustav" with
  // a NULL actor_id, unlike the id 0 view of AuditShowsLabelsActorsAndTrimmedReason.
  EmployeeService system(*store_);
  ASSERT_TRUE(system.SaveDepartment(ctx_, LookupInput{0, "D1", "Prodaja", true}).has_value());
  EXPECT_EQ(Query("SELECT actor, COALESCE(actor_id, 'NULL') FROM audit_log"), "sustav|NULL");
}

TEST_F(EmployeeServiceTest, InputRecordsDecodeFromInterfaceJSON) {
  // Every key of the interface JSON is given, with a distinct value for each amount. Joining the
  // twelve amount fields in order must therefore give "123456789101112", which a swapped key would
  // change.
  const auto in = DecodeJSONText<CreateEmployeeInput>(
      R"({"employee":{"id":0,"code":"E-1","firstName":"Ana","lastName":"Horvat","departmentId":2,"branchId":3,)"
      R"("payrollType":"SAT"},"settings":{"validFrom":"2024-01-01","payrollType":"FIX","regularRate":"1",)"
      R"("sickRate":"2","vacationRate":"3","holidayRate":"4","workFromHomeRate":"5","waitingRate":"6",)"
      R"("fixedAmount":"7","transport":"8","transportMode":"PER_DAY","mobileAllowance":"9","sundayBonus":"10",)"
      R"("overtimeBonus":"11","nightBonus":"12"}})");
  ASSERT_TRUE(in.has_value()) << in.error().Text();
  EXPECT_EQ(in->employee.department_id, 2);
  EXPECT_EQ(in->employee.branch_id, 3);
  EXPECT_EQ(in->employee.last_name, "Horvat");
  const PaySettingsInput& s = in->settings;
  EXPECT_EQ(s.regular_rate + s.sick_rate + s.vacation_rate + s.holiday_rate + s.work_from_home_rate + s.waiting_rate +
                s.fixed_amount + s.transport + s.mobile_allowance + s.sunday_bonus + s.overtime_bonus + s.night_bonus,
            "123456789101112");
  EXPECT_EQ(s.transport_mode, "PER_DAY");

  const auto lookup = DecodeJSONText<LookupInput>(R"({"id":4,"code":"D1","name":"Prodaja","active":true})");
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ(lookup->id, 4);
  EXPECT_TRUE(lookup->active);
  const auto org = DecodeJSONText<OrganizationSettingsInput>(
      R"({"employerName":"F","employerAddress":"A","employerTaxId":"T","operatorName":"O"})");
  ASSERT_TRUE(org.has_value());
  EXPECT_EQ(org->employer_name + org->employer_address + org->employer_tax_id + org->operator_name, "FATO");

  // A quoted number where an integer is expected is refused with kErrInvalidJSON; it is not
  // converted.
  const auto wrong = DecodeJSONText<EmployeeInput>(R"({"id":"7"})");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(Is(wrong.error(), kErrInvalidJSON));
}

}  // namespace
}  // namespace kelmira
