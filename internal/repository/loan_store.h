// Loans to employees and debts carried over, with their balances, and the
// save of an entry together with its loan repayments. Implementations must
// be safe to call from several threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class LoanStore {
 public:
  virtual ~LoanStore() = default;

  // Stores the loan and returns its id; a DISBURSEMENT returns the
  // employee's entry of the open month of issue to DRAFT. An empty type
  // means DISBURSEMENT. Errors: kErrInvalidLoan (unknown type, issue date
  // that is no real day, principal not above 0, negative instalment),
  // kErrEmployeeNotFound, kErrPayrollPeriodLocked (the month of issue is
  // locked).
  virtual Result<std::int64_t> CreateEmployeeLoan(const Context& ctx, const EmployeeLoan& loan,
                                                  std::string_view actor) = 0;

  // Every loan of the employee with repaid and remaining amounts, newest
  // issue date first. Errors: kErrMoneyOutOfRange (a loan's repayments add
  // up beyond the 64-bit range).
  virtual Result<std::vector<EmployeeLoan>> ListEmployeeLoans(const Context& ctx, std::int64_t employee_id) = 0;

  // The employee's loans issued up to the month's last day that still have a
  // remaining debt or were repaid in this month, oldest first. Errors:
  // kErrPayrollPeriodNotFound, kErrMoneyOutOfRange.
  virtual Result<std::vector<PayrollLoan>> ListPayrollLoans(const Context& ctx, std::int64_t period_id,
                                                            std::int64_t employee_id) = 0;

  // The principals of the employee's DISBURSEMENT loans issued in the
  // period's month (0 for an unknown period). Errors: kErrMoneyOutOfRange
  // (their sum beyond the 64-bit range).
  virtual Result<Money> LoanDisbursementTotal(const Context& ctx, std::int64_t period_id, std::int64_t employee_id) = 0;

  // As PayrollEntryStore::SavePayrollEntry, and replaces the entry's loan
  // repayments with `repayments` (an empty list removes them). Errors as
  // SavePayrollEntry, and kErrInvalidLoan (id or amount not above 0, a loan
  // named twice), kErrLoanNotFound, kErrLoanRepaymentTooLarge (more than the
  // debt left by other entries, or a loan of another employee),
  // kErrMoneyOutOfRange (a loan's repayments through other entries add up
  // beyond the 64-bit range).
  virtual Result<std::int64_t> SavePayrollEntryWithLoanRepayments(const Context& ctx, const PayrollEntry& entry,
                                                                  const std::vector<LoanRepayment>& repayments,
                                                                  std::string_view actor) = 0;
};

}  // namespace kelmira
