// The payroll month's use cases: listing and opening months, the lock check,
// locking behind a verified pre-lock backup, reopening with a reason, the
// reopen summary and the month's audit trail, as the interface's view
// records. Keeps no state between calls: safe to use from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/application/audit_view.h"
#include "internal/application/backup/managed_backup_creator.h"
#include "internal/application/payroll_operation_gate.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/data_protection_store.h"
#include "internal/repository/payroll_period_store.h"

namespace kelmira {

inline constexpr std::string_view kActionBackupPreLockCreated = "BACKUP_PRE_LOCK_CREATED";

struct PayrollPeriodView {
  std::int64_t id = 0;
  int year = 0;
  int month = 0;
  std::string label;  // "Ožujak 2025"
  std::string status;
  std::string status_label;
  std::string created_at;
  std::string locked_at;
  std::string locked_by;
  std::int64_t locked_by_operator_id = 0;
  std::string updated_at;
  std::string last_reopen_reason;
};

// The store's blocker fields unchanged.
using PayrollPeriodLockBlockerView = PayrollPeriodLockBlocker;

struct PayrollPeriodLockValidationView {
  bool ready = false;  // no blockers
  std::vector<PayrollPeriodLockBlockerView> blockers;
};

struct PayrollPeriodLockResult {
  bool locked = false;
  PayrollPeriodView period;  // read after the attempt
  std::vector<PayrollPeriodLockBlockerView> blockers;
  bool backup_created = false;
  std::string backup_file_name;
};

struct PayrollPeriodReopenSummaryView {
  PayrollPeriodView period;
  std::int64_t finalized_count = 0;
  std::string total_payment;  // "1.234,50 KM"
  std::string account_payment;
  std::string cash_payment;
  std::string operator_name;  // who would reopen
};

// "Siječanj" … "Prosinac" for 1..12; empty otherwise.
std::string_view CroatianMonthName(int month);

// The month name, a space and the year with at least four digits.
std::string PayrollPeriodLabel(int year, int month);

// The view of a stored period: labels added, absent fields empty or 0.
PayrollPeriodView MakePayrollPeriodView(const PayrollPeriod& period);

// The label of a period audit action; an unknown action as it is.
std::string_view PayrollPeriodAuditActionLabel(std::string_view action);

class PayrollPeriodService {
 public:
  // `actor` null means SystemActorProvider(). `gate` is the one shared with
  // the entry service; every lock goes through `gate`, a verified copy from
  // `backup` and its row in `backup_audit`. Every reference must outlive the
  // service.
  PayrollPeriodService(PayrollPeriodStore& store, ActorProvider* actor, PayrollOperationGate& gate,
                       ManagedBackupCreator& backup, DataProtectionAuditRecorder& backup_audit);

  // Newest month first.
  Result<std::vector<PayrollPeriodView>> List(const Context& ctx);

  // Errors: kErrInvalidPayrollPeriod (id <= 0), kErrPayrollPeriodNotFound.
  Result<PayrollPeriodView> Get(const Context& ctx, std::int64_t period_id);

  // Opens a month. Errors: kErrInvalidPayrollPeriod (year outside
  // 1900..2200, month outside 1..12), kErrNoActiveOperator,
  // kErrPayrollPeriodExists.
  Result<PayrollPeriodView> Create(const Context& ctx, int year, int month);

  // Errors: kErrInvalidPayrollPeriod, kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodLocked.
  Result<PayrollPeriodLockValidationView> ValidateLock(const Context& ctx, std::int64_t period_id);

  // Locks the month after the PIN check, holding the gate's exclusive side
  // across a second check, the verified pre-lock backup, its audit row and
  // the finalization. Blockers come back inside a result with `locked`
  // false (the PIN is then not examined). Errors: kErrInvalidPayrollPeriod,
  // the store's and the operator check's errors, "zaključavanje nije
  // izvršeno …" around a backup, backup-check or audit failure (the month
  // then stays open).
  Result<PayrollPeriodLockResult> Lock(const Context& ctx, std::int64_t period_id, std::string_view pin);

  // Errors: kErrInvalidPayrollPeriod, kErrReasonRequired, kErrReasonTooLong,
  // the operator check's errors, kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodAlreadyOpen.
  Result<PayrollPeriodView> Reopen(const Context& ctx, std::int64_t period_id, std::string_view reason,
                                   std::string_view pin);

  // Errors: kErrInvalidPayrollPeriod, kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodAlreadyOpen, kErrNoActiveOperator.
  Result<PayrollPeriodReopenSummaryView> ReopenSummary(const Context& ctx, std::int64_t period_id);

  // Errors: kErrInvalidPayrollPeriod, kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodLocked.
  Status EnsureOpen(const Context& ctx, std::int64_t period_id);

  // Newest first, with Croatian labels. Errors: kErrInvalidPayrollPeriod,
  // kErrPayrollPeriodNotFound.
  Result<std::vector<AuditEntryView>> Audit(const Context& ctx, std::int64_t period_id);

 private:
  // The result of an attempt: `blockers` (empty when locked), the period
  // read afresh, and the backup's name when one was made.
  Result<PayrollPeriodLockResult> LockResult(const Context& ctx, std::int64_t period_id,
                                             std::vector<PayrollPeriodLockBlocker> blockers,
                                             std::string backup_file_name);

  // Steps under the gate: check again, back up, audit, finalize.
  // `live_check`: the backup's check of the live database, begun by Lock.
  Result<PayrollPeriodLockResult> LockWithBackup(const ActorContext& actor, std::int64_t period_id,
                                                 const ManagedBackupCreator::LiveCheck& live_check);

  PayrollPeriodStore& store_;
  ActorProvider& actor_;
  PayrollOperationGate& gate_;
  ManagedBackupCreator& backup_;
  DataProtectionAuditRecorder& backup_audit_;
};

}  // namespace kelmira
