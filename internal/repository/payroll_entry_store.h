// One payroll entry per employee and month as the entry service sees it: the
// month's employee list, leaving employees out and putting them back, the
// entry form's context and the save with its snapshots. Implementations must
// be safe to call from several threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class PayrollEntryStore {
 public:
  virtual ~PayrollEntryStore() = default;

  // Open month: the active, included employees; locked month: the finalized
  // entries from their snapshots. Ordered by full name, then code (ASCII
  // case ignored). Errors: kErrPayrollPeriodNotFound.
  virtual Result<std::vector<PayrollEmployeeSummary>> ListPayrollEmployees(const Context& ctx,
                                                                           std::int64_t period_id) = 0;

  // The active employees left out of an open month. Errors:
  // kErrPayrollPeriodNotFound, kErrPayrollPeriodLocked.
  virtual Result<std::vector<PayrollEmployeeCandidate>> ListPayrollEmployeeCandidates(const Context& ctx,
                                                                                      std::int64_t period_id) = 0;

  // Puts the employee back into the month or leaves it out; a repeat changes
  // nothing and writes no audit row. The employee's entry is kept either
  // way. Errors: kErrPayrollPeriodNotFound, kErrPayrollPeriodLocked,
  // kErrEmployeeNotFound, kErrOnlyActiveEmployeeCanBeIncluded.
  virtual Status SetPayrollEmployeeIncluded(const Context& ctx, std::int64_t period_id, std::int64_t employee_id,
                                            bool included, std::string_view actor) = 0;

  // The period, the employee, the pay settings that apply to the month and
  // the saved entry, if any; a locked month's saved entry gives all of them
  // from its snapshots. Errors: kErrPayrollPeriodNotFound,
  // kErrEmployeeNotInPeriod, kErrEmployeeNotFound,
  // kErrPaySettingsForPeriodNotFound.
  virtual Result<PayrollEntryContext> GetPayrollEntryContext(const Context& ctx, std::int64_t period_id,
                                                             std::int64_t employee_id) = 0;

  // For every employee of the month's list (ListPayrollEmployees, same
  // order) that has pay settings for the month: what GetPayrollEntryContext
  // gives for that employee, read in one pass. Errors:
  // kErrPayrollPeriodNotFound.
  virtual Result<std::vector<PayrollEntryContext>> ListPayrollEntryContexts(const Context& ctx,
                                                                            std::int64_t period_id) = 0;

  // Inserts or overwrites the entry of (period, employee) with the
  // employee's current code, name and department as its identity snapshots,
  // clears its finalization and keeps its loan repayments; returns its id.
  // Errors: kErrPayrollPeriodNotFound, kErrPayrollPeriodLocked,
  // kErrEmployeeNotFound.
  virtual Result<std::int64_t> SavePayrollEntry(const Context& ctx, const PayrollEntry& entry,
                                                std::string_view actor) = 0;
};

}  // namespace kelmira
