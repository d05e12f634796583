// Loans to employees and carried-over debts with their repaid and remaining
// amounts, as a register and as seen from one payroll month.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/domain/validation.h"
#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/sql_now.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// Amounts are added up in C++ with Money's overflow check, never by SQL SUM,
// whose overflow would reach the user as an English error text.
constexpr char kListEmployeeLoansSql[] =
    "SELECT l.id, l.employee_id, l.loan_type, l.issued_on, l.principal_money, l.planned_installment_money, "
    "l.note, l.created_at FROM employee_loans l WHERE l.employee_id = ? ORDER BY l.issued_on DESC, l.id DESC";

// Loans issued up to the month's last day with the largest repayment
// through an entry of this month.
constexpr char kListPayrollLoansSql[] =
    "SELECT l.id, l.employee_id, l.loan_type, l.issued_on, l.principal_money, l.planned_installment_money, "
    "l.note, l.created_at, COALESCE((SELECT MAX(r.amount_money) FROM loan_repayments r "
    "JOIN payroll_entries pe ON pe.id = r.payroll_entry_id WHERE r.loan_id = l.id AND pe.period_id = p.id), 0) "
    "FROM (SELECT id, " KELMIRA_MONTH_LAST_DAY("year", "month") " AS last_day FROM payroll_periods WHERE id = ?1) p "
    "JOIN employee_loans l ON l.employee_id = ?2 AND l.issued_on <= p.last_day "
    "ORDER BY l.issued_on, l.id";

// Every repayment of the employee's loans, of all months.
constexpr char kEmployeeRepaymentsSql[] =
    "SELECT r.loan_id, r.amount_money FROM loan_repayments r JOIN employee_loans l ON l.id = r.loan_id "
    "WHERE l.employee_id = ? ORDER BY r.loan_id, r.id";

// Principals of DISBURSEMENT loans issued from the first to the last day of the period's month, so
// opening balances and loans of other months are left out. An unknown period id matches no row,
// which makes the caller's sum zero rather than an error.
constexpr char kDisbursementsSql[] =
    "SELECT l.principal_money FROM payroll_periods p "
    "JOIN employee_loans l ON l.employee_id = ?2 AND l.loan_type = 'DISBURSEMENT' "
    "AND l.issued_on >= printf('%04d-%02d-01', p.year, p.month) "
    "AND l.issued_on <= " KELMIRA_MONTH_LAST_DAY("p.year", "p.month") " WHERE p.id = ?1 ORDER BY l.id";

// Any row means the employee exists.
constexpr char kEmployeeExistsSql[] = "SELECT 1 FROM employees WHERE id = ?";

// A row means the period of that year and month is LOCKED. No row covers both an open month and a
// month with no period at all.
constexpr char kLockedMonthSql[] = "SELECT 1 FROM payroll_periods WHERE year = ? AND month = ? AND status = 'LOCKED'";

constexpr char kInsertLoanSql[] =
    "INSERT INTO employee_loans (employee_id, loan_type, issued_on, principal_money, planned_installment_money, "
    "note) VALUES (?, ?, ?, ?, ?, ?)";

// A disbursement changes what the month pays out: its entry must be saved
// and completed again.
constexpr char kResetMonthEntrySql[] =
    "UPDATE payroll_entries SET entry_status = 'DRAFT', finalized_at = NULL, "
    "updated_at = " KELMIRA_SQL_NOW
    " WHERE employee_id = ? AND period_id IN "
    "(SELECT id FROM payroll_periods WHERE year = ? AND month = ? AND status = 'OPEN')";

// Entity type written to the audit log for each created loan.
constexpr std::string_view kEntityEmployeeLoan = "employee_loan";

// The sum of each loan's repayments, by loan id.
using RepaidByLoan = std::unordered_map<std::int64_t, Money>;

// Errors: kErrMoneyOutOfRange.
Result<RepaidByLoan> ReadRepaid(const Context& ctx, Connection& conn, std::int64_t employee_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kEmployeeRepaymentsSql));
  RETURN_IF_ERROR(stmt.BindAll(employee_id));
  RepaidByLoan out;
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) return out;
    Money& repaid = out[stmt.ColumnInt64(0)];
    // A failed Add ends the whole read with the money error. Two stored repayments of 5·10¹⁸ on
    // one loan are enough to cause this.
    ASSIGN_OR_RETURN(repaid, repaid.Add(Money(stmt.ColumnInt64(1))));
  }
}

// A loan row with its repaid and remaining amounts. Repayments never exceed
// the principal (checked on save); the check here covers a database changed
// outside the program. Errors: kErrMoneyOutOfRange.
Result<EmployeeLoan> ScanLoan(const Statement& stmt, const RepaidByLoan& repaid) {
  // Reads columns 0 to 7, which both loan list queries put in the same order; the caller reads
  // column 8 of the payroll query itself.
  EmployeeLoan loan;
  loan.id = stmt.ColumnInt64(0);
  loan.employee_id = stmt.ColumnInt64(1);
  loan.type = LoanType(stmt.ColumnText(2));
  loan.issued_on = stmt.ColumnText(3);
  loan.principal = Money(stmt.ColumnInt64(4));
  loan.planned_installment = Money(stmt.ColumnInt64(5));
  // A loan missing from the map keeps its default repaid amount. The remaining amount is principal
  // minus repaid, for example 100000 − 20000 = 80000.
  if (const auto found = repaid.find(loan.id); found != repaid.end()) loan.repaid = found->second;
  ASSIGN_OR_RETURN(loan.remaining, loan.principal.Sub(loan.repaid));
  loan.note = stmt.ColumnText(6);
  loan.created_at = stmt.ColumnText(7);
  return loan;
}

}  // namespace

// Validates the loan, then in one transaction checks the employee and the month lock, inserts the
// loan, reopens the month's entry for a disbursement and writes the audit row. Any failure returns
// before the transaction's result is produced.
Result<std::int64_t> Store::CreateEmployeeLoan(const Context& ctx, const EmployeeLoan& loan, std::string_view actor) {
  // An empty type becomes DISBURSEMENT, so a loan created with "" is stored as DISBURSEMENT.
  const std::string type = loan.type.Empty() ? std::string(kLoanTypeDisbursement) : loan.type.Text();
  // The type is compared exactly, so a lower-case "disbursement" or any other text is refused.
  if (type != kLoanTypeDisbursement && type != kLoanTypeOpeningBalance) return Fail(kErrInvalidLoan);
  // The principal must be positive, while a zero planned installment is allowed.
  if (!IsValidDate(loan.issued_on) || loan.principal <= Money(0) || loan.planned_installment < Money(0)) {
    return Fail(kErrInvalidLoan);
  }
  // The date has already passed IsValidDate, and the YYYY-MM-DD positions give the month. For
  // example, "2026-03-31" gives year 2026 and month 3.
  const int year = std::stoi(loan.issued_on.substr(0, 4));
  const int month = std::stoi(loan.issued_on.substr(5, 2));
  return WithTransaction(ctx, [&](Transaction& tx) -> Result<std::int64_t> {
    {
      // An unknown employee fails here, before any write and before the lock check.
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, kEmployeeExistsSql));
      RETURN_IF_ERROR(stmt.BindAll(loan.employee_id));
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return Fail(kErrEmployeeNotFound);
    }
    {
      // A locked month refuses both loan types.
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, kLockedMonthSql));
      RETURN_IF_ERROR(stmt.BindAll(year, month));
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kRow) return Fail(kErrPayrollPeriodLocked);
    }
    ASSIGN_OR_RETURN(const ExecResult inserted,
                     MapConstraint(tx.Exec(ctx, kInsertLoanSql, loan.employee_id, type, loan.issued_on,
                                           loan.principal.Value(), loan.planned_installment.Value(), loan.note)));
    // Only a disbursement reopens the entry, and only in an OPEN period of the loan's month; an
    // opening balance leaves completed entries as they are.
    if (type == kLoanTypeDisbursement) {
      RETURN_IF_ERROR(tx.Exec(ctx, kResetMonthEntrySql, loan.employee_id, year, month));
    }
    // The audit row has no before-image. The after-image holds the stored fields but not the note.
    RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "EMPLOYEE_LOAN_CREATED", kEntityEmployeeLoan, inserted.last_insert_id,
                                std::nullopt,
                                AuditImage()
                                    .Add("employeeId", loan.employee_id)
                                    .Add("issuedOn", loan.issued_on)
                                    .Add("plannedInstallment", loan.planned_installment.Value())
                                    .Add("principal", loan.principal.Value())
                                    .Add("type", type),
                                ""));
    return inserted.last_insert_id;
  });
}

// Reads the repayment sums and the loan rows under one read snapshot, so each remaining amount
// matches its rows. Loans come newest issue date first, with the id breaking ties.
Result<std::vector<EmployeeLoan>> Store::ListEmployeeLoans(const Context& ctx, std::int64_t employee_id) {
  return WithReadSnapshot(ctx, [&](Connection& conn) -> Result<std::vector<EmployeeLoan>> {
    ASSIGN_OR_RETURN(const RepaidByLoan repaid, ReadRepaid(ctx, conn, employee_id));
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kListEmployeeLoansSql));
    RETURN_IF_ERROR(stmt.BindAll(employee_id));
    std::vector<EmployeeLoan> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return out;
      ASSIGN_OR_RETURN(EmployeeLoan loan, ScanLoan(stmt, repaid));
      out.push_back(std::move(loan));
    }
  });
}

Result<std::vector<PayrollLoan>> Store::ListPayrollLoans(const Context& ctx, std::int64_t period_id,
                                                         std::int64_t employee_id) {
  return WithReadSnapshot(ctx, [&](Connection& conn) -> Result<std::vector<PayrollLoan>> {
    // Checks the period first, so an unknown period fails with its not-found error instead of
    // giving an empty list.
    RETURN_IF_ERROR(detail::ReadPayrollPeriod(ctx, conn, period_id));
    ASSIGN_OR_RETURN(const RepaidByLoan repaid, ReadRepaid(ctx, conn, employee_id));
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kListPayrollLoansSql));
    RETURN_IF_ERROR(stmt.BindAll(period_id, employee_id));
    std::vector<PayrollLoan> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return out;
      ASSIGN_OR_RETURN(EmployeeLoan loan, ScanLoan(stmt, repaid));
      // Column 8 is the largest repayment made through an entry of this period, or 0 when there is
      // none.
      PayrollLoan row{std::move(loan), Money(stmt.ColumnInt64(8)), Money()};
      // A loan that is fully repaid still shows in a month with a repayment on it and is dropped
      // from later months. For example, a loan with 0 remaining and 15000 paid in March stays in
      // March, but with 0 paid in April it is skipped.
      if (row.loan.remaining <= Money(0) && row.current_repayment <= Money(0)) continue;
      // Adds this month's repayment back to the remaining amount, for example 80000 + 10000 =
      // 90000.
      ASSIGN_OR_RETURN(row.remaining_before, row.loan.remaining.Add(row.current_repayment));
      out.push_back(std::move(row));
    }
  });
}

// Runs one statement on a plain connection and adds the principals in C++. Two principals of
// 5·10¹⁸ in one month fail with the money error.
Result<Money> Store::LoanDisbursementTotal(const Context& ctx, std::int64_t period_id, std::int64_t employee_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<Money> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kDisbursementsSql));
    RETURN_IF_ERROR(stmt.BindAll(period_id, employee_id));
    return detail::SumMoneyColumn(ctx, stmt);
  });
}

}  // namespace kelmira::sqlite
