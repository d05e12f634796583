/*
 * Tests the loan store on the payroll fixture with two employees. The first test follows balances
 * in the register and in each month's view, along with disbursement totals. The second checks that
 * sums beyond 64 bits fail with the money error. The third checks creation: the open month's entry
 * is reset, locked months and invalid data are refused, and the audit row is written. The helpers
 * create loans as actor "Ana", format a month's loans as text, and save a completed entry with
 * repayments for employee 1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira::sqlite {
namespace {

using test_support::CompletedEntry;
using test_support::Discard;

// Builds a loan with a zero installment by default and the fixed note "napomena", which the
// register and insert checks expect.
EmployeeLoan Loan(std::int64_t employee_id, std::string_view type, std::string_view issued_on, std::int64_t principal,
                  std::int64_t installment = 0) {
  EmployeeLoan loan;
  loan.employee_id = employee_id;
  loan.type = LoanType(type);
  loan.issued_on = std::string(issued_on);
  loan.principal = Money(principal);
  loan.planned_installment = Money(installment);
  loan.note = "napomena";
  return loan;
}

// Adds employees 1 and 2 before each test, so that loans of another employee can be checked to
// stay separate.
class LoanStoreTest : public test_support::PayrollStoreFixture {
 protected:
  void SetUp() override {
    PayrollStoreFixture::SetUp();
    AddEmployee(1, "E1", "Ivo", "Ivić");
    AddEmployee(2, "E2", "Ana", "Anić");
  }

  // On failure it records a non-fatal failure and returns 0, so the test goes on.
  std::int64_t Create(const EmployeeLoan& loan) {
    Result<std::int64_t> id = store_->CreateEmployeeLoan(ctx_, loan, "Ana");
    EXPECT_TRUE(id.has_value()) << id.error().Text();
    return id.value_or(0);
  }

  // "id repaid/remaining current before" per loan of the month.
  std::string MonthLoans(std::int64_t period_id, std::int64_t employee_id) {
    // Each loan becomes "id repaid/remaining current before", and loans are joined with commas in
    // the store's issue-date order.
    Result<std::vector<PayrollLoan>> list = store_->ListPayrollLoans(ctx_, period_id, employee_id);
    EXPECT_TRUE(list.has_value()) << list.error().Text();
    std::string out;
    for (const PayrollLoan& l : list.value_or(std::vector<PayrollLoan>{})) {
      out += (out.empty() ? "" : ",") + std::to_string(l.loan.id) + " " + std::to_string(l.loan.repaid.Value()) + "/" +
             std::to_string(l.loan.remaining.Value()) + " " + std::to_string(l.current_repayment.Value()) + " " +
             std::to_string(l.remaining_before.Value());
    }
    return out;
  }

  // Always saves for employee 1. ASSERT_TRUE only leaves this helper, not the calling test.
  void Repay(std::int64_t period_id, std::vector<LoanRepayment> repayments) {
    Result<std::int64_t> id =
        store_->SavePayrollEntryWithLoanRepayments(ctx_, CompletedEntry(period_id, 1), repayments, "Ana");
    ASSERT_TRUE(id.has_value()) << id.error().Text();
  }
};

// Creates four months of periods and four loans, then checks the register view and each month's
// view.
TEST_F(LoanStoreTest, BalancesAcrossMonths) {
  const std::int64_t february = AddPeriod(2026, 2);
  const std::int64_t march = AddPeriod(2026, 3);
  const std::int64_t april = AddPeriod(2026, 4);
  const std::int64_t may = AddPeriod(2026, 5);
  // The opening balance is issued in January, before any period, and still shows in every month
  // from February on.
  const std::int64_t big = Create(Loan(1, kLoanTypeOpeningBalance, "2026-01-10", 100000, 10000));
  const std::int64_t small = Create(Loan(1, kLoanTypeDisbursement, "2026-02-20", 20000));
  const std::int64_t later = Create(Loan(1, kLoanTypeDisbursement, "2026-05-01", 5000));
  // Employee 2's loan must not appear in employee 1's lists; it feeds only the "other employee"
  // total.
  Create(Loan(2, kLoanTypeDisbursement, "2026-02-01", 7000));

  // After both months, big has repaid 10000 + 10000 = 20000 and small has repaid 5000 + 15000 =
  // 20000, its whole principal.
  Repay(february, {{big, Money(10000)}, {small, Money(5000)}});
  Repay(march, {{big, Money(10000)}, {small, Money(15000)}});

  Result<std::vector<EmployeeLoan>> loans = store_->ListEmployeeLoans(ctx_, 1);
  ASSERT_TRUE(loans.has_value()) << loans.error().Text();
  ASSERT_EQ(loans->size(), 3u);
  // The register puts the newest issue date first: the May loan, then February, then January.
  EXPECT_EQ((*loans)[0].id, later);
  EXPECT_EQ((*loans)[1].id, small);
  EXPECT_EQ((*loans)[1].remaining, Money(0));
  EXPECT_EQ((*loans)[2].id, big);
  EXPECT_EQ((*loans)[2].repaid, Money(20000));
  EXPECT_EQ((*loans)[2].remaining, Money(80000));
  EXPECT_EQ((*loans)[2].type, kLoanTypeOpeningBalance);
  EXPECT_EQ((*loans)[2].planned_installment, Money(10000));
  EXPECT_EQ((*loans)[2].note, "napomena");

  const std::string b = std::to_string(big);
  const std::string s = std::to_string(small);
  // February: both loans with their February repayment; March: the small
  // loan is paid off in March and still shows; April: it is gone; the May
  // loan appears from May on.
  EXPECT_EQ(MonthLoans(february, 1), b + " 20000/80000 10000 90000," + s + " 20000/0 5000 5000");
  EXPECT_EQ(MonthLoans(march, 1), b + " 20000/80000 10000 90000," + s + " 20000/0 15000 15000");
  // April has no repayment, so the paid-off small loan is dropped and big shows 80000 both before
  // and after.
  EXPECT_EQ(MonthLoans(april, 1), b + " 20000/80000 0 80000");
  // The May loan appears from May on, because a loan is listed once it was issued on or before the
  // month's last day.
  EXPECT_EQ(MonthLoans(may, 1), b + " 20000/80000 0 80000," + std::to_string(later) + " 0/5000 0 5000");

  struct Case {
    const char* name;
    std::int64_t period;
    std::int64_t employee;
    std::int64_t total;
  };
  // February for employee 1 counts only small's 20000, since big is an opening balance and later
  // is in May. March has no disbursement. May checks the first-day bound. Employee 2 gets 7000.
  // Period 42 gives 0.
  const Case kCases[] = {
      {"opening balance and other months ignored", february, 1, 20000},
      {"no loan in the month", march, 1, 0},
      {"issued on the first day", may, 1, 5000},
      {"other employee", february, 2, 7000},
      {"unknown period", 42, 1, 0},
  };
  for (const Case& c : kCases) {
    Result<Money> total = store_->LoanDisbursementTotal(ctx_, c.period, c.employee);
    ASSERT_TRUE(total.has_value()) << c.name << ": " << total.error().Text();
    EXPECT_EQ(total->Value(), c.total) << c.name;
  }
  // Unlike the disbursement total, the month view refuses an unknown period.
  Result<std::vector<PayrollLoan>> missing = store_->ListPayrollLoans(ctx_, 42, 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "obračunski period nije pronađen");
}

// Sums of loan amounts beyond the 64-bit range are refused with the money
// error: two payouts of 50·10¹⁵ KM in one month, and two repayments of such
// a principal, which only a database changed outside the program can hold.
TEST_F(LoanStoreTest, SumsBeyondTheMoneyRangeAreRefused) {
  // Two of these make 10¹⁹, which is beyond the int64 maximum of about 9.22·10¹⁸.
  constexpr std::int64_t kLarge = 5'000'000'000'000'000'000;
  const std::int64_t march = AddPeriod(2026, 3);
  // Both payouts fall in March for employee 2, so adding them overflows.
  Create(Loan(2, kLoanTypeDisbursement, "2026-03-02", kLarge));
  Create(Loan(2, kLoanTypeDisbursement, "2026-03-03", kLarge));
  const std::int64_t debt = Create(Loan(1, kLoanTypeOpeningBalance, "2026-01-01", kLarge));
  for (int month : {4, 5}) {
    // Repayments are inserted directly with SQL, past the save check that limits repayments to the
    // principal. Each one goes through a completed entry of its own month.
    const std::int64_t entry = Save(CompletedEntry(AddPeriod(2026, month), 1));
    Exec("INSERT INTO loan_repayments (loan_id, payroll_entry_id, amount_money) VALUES (" + std::to_string(debt) +
         ", " + std::to_string(entry) + ", " + std::to_string(kLarge) + ")");
  }

  struct Case {
    const char* name;
    Status status;
  };
  // Discard keeps only each call's status. Each of the four paths must fail with the money error
  // because of the stored overflowing sums.
  const Case kCases[] = {
      {"two payouts in one month", Discard(store_->LoanDisbursementTotal(ctx_, march, 2))},
      {"repaid in the register", Discard(store_->ListEmployeeLoans(ctx_, 1))},
      {"repaid as the month shows it", Discard(store_->ListPayrollLoans(ctx_, march, 1))},
      {"debt left for one more repayment",
       Discard(store_->SavePayrollEntryWithLoanRepayments(ctx_, CompletedEntry(march, 1), {{debt, Money(1)}}, "Ana"))},
  };
  for (const Case& c : kCases) {
    ASSERT_FALSE(c.status.has_value()) << c.name;
    EXPECT_TRUE(Is(c.status.error(), kErrMoneyOutOfRange)) << c.name << ": " << c.status.error().Text();
  }
}

// Completes March and April entries for both employees and locks April, then creates loans and
// compares every entry's status.
TEST_F(LoanStoreTest, CreationResetsTheOpenMonthAndRefusesLockedOnes) {
  const std::int64_t march = AddPeriod(2026, 3);
  const std::int64_t april = AddPeriod(2026, 4);
  Save(CompletedEntry(march, 1));
  Save(CompletedEntry(march, 2));
  Save(CompletedEntry(april, 1));
  Save(CompletedEntry(april, 2));
  Lock(april);
  // Each row is period|employee|status|finalized flag, ordered by period and employee.
  auto statuses = [&] {
    return Query(
        "SELECT period_id, employee_id, entry_status, finalized_at IS NOT NULL FROM payroll_entries "
        "ORDER BY period_id, employee_id");
  };

  // An opening balance leaves both March entries COMPLETED.
  Create(Loan(1, kLoanTypeOpeningBalance, "2026-03-05", 1000));
  EXPECT_EQ(statuses(), "1|1|COMPLETED|0\n1|2|COMPLETED|0\n2|1|COMPLETED|1\n2|2|COMPLETED|1");
  // An empty type is stored as DISBURSEMENT and sets only employee 1's March entry back to DRAFT,
  // clearing its finalized time.
  const std::int64_t id = Create(Loan(1, "", "2026-03-31", 2500, 500));
  EXPECT_EQ(statuses(), "1|1|DRAFT|0\n1|2|COMPLETED|0\n2|1|COMPLETED|1\n2|2|COMPLETED|1");
  EXPECT_EQ(Query("SELECT loan_type, note FROM employee_loans WHERE id = " + std::to_string(id)),
            "DISBURSEMENT|napomena");
  // The audit row carries actor "Ana", no before-image, and the fields without the note.
  EXPECT_EQ(Query("SELECT actor, entity_type, entity_id, COALESCE(before_json, 'NULL'), after_json FROM audit_log "
                  "WHERE action = 'EMPLOYEE_LOAN_CREATED' AND entity_id = " +
                  std::to_string(id)),
            "Ana|employee_loan|" + std::to_string(id) +
                "|NULL|{\"employeeId\":1,\"issuedOn\":\"2026-03-31\",\"plannedInstallment\":500,\"principal\":2500,"
                "\"type\":\"DISBURSEMENT\"}");

  // This snapshot of the loan count, the statuses and the audit count must be unchanged after
  // every refused case.
  const std::string before =
      Query("SELECT COUNT(*) FROM employee_loans") + statuses() + Query("SELECT COUNT(*) FROM audit_log");
  struct Case {
    const char* name;
    EmployeeLoan loan;
    const char* error;
  };
  // Each case gives the error text it expects. April 30 and April 1 fall inside the locked month.
  // February 30 fails date validation. Employee 42 is unknown in an open month.
  const Case kCases[] = {
      {"disbursement in a locked month", Loan(1, kLoanTypeDisbursement, "2026-04-30", 1000),
       "obračunski mjesec je zaključan"},
      {"opening balance in a locked month", Loan(2, kLoanTypeOpeningBalance, "2026-04-01", 1000),
       "obračunski mjesec je zaključan"},
      {"unknown type", Loan(1, "LOAN", "2026-03-01", 1000), "podaci kredita nisu ispravni"},
      {"lower-case type", Loan(1, "disbursement", "2026-03-01", 1000), "podaci kredita nisu ispravni"},
      {"impossible date", Loan(1, kLoanTypeDisbursement, "2026-02-30", 1000), "podaci kredita nisu ispravni"},
      {"zero principal", Loan(1, kLoanTypeDisbursement, "2026-03-01", 0), "podaci kredita nisu ispravni"},
      {"negative instalment", Loan(1, kLoanTypeDisbursement, "2026-03-01", 1000, -1), "podaci kredita nisu ispravni"},
      {"unknown employee", Loan(42, kLoanTypeDisbursement, "2026-03-01", 1000), "djelatnik nije pronađen"},
  };
  for (const Case& c : kCases) {
    Result<std::int64_t> refused = store_->CreateEmployeeLoan(ctx_, c.loan, "Ana");
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().Text(), c.error) << c.name;
  }
  // A refused creation leaves no loan, no status change and no audit row.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM employee_loans") + statuses() + Query("SELECT COUNT(*) FROM audit_log"),
            before);
}

}  // namespace
}  // namespace kelmira::sqlite
