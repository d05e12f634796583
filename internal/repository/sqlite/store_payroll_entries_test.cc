/*
 * Tests the SQLite store's payroll-entry operations against the fixture database. Covered are
 * including and excluding employees from a month, saving entries with identity snapshots and audit
 * rows, reading an entry context with the month's pay settings, the one-pass list of contexts, and
 * loan repayments saved with an entry. PayrollEntryStoreTest seeds three employees and a March
 * 2026 period, and LoanRepaymentSaveTest adds a February period, three loans and a February
 * repayment. Results are read back through store calls and through raw SQL via Query, whose rows
 * come back as "|"-joined, newline-separated strings compared whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/domain/json.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira::sqlite {
namespace {

using test_support::CompletedEntry;
using test_support::Discard;

// Each test starts from three employees and an open March period. As the month list shows,
// employee 3 has no department and no pay settings, so it appears with "-" and its context fails.
class PayrollEntryStoreTest : public test_support::PayrollStoreFixture {
 protected:
  void SetUp() override {
    PayrollStoreFixture::SetUp();
    // The expected month list puts both Anić rows before Ivić, including the lowercase "e2", so
    // the list is not ordered by code.
    AddEmployee(1, "E1", "Ivo", "Ivić");
    AddEmployee(2, "e2", "ana", "Anić", kPayrollTypeFIX, 2);
    AddEmployee(3, "E3", "Ana", "Anić", kPayrollTypeSAT, 0, false);
    march_ = AddPeriod(2026, 3);
  }

  // "code name type entry status total settings" per row of the month list.
  std::string Month(std::int64_t period_id) {
    // A failed list is recorded as a test failure and then treated as empty, so the comparison
    // that follows fails with a readable diff instead of crashing.
    Result<std::vector<PayrollEmployeeSummary>> list = store_->ListPayrollEmployees(ctx_, period_id);
    EXPECT_TRUE(list.has_value()) << list.error().Text();
    std::string out;
    for (const PayrollEmployeeSummary& s : list.value_or(std::vector<PayrollEmployeeSummary>{})) {
      // An employee without an entry has entry id 0 and an empty status, which produces the double
      // spaces in the expected strings. Employee 3's empty department adds another.
      out += (out.empty() ? "" : "\n") + s.code + " " + s.full_name + " " + s.department_name + " " +
             s.payroll_type.Text() + " " + std::to_string(s.entry_id) + " " + s.entry_status + " " +
             std::to_string(s.total_payment.Value()) + (s.has_settings ? " S" : " -");
    }
    return out;
  }

  std::string AuditRows() {
    // A NULL before_json is printed as 'NULL' so a missing value is visible in the joined row.
    // Only include and exclude actions are selected.
    return Query(
        "SELECT action, entity_type, entity_id, COALESCE(before_json, 'NULL'), after_json FROM audit_log "
        "WHERE action LIKE 'PAYROLL_EMPLOYEE_%' ORDER BY id");
  }

  std::int64_t march_ = 0;
};

TEST_F(PayrollEntryStoreTest, ExclusionKeepsTheEntryAndRepeatsAreSilent) {
  // E1 gets a COMPLETED entry. E2 and E3 stay without entries.
  const std::int64_t entry = Save(CompletedEntry(march_, 1));
  EXPECT_EQ(Month(march_),
            "e2 ana Anić Nabava FIX 0  0 S\n"
            "E3 Ana Anić  SAT 0  0 -\n"
            "E1 Ivo Ivić Prodaja SAT " +
                std::to_string(entry) + " COMPLETED 100000 S");

  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 1, false, "Ana").has_value());
  // Repeating an exclusion succeeds and writes no second audit row. The audit check below finds
  // exactly one EXCLUDED row.
  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 1, false, "Ana").has_value());
  // Including an employee who is already included also succeeds silently.
  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 2, true, "Ana").has_value());
  // Exclusion hides E1 from the month list but keeps its entry. The candidate list still shows it
  // with its status, and the table still holds one row.
  EXPECT_EQ(Month(march_), "e2 ana Anić Nabava FIX 0  0 S\nE3 Ana Anić  SAT 0  0 -");
  Result<std::vector<PayrollEmployeeCandidate>> candidates = store_->ListPayrollEmployeeCandidates(ctx_, march_);
  ASSERT_TRUE(candidates.has_value());
  ASSERT_EQ(candidates->size(), 1u);
  EXPECT_EQ((*candidates)[0].code, "E1");
  EXPECT_EQ((*candidates)[0].entry_status, "COMPLETED");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM payroll_entries"), "1");

  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 1, true, "Ana").has_value());
  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 1, true, "Ana").has_value());
  // After re-inclusion the same entry id comes back, so exclusion never deleted or recreated the
  // entry.
  EXPECT_EQ(Month(march_),
            "e2 ana Anić Nabava FIX 0  0 S\n"
            "E3 Ana Anić  SAT 0  0 -\n"
            "E1 Ivo Ivić Prodaja SAT " +
                std::to_string(entry) + " COMPLETED 100000 S");
  // Only the two real state changes are audited. They are recorded against the payroll_period
  // entity with the period id, and the included flag appears before and after.
  EXPECT_EQ(AuditRows(),
            "PAYROLL_EMPLOYEE_EXCLUDED|payroll_period|1|{\"employeeCode\":\"E1\",\"employeeId\":1,\"included\":true}|"
            "{\"employeeCode\":\"E1\",\"employeeId\":1,\"included\":false}\n"
            "PAYROLL_EMPLOYEE_INCLUDED|payroll_period|1|{\"employeeCode\":\"E1\",\"employeeId\":1,\"included\":false}|"
            "{\"employeeCode\":\"E1\",\"employeeId\":1,\"included\":true}");

  // Employee 2 was included while active. After deactivation, both excluding and including it fail
  // with the same error.
  Exec("UPDATE employees SET active = 0 WHERE id = 2;");
  struct Case {
    const char* name;
    Status status;
    const char* error;
  };
  // Every call runs while the array is built, in this order, before any check.
  const Case kCases[] = {
      {"inactive excluded", store_->SetPayrollEmployeeIncluded(ctx_, march_, 2, false, "Ana"),
       "samo aktivan djelatnik može biti dodan u obračunski mjesec"},
      {"inactive included", store_->SetPayrollEmployeeIncluded(ctx_, march_, 2, true, "Ana"),
       "samo aktivan djelatnik može biti dodan u obračunski mjesec"},
      {"unknown employee", store_->SetPayrollEmployeeIncluded(ctx_, march_, 42, true, "Ana"),
       "djelatnik nije pronađen"},
      {"unknown period", store_->SetPayrollEmployeeIncluded(ctx_, 42, 1, true, "Ana"),
       "obračunski period nije pronađen"},
      {"context of an inactive employee", Discard(store_->GetPayrollEntryContext(ctx_, march_, 2)),
       "djelatnik nije uključen u odabrani obračunski mjesec"},
      {"context without settings", Discard(store_->GetPayrollEntryContext(ctx_, march_, 3)),
       "postavke plaće za obračunski mjesec nisu pronađene"},
      {"context of an unknown employee", Discard(store_->GetPayrollEntryContext(ctx_, march_, 42)),
       "djelatnik nije uključen u odabrani obračunski mjesec"},
      {"save for an unknown employee", Discard(store_->SavePayrollEntry(ctx_, CompletedEntry(march_, 42), "Ana")),
       "djelatnik nije pronađen"},
      {"save for an unknown period", Discard(store_->SavePayrollEntry(ctx_, CompletedEntry(42, 1), "Ana")),
       "obračunski period nije pronađen"},
  };
  for (const Case& c : kCases) {
    // A case that succeeds stops the test, so its error is never read from an empty status.
    ASSERT_FALSE(c.status.has_value()) << c.name;
    EXPECT_EQ(c.status.error().Text(), c.error) << c.name;
  }
  // The failed calls above added no audit rows.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'PAYROLL_EMPLOYEE_%'"), "2");
}

TEST_F(PayrollEntryStoreTest, SaveTakesIdentitySnapshotsAndAuditsBeforeAndAfter) {
  PayrollEntry entry = CompletedEntry(march_, 1);
  // The snapshot fields set here are ignored on save. The stored snapshots come from the employee
  // row, as the query below shows.
  entry.employee_code_snapshot = "KRIVO";
  entry.employee_name_snapshot = "Krivo Ime";
  entry.department_id_snapshot = 2;
  entry.department_name_snapshot = "Nabava";
  entry.transport_days = 20;
  entry.note = "prvi unos";
  const std::int64_t id = Save(entry);
  ASSERT_GT(id, 0);
  // Kept to prove that the second save updates the row in place and leaves created_at untouched.
  const std::string created_at = Query("SELECT created_at FROM payroll_entries");

  // The employee moves and is renamed; a second save follows, and a lock
  // stamp written meanwhile is cleared by it.
  Exec(
      "UPDATE employees SET legacy_code = 'E1-N', first_name = ' Ivan', department_id = NULL WHERE id = 1;"
      "UPDATE payroll_entries SET finalized_at = '2026-04-01T00:00:00.000Z';");
  entry.status = PayrollEntryStatus(kEntryStatusDraft);
  entry.transport_days.reset();
  // The second save returns the same id, so it updates the existing entry rather than inserting
  // one.
  ASSERT_EQ(Save(entry), id);

  // The name is rebuilt from the new first name with its leading space trimmed. The department
  // snapshot becomes NULL with an empty name. finalized_at is cleared, and the note carried in the
  // entry is kept.
  EXPECT_EQ(Query("SELECT employee_code_snapshot, employee_name_snapshot, COALESCE(department_id_snapshot, 'NULL'), "
                  "department_name_snapshot, entry_status, COALESCE(transport_days, 'NULL'), "
                  "COALESCE(finalized_at, 'NULL'), note FROM payroll_entries"),
            "E1-N|Ivan Ivić|NULL||DRAFT|NULL|NULL|prvi unos");
  EXPECT_EQ(Query("SELECT created_at FROM payroll_entries"), created_at);

  Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, march_, 1);
  ASSERT_TRUE(context.has_value()) << context.error().Text();
  ASSERT_TRUE(context->entry.has_value());
  EXPECT_EQ(context->entry->id, id);
  EXPECT_EQ(context->entry->employee_name_snapshot, "Ivan Ivić");
  // 160 hours is 9600 minutes, the regularMinutes value in the audited JSON.
  EXPECT_EQ(context->entry->regular_minutes, WorkMinutes(160 * 60));
  EXPECT_EQ(context->settings.valid_from, "2020-01-01");
  EXPECT_EQ(context->employee.code, "E1-N");

  const std::string audit = Query(
      "SELECT action, entity_type, entity_id, COALESCE(before_json, 'NULL') = 'NULL', after_json FROM audit_log "
      "WHERE entity_type = 'payroll_entry' ORDER BY id");
  // Keys are in alphabetical order. Identity snapshots and the note do not appear in the audit
  // JSON.
  const std::string after_first =
      "{\"accountPayment\":60000,\"advance\":0,\"allowancesTotal\":0,\"calculationVersion\":\"SAT_VALIDATED_V2\","
      "\"cashPayment\":40000,\"creditRepayment\":0,\"deductionsTotal\":0,\"destimulation\":0,\"drinks\":0,"
      "\"employeeId\":1,\"fixedAmount\":0,\"fixedAmountSnapshot\":0,\"holidayAmount\":0,\"holidayMinutes\":0,"
      "\"holidayRateSnapshot\":0,\"hoursTotal\":100000,\"loanDisbursement\":0,\"mobileAllowanceSnapshot\":0,"
      "\"mobileBill\":0,\"mobileDeduction\":0,\"nightAmount\":0,\"nightBonusSnapshotBp\":0,\"nightMinutes\":0,"
      "\"otherAllowance\":0,\"otherDeduction\":0,\"overtimeAmount\":0,\"overtimeBonusSnapshotBp\":0,"
      "\"overtimeMinutes\":0,\"payrollType\":\"SAT\",\"periodId\":1,\"regularAmount\":100000,\"regularMinutes\":9600,"
      "\"regularRateSnapshot\":625,\"sickAmount\":0,\"sickMinutes\":0,\"sickRateSnapshot\":0,\"status\":\"COMPLETED\","
      "\"stimulation\":0,\"sundayAmount\":0,\"sundayBonusSnapshotBp\":0,\"sundayMinutes\":0,\"totalPayment\":100000,"
      "\"transportAmount\":0,\"transportDays\":20,\"transportModeSnapshot\":\"FIXED\",\"transportSnapshot\":0,"
      "\"vacationAmount\":0,\"vacationMinutes\":0,\"vacationRateSnapshot\":0,\"waitingAmount\":0,"
      "\"waitingMinutes\":0,\"waitingRateSnapshot\":0,\"workFromHomeAmount\":0,\"workFromHomeMinutes\":0,"
      "\"workFromHomeRateSnapshot\":0}";
  std::string after_second = after_first;
  // The length 11 covers "\"COMPLETED\"" with its quotes. The length 18 on the next line covers
  // "\"transportDays\":20".
  after_second.replace(after_second.find("\"COMPLETED\""), 11, "\"DRAFT\"");
  after_second.replace(after_second.find("\"transportDays\":20"), 18, "\"transportDays\":null");
  EXPECT_EQ(audit, "PAYROLL_ENTRY_CREATED|payroll_entry|" + std::to_string(id) + "|1|" + after_first +
                       "\nPAYROLL_ENTRY_UPDATED|payroll_entry|" + std::to_string(id) + "|0|" + after_second);
  // The update's before image is exactly the first save's after image.
  EXPECT_EQ(Query("SELECT before_json FROM audit_log WHERE action = 'PAYROLL_ENTRY_UPDATED'"), after_first);
}

TEST_F(PayrollEntryStoreTest, LockedMonthShowsFrozenSnapshots) {
  AddEmployee(4, "E4", "Zora", "Zorić");
  const std::int64_t e1 = Save(CompletedEntry(march_, 1));
  Save(CompletedEntry(march_, 2, kPayrollTypeFIX));
  const std::int64_t e4 = Save(CompletedEntry(march_, 4));
  // Employee 3 has no entry, and employee 2's entry is left behind by exclusion when the month is
  // locked.
  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 3, false, "Ana").has_value());
  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 2, false, "Ana").has_value());
  Lock(march_);

  // These changes happen after the lock, so the locked month must not reflect the new name,
  // department, active flag or rate.
  Exec(
      "UPDATE employees SET first_name = 'Promijenjeno', department_id = 2, active = 0 WHERE id = 1;"
      "UPDATE employee_pay_settings SET regular_rate_money = 999 WHERE employee_id = 1;");
  // Only finalized entries, from their snapshots, by name; the excluded
  // employee's entry is not finalized and does not appear.
  EXPECT_EQ(Month(march_), "E1 Ivo Ivić Prodaja SAT " + std::to_string(e1) + " COMPLETED 100000 S\n" +
                               "E4 Zora Zorić Prodaja SAT " + std::to_string(e4) + " COMPLETED 100000 S");

  Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, march_, 1);
  ASSERT_TRUE(context.has_value()) << context.error().Text();
  // In a locked month the employee comes from the entry snapshot. The full name goes into
  // first_name, last_name is empty, and active is true despite active = 0.
  EXPECT_EQ(context->employee.first_name, "Ivo Ivić");
  EXPECT_EQ(context->employee.last_name, "");
  EXPECT_EQ(context->employee.department_name, "Prodaja");
  EXPECT_TRUE(context->employee.active);
  // The rate 625 is the entry's regularRateSnapshot, not the 999 now in the settings table. Id 0
  // and an empty valid_from show that no settings row was read.
  EXPECT_EQ(context->settings.regular_rate, Money(625));
  EXPECT_EQ(context->settings.id, 0);
  EXPECT_EQ(context->settings.valid_from, "");
  EXPECT_TRUE(context->entry.has_value());
}

TEST_F(PayrollEntryStoreTest, ContextTakesTheSettingsOfTheMonth) {
  // E1's settings change on 1 March: February and a locked January without
  // an entry read the older row, March the newer one.
  Exec(
      "UPDATE employee_pay_settings SET valid_to = '2026-02-28', regular_rate_money = 500 WHERE employee_id = 1;"
      "INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type, regular_rate_money) "
      "VALUES (1, '2026-03-01', 'FIX', 700);");
  const std::int64_t february = AddPeriod(2026, 2);
  // January is inserted directly as LOCKED with id 9. With no entry to take snapshots from, its
  // context falls back to the settings valid in January.
  Exec(
      "INSERT INTO payroll_periods (id, year, month, status, locked_at, locked_by) "
      "VALUES (9, 2026, 1, 'LOCKED', '2026-02-01T00:00:00.000Z', 'Ana');");
  struct Case {
    const char* name;
    std::int64_t period;
    std::int64_t rate;
    const char* type;
  };
  // March reads the row valid from 1 March (700, FIX). February and January read the closed row
  // (500, SAT).
  const Case kCases[] = {
      {"open month after the change", march_, 700, "FIX"},
      {"open month before the change", february, 500, "SAT"},
      {"locked month without an entry", 9, 500, "SAT"},
  };
  for (const Case& c : kCases) {
    Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, c.period, 1);
    ASSERT_TRUE(context.has_value()) << c.name << ": " << context.error().Text();
    EXPECT_EQ(context->settings.regular_rate, Money(c.rate)) << c.name;
    EXPECT_EQ(context->settings.payroll_type, c.type) << c.name;
    EXPECT_EQ(context->period.id, c.period) << c.name;
    EXPECT_EQ(context->employee.department_name, "Prodaja") << c.name;
    EXPECT_FALSE(context->entry.has_value()) << c.name;
  }
}

// The one-pass read gives, in the list's order, exactly what the entry form's
// read gives employee by employee: open month (an entry, no entry, no
// settings, an exclusion) and locked month.
TEST_F(PayrollEntryStoreTest, MonthContextsMatchTheContextsOneByOne) {
  AddEmployee(4, "E4", "Zora", "Zec");
  AddEmployee(5, "E5", "Bruno", "Babić", kPayrollTypeSEZ);
  Save(CompletedEntry(march_, 1));
  Save(CompletedEntry(march_, 2, kPayrollTypeFIX));
  ASSERT_TRUE(store_->SetPayrollEmployeeIncluded(ctx_, march_, 4, false, "Ana").has_value());
  auto one_by_one = [&](std::int64_t period_id) {
    std::string out;
    const std::vector<PayrollEmployeeSummary> rows = store_->ListPayrollEmployees(ctx_, period_id).value();
    for (const PayrollEmployeeSummary& row : rows) {
      // Employees without settings are skipped, because their context read fails, as employee 3
      // does.
      if (!row.has_settings) continue;
      Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, period_id, row.employee_id);
      EXPECT_TRUE(context.has_value()) << context.error().Text();
      // Both reads are compared through the same JSON serialization, so any differing field shows
      // up in the string.
      if (context.has_value()) out += ToJSON(*context).dump() + "\n";
    }
    return out;
  };
  auto in_one_pass = [&](std::int64_t period_id) {
    std::string out;
    Result<std::vector<PayrollEntryContext>> contexts = store_->ListPayrollEntryContexts(ctx_, period_id);
    EXPECT_TRUE(contexts.has_value()) << contexts.error().Text();
    for (const PayrollEntryContext& context : contexts.value_or(std::vector<PayrollEntryContext>{})) {
      out += ToJSON(context).dump() + "\n";
    }
    return out;
  };

  const std::string open = one_by_one(march_);
  // Open March gives three contexts: E1 and E2 with entries and E5 without one. E3 has no settings
  // and E4 is excluded.
  EXPECT_EQ(std::count(open.begin(), open.end(), '\n'), 3) << open;
  EXPECT_EQ(in_one_pass(march_), open);

  Save(CompletedEntry(march_, 5, kPayrollTypeSEZ));
  // After the lock, the contexts are the finalized entries of E1, E2 and E5. E3's deactivation
  // must not change the result.
  Exec("UPDATE employees SET active = 0 WHERE id = 3");
  Lock(march_);
  const std::string locked = one_by_one(march_);
  EXPECT_EQ(std::count(locked.begin(), locked.end(), '\n'), 3) << locked;
  EXPECT_EQ(in_one_pass(march_), locked);

  const auto missing = store_->ListPayrollEntryContexts(ctx_, 999);
  ASSERT_FALSE(missing.has_value());
  // An unknown period is reported as an error, not as an empty list.
  EXPECT_TRUE(Is(missing.error(), kErrPayrollPeriodNotFound));
}

class LoanRepaymentSaveTest : public PayrollEntryStoreTest {
 protected:
  void SetUp() override {
    PayrollEntryStoreTest::SetUp();
    // Loans 1 and 3 belong to E1 and loan 2 to E2. February repays 30000 of loan 1's 100000,
    // leaving 70000 for other months.
    february_ = AddPeriod(2026, 2);
    // Loan 1: 1.000,00 KM of E1, 300,00 KM repaid in February. Loan 2 of E2.
    Exec(
        "INSERT INTO employee_loans (id, employee_id, issued_on, principal_money) VALUES "
        "(1, 1, '2026-01-15', 100000), (2, 2, '2026-01-15', 50000), (3, 1, '2026-01-20', 20000);");
    const std::int64_t feb_entry =
        store_->SavePayrollEntryWithLoanRepayments(ctx_, CompletedEntry(february_, 1), {{1, Money(30000)}}, "Ana")
            .value_or(0);
    ASSERT_GT(feb_entry, 0);
  }

  std::string Repayments() {
    // Each row is loan id, the period of the paying entry, and the amount.
    return Query(
        "SELECT r.loan_id, pe.period_id, r.amount_money FROM loan_repayments r "
        "JOIN payroll_entries pe ON pe.id = r.payroll_entry_id ORDER BY r.id");
  }

  std::int64_t february_ = 0;
};

TEST_F(LoanRepaymentSaveTest, RepaymentChecksAndReplacement) {
  // The March save repays exactly loan 1's remaining 70000 plus 500 of loan 3.
  ASSERT_TRUE(store_
                  ->SavePayrollEntryWithLoanRepayments(ctx_, CompletedEntry(march_, 1),
                                                       {{1, Money(70000)}, {3, Money(500)}}, "Ana")
                  .has_value());
  // Snapshot of entries, repayments and the audit count. Each rejected save below must leave it
  // unchanged.
  const std::string saved =
      Query("SELECT * FROM payroll_entries ORDER BY id") + Repayments() + Query("SELECT COUNT(*) FROM audit_log");

  struct Case {
    const char* name;
    std::vector<LoanRepayment> repayments;
    const char* error;
  };
  const Case kCases[] = {
      {"loan named twice", {{1, Money(100)}, {1, Money(100)}}, "podaci kredita nisu ispravni"},
      {"loan id 0", {{0, Money(100)}}, "podaci kredita nisu ispravni"},
      {"amount 0", {{1, Money(0)}}, "podaci kredita nisu ispravni"},
      {"negative amount", {{1, Money(-5)}}, "podaci kredita nisu ispravni"},
      {"unknown loan", {{9, Money(100)}}, "kredit nije pronađen"},
      {"loan of another employee", {{2, Money(100)}}, "povrat kredita ne može biti veći od preostalog duga"},
      {"one hundredth above the debt left by other months",
       {{1, Money(70001)}},
       "povrat kredita ne može biti veći od preostalog duga"},
      {"a valid repayment before a bad one", {{3, Money(100)}, {1, Money(0)}}, "podaci kredita nisu ispravni"},
  };
  PayrollEntry changed = CompletedEntry(march_, 1);
  // The note proves that rejected saves do not write the entry either.
  changed.note = "ne smije ostati";
  for (const Case& c : kCases) {
    Result<std::int64_t> id = store_->SavePayrollEntryWithLoanRepayments(ctx_, changed, c.repayments, "Ana");
    ASSERT_FALSE(id.has_value()) << c.name;
    EXPECT_EQ(id.error().Text(), c.error) << c.name;
    EXPECT_EQ(
        Query("SELECT * FROM payroll_entries ORDER BY id") + Repayments() + Query("SELECT COUNT(*) FROM audit_log"),
        saved)
        << c.name;
  }

  // Re-saving the exact remaining debt does not count the entry's own
  // previous repayment; a plain save keeps the repayments.
  ASSERT_TRUE(store_->SavePayrollEntryWithLoanRepayments(ctx_, changed, {{1, Money(70000)}}, "Ana").has_value());
  // The list replaces the entry's repayments. Loan 3's earlier 500 is gone, and February's row is
  // untouched.
  EXPECT_EQ(Repayments(), "1|2|30000\n1|1|70000");
  ASSERT_TRUE(store_->SavePayrollEntry(ctx_, changed, "Ana").has_value());
  EXPECT_EQ(Repayments(), "1|2|30000\n1|1|70000");
  // An empty list removes March's repayments, while February's stays.
  ASSERT_TRUE(store_->SavePayrollEntryWithLoanRepayments(ctx_, changed, {}, "Ana").has_value());
  EXPECT_EQ(Repayments(), "1|2|30000");
}

}  // namespace
}  // namespace kelmira::sqlite
