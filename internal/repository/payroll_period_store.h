// The monthly payroll periods as the period, entry and report services see
// them: listing, creating, the lock check, locking and reopening a month.
// Implementations must be safe to call from several threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

// Every write is one transaction together with its audit row; `actor` is the
// acting operator's display name, used when the context carries no operator.
class PayrollPeriodStore {
 public:
  virtual ~PayrollPeriodStore() = default;

  // Every period with its last reopen reason, newest month first.
  virtual Result<std::vector<PayrollPeriod>> ListPayrollPeriods(const Context& ctx) = 0;

  // Errors: kErrPayrollPeriodNotFound.
  virtual Result<PayrollPeriod> GetPayrollPeriod(const Context& ctx, std::int64_t period_id) = 0;

  // Creates the OPEN period of a month and returns its id. Errors:
  // kErrInvalidPayrollPeriod (year outside 1900..2200 or month outside
  // 1..12), kErrPayrollPeriodExists.
  virtual Result<std::int64_t> CreatePayrollPeriod(const Context& ctx, int year, int month, std::string_view actor) = 0;

  // What keeps the month from being locked; empty when it may be locked.
  // Errors: kErrPayrollPeriodNotFound, kErrPayrollPeriodLocked.
  virtual Result<std::vector<PayrollPeriodLockBlocker>> ValidatePayrollPeriodLock(const Context& ctx,
                                                                                  std::int64_t period_id) = 0;

  // Repeats the lock check inside one transaction and, when nothing blocks,
  // finalizes the completed entries of included employees and locks the
  // month. Returns the blockers (nothing written) or an empty list (locked).
  // Errors: kErrPayrollPeriodNotFound, kErrPayrollPeriodLocked (also when
  // another change locked it first); on any error nothing is written.
  virtual Result<std::vector<PayrollPeriodLockBlocker>> FinalizePayrollPeriod(const Context& ctx,
                                                                              std::int64_t period_id,
                                                                              std::string_view actor) = 0;

  // Opens a locked month again and clears the finalization of all its
  // entries. Errors: kErrReasonRequired, kErrReasonTooLong (over 500 code
  // points after trimming), kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodAlreadyOpen.
  virtual Status ReopenPayrollPeriod(const Context& ctx, std::int64_t period_id, std::string_view reason,
                                     std::string_view actor) = 0;

  // Count and sums of a locked month's finalized entries. Errors:
  // kErrPayrollPeriodNotFound, kErrPayrollPeriodAlreadyOpen,
  // kErrMoneyOutOfRange (a sum beyond the 64-bit range).
  virtual Result<PayrollPeriodReopenSummary> GetPayrollPeriodReopenSummary(const Context& ctx,
                                                                           std::int64_t period_id) = 0;

  // Errors: kErrPayrollPeriodNotFound, kErrPayrollPeriodLocked.
  virtual Status EnsurePayrollPeriodOpen(const Context& ctx, std::int64_t period_id) = 0;

  // The period's own audit rows and the entry rows written since its last
  // reopen, newest first. Errors: kErrPayrollPeriodNotFound.
  virtual Result<std::vector<PayrollPeriodAuditEntry>> ListPayrollPeriodAudit(const Context& ctx,
                                                                              std::int64_t period_id) = 0;
};

}  // namespace kelmira
