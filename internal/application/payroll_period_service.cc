/*
 * Turns stored payroll periods into display views with Croatian month and status labels, and runs
 * the period operations on top of PayrollPeriodStore. Reads check the id and map store rows;
 * Create, Lock and Reopen resolve an acting operator, and the last two demand an authorized PIN.
 * Lock checks for blockers, starts the backup's live-database check, checks the PIN and then,
 * holding the exclusive side of PayrollOperationGate, rechecks, makes and verifies a pre-lock
 * backup, audits it and finalizes. Reopen takes the same exclusive side, so neither runs while a
 * payroll write is inside the gate.
 */
#include "internal/application/payroll_period_service.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "internal/application/backup/manager.h"
#include "internal/domain/errors.h"
#include "internal/domain/money.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

// Counted in code points with CodePointLength, so a multi-byte letter such as "č" counts as one.
constexpr std::size_t kMaxReopenReasonChars = 500;

// Indexed by month - 1, so month 3 maps to the third name.
constexpr std::array<std::string_view, 12> kMonthNames{
    "Siječanj", "Veljača", "Ožujak", "Travanj",  "Svibanj", "Lipanj",
    "Srpanj",   "Kolovoz", "Rujan",  "Listopad", "Studeni", "Prosinac",
};

struct ActionLabel {
  std::string_view action;
  std::string_view label;
};

// Looked up linearly; an action missing from this table is shown as its raw text.
constexpr std::array<ActionLabel, 7> kActionLabels{{
    {"PAYROLL_PERIOD_CREATED", "Obračunski mjesec je otvoren"},
    {"PAYROLL_PERIOD_LOCKED", "Obračunski mjesec je zaključan"},
    {"PAYROLL_PERIOD_REOPENED", "Obračunski mjesec je ponovno otvoren"},
    {"PAYROLL_ENTRY_CREATED", "Obračun djelatnika je unesen nakon ponovnog otvaranja"},
    {"PAYROLL_ENTRY_UPDATED", "Obračun djelatnika je izmijenjen nakon ponovnog otvaranja"},
    {"PAYROLL_EMPLOYEE_EXCLUDED", "Djelatnik je označen: nije radio ovaj mjesec"},
    {"PAYROLL_EMPLOYEE_INCLUDED", "Djelatnik je ponovno uključen u mjesečni obračun"},
}};

// Ids must be positive; zero or negative ones fail before the store is asked.
Status CheckPeriodID(std::int64_t period_id) {
  if (period_id <= 0) return Fail(kErrInvalidPayrollPeriod);
  return {};
}

// A backup counts only when the manager verified it, gave its checksum and
// the file is on disk: the lock must never go ahead without it.
Status CheckPreLockBackup(const BackupInfo& backup) {
  std::error_code ec;
  if (backup.valid && !backup.sha256.empty() && !backup.path.empty() &&
      std::filesystem::is_regular_file(backup.path, ec)) {
    return {};
  }
  return Fail(Error::Format("zaključavanje nije izvršeno: %w", backup::kErrInvalidBackup));
}

// Output longer than 95 characters is cut short by snprintf rather than overflowing buf.
std::string Printf(const char* format, auto... args) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

}  // namespace

// An out-of-range month yields an empty name, so PayrollPeriodLabel(2024, 13) gives " 2024".
std::string_view CroatianMonthName(int month) {
  if (month < 1 || month > 12) return {};
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

std::string PayrollPeriodLabel(int year, int month) {
  // The year is zero-padded to four digits, so (987, 1) gives "Siječanj 0987".
  return std::string(CroatianMonthName(month)) + " " + Printf("%04d", year);
}

// Optional lock and reopen fields become "" or 0, and every status other than locked shows as
// open.
PayrollPeriodView MakePayrollPeriodView(const PayrollPeriod& p) {
  PayrollPeriodView view;
  view.id = p.id;
  view.year = p.year;
  view.month = p.month;
  view.label = PayrollPeriodLabel(p.year, p.month);
  view.status = p.status.Text();
  view.status_label = p.status == kPeriodStatusLocked ? "ZAKLJUČAN" : "OTVOREN";
  view.created_at = p.created_at;
  view.locked_at = p.locked_at.value_or("");
  view.locked_by = p.locked_by.value_or("");
  view.locked_by_operator_id = p.locked_by_operator_id.value_or(0);
  view.updated_at = p.updated_at;
  view.last_reopen_reason = p.last_reopen_reason.value_or("");
  return view;
}

std::string_view PayrollPeriodAuditActionLabel(std::string_view action) {
  for (const ActionLabel& entry : kActionLabels) {
    if (entry.action == action) return entry.label;
  }
  return action;
}

PayrollPeriodService::PayrollPeriodService(PayrollPeriodStore& store, ActorProvider* actor, PayrollOperationGate& gate,
                                           ManagedBackupCreator& backup, DataProtectionAuditRecorder& backup_audit)
    : store_(store),
      actor_(actor != nullptr ? *actor : SystemActorProvider()),
      gate_(gate),
      backup_(backup),
      backup_audit_(backup_audit) {}

Result<std::vector<PayrollPeriodView>> PayrollPeriodService::List(const Context& ctx) {
  ASSIGN_OR_RETURN(const std::vector<PayrollPeriod> periods, store_.ListPayrollPeriods(ctx));
  std::vector<PayrollPeriodView> views;
  views.reserve(periods.size());
  for (const PayrollPeriod& p : periods) views.push_back(MakePayrollPeriodView(p));
  return views;
}

Result<PayrollPeriodView> PayrollPeriodService::Get(const Context& ctx, std::int64_t period_id) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  ASSIGN_OR_RETURN(const PayrollPeriod period, store_.GetPayrollPeriod(ctx, period_id));
  return MakePayrollPeriodView(period);
}

// Year bounds are inclusive: 1900 and 2200 pass, 1899 fails before any actor is resolved.
Result<PayrollPeriodView> PayrollPeriodService::Create(const Context& ctx, int year, int month) {
  if (year < 1900 || year > 2200 || month < 1 || month > 12) return Fail(kErrInvalidPayrollPeriod);
  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actor_));
  ASSIGN_OR_RETURN(const std::int64_t id, store_.CreatePayrollPeriod(actor.ctx, year, month, actor.display_name));
  // Read back through Get, so the returned view is the stored row with its assigned id and
  // timestamps.
  return Get(actor.ctx, id);
}

Result<PayrollPeriodLockValidationView> PayrollPeriodService::ValidateLock(const Context& ctx, std::int64_t period_id) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  ASSIGN_OR_RETURN(std::vector<PayrollPeriodLockBlocker> blockers, store_.ValidatePayrollPeriodLock(ctx, period_id));
  PayrollPeriodLockValidationView view;
  view.ready = blockers.empty();
  view.blockers = std::move(blockers);
  return view;
}

// Both flags come from the inputs: no blockers means locked, a non-empty file name means a backup
// was made, so the early exits that pass "" report neither.
Result<PayrollPeriodLockResult> PayrollPeriodService::LockResult(const Context& ctx, std::int64_t period_id,
                                                                 std::vector<PayrollPeriodLockBlocker> blockers,
                                                                 std::string backup_file_name) {
  PayrollPeriodLockResult result;
  result.locked = blockers.empty();
  result.blockers = std::move(blockers);
  result.backup_created = !backup_file_name.empty();
  result.backup_file_name = std::move(backup_file_name);
  // Re-read after the work, so the view reflects whatever the store now holds.
  ASSIGN_OR_RETURN(result.period, Get(ctx, period_id));
  return result;
}

Result<PayrollPeriodLockResult> PayrollPeriodService::Lock(const Context& ctx, std::int64_t period_id,
                                                           std::string_view pin) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  // This first check needs no gate, so a period with blockers costs neither a backup check nor a
  // PIN check.
  ASSIGN_OR_RETURN(std::vector<PayrollPeriodLockBlocker> blockers, store_.ValidatePayrollPeriodLock(ctx, period_id));
  if (!blockers.empty()) return LockResult(ctx, period_id, std::move(blockers), "");

  // The backup's check of the live database reads on a connection of its
  // own while the PIN is checked; it is stopped on any way out but the copy
  // (the guard runs before the check's destructor waits for it).
  auto [check_ctx, cancel_check] = ctx.WithCancel();
  const ManagedBackupCreator::LiveCheck live_check = backup_.StartLiveCheck(check_ctx);
  // Locals are destroyed in reverse order, and this one is declared after live_check, which puts
  // the cancel ahead of the check's destructor.
  const struct StopCheck {
    std::function<void()>& cancel;
    ~StopCheck() { cancel(); }
  } stop_check{cancel_check};

  ASSIGN_OR_RETURN(const ActorContext actor, MakeAuthorizedActorContext(ctx, actor_, pin));
  // The lock itself goes ahead only after the PIN is accepted.
  return LockWithBackup(actor, period_id, live_check);
}

Result<PayrollPeriodLockResult> PayrollPeriodService::LockWithBackup(
    const ActorContext& actor, std::int64_t period_id, const ManagedBackupCreator::LiveCheck& live_check) {
  const Context& ctx = actor.ctx;
  // The Hold lives until return, so the recheck, backup, audit and finalization all run while new
  // payroll writes wait.
  ASSIGN_OR_RETURN(PayrollOperationGate::Hold hold, gate_.BeginPeriodLifecycle(ctx));

  // Entries may have changed between the first check and taking the gate.
  ASSIGN_OR_RETURN(std::vector<PayrollPeriodLockBlocker> blockers, store_.ValidatePayrollPeriodLock(ctx, period_id));
  if (!blockers.empty()) return LockResult(ctx, period_id, std::move(blockers), "");
  // Read for its year and month, which name the backup: 2024 and 3 give "PRE_LOCK_2024_03".
  ASSIGN_OR_RETURN(const PayrollPeriod period, store_.GetPayrollPeriod(ctx, period_id));

  Result<BackupInfo> made =
      backup_.CreateManagedAfterCheck(ctx, Printf("PRE_LOCK_%04d_%02d", period.year, period.month), live_check);
  if (!made.has_value()) {
    return Fail(Error::Format("zaključavanje nije izvršeno jer sigurnosna kopija nije uspjela: %w", made.error()));
  }
  // A backup the manager reports as made is still rejected unless it is valid, has a checksum and
  // its file is on disk.
  RETURN_IF_ERROR(CheckPreLockBackup(*made));
  const Status audited = backup_audit_.RecordDataProtectionAudit(
      ctx, kActionBackupPreLockCreated,
      Printf("periodId=%lld; year=%04d; month=%02d", static_cast<long long>(period_id), period.year, period.month),
      *made);
  if (!audited.has_value()) {
    return Fail(
        Error::Format("zaključavanje nije izvršeno jer audit sigurnosne kopije nije spremljen: %w", audited.error()));
  }

  // The backup file and its audit row stay should the finalization fail.
  ASSIGN_OR_RETURN(blockers, store_.FinalizePayrollPeriod(ctx, period_id, actor.display_name));
  return LockResult(ctx, period_id, std::move(blockers), made->file_name);
}

Result<PayrollPeriodView> PayrollPeriodService::Reopen(const Context& ctx, std::int64_t period_id,
                                                       std::string_view reason, std::string_view pin) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  // The trimmed text is the one that is checked and stored, so surrounding spaces never count
  // toward the 500 limit.
  const std::string_view trimmed = TrimSpace(reason);
  if (trimmed.empty()) return Fail(kErrReasonRequired);
  if (CodePointLength(trimmed) > kMaxReopenReasonChars) return Fail(kErrReasonTooLong);
  if (!IsPlainText(trimmed, /*multi_line=*/true)) return Fail(kErrInvalidReason);
  // The PIN is checked before the gate is taken, so a wrong PIN never waits on running writes.
  ASSIGN_OR_RETURN(const ActorContext actor, MakeAuthorizedActorContext(ctx, actor_, pin));
  // Held through the reopen and the read-back that follows it.
  ASSIGN_OR_RETURN(const PayrollOperationGate::Hold hold, gate_.BeginPeriodLifecycle(actor.ctx));
  RETURN_IF_ERROR(store_.ReopenPayrollPeriod(actor.ctx, period_id, trimmed, actor.display_name));
  return Get(actor.ctx, period_id);
}

Result<PayrollPeriodReopenSummaryView> PayrollPeriodService::ReopenSummary(const Context& ctx, std::int64_t period_id) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  ASSIGN_OR_RETURN(const PayrollPeriodReopenSummary summary, store_.GetPayrollPeriodReopenSummary(ctx, period_id));
  ASSIGN_OR_RETURN(const AuditActor current, actor_.CurrentActor(ctx));
  PayrollPeriodReopenSummaryView view;
  view.period = MakePayrollPeriodView(summary.period);
  view.finalized_count = summary.finalized_count;
  view.total_payment = FormatKM(summary.total_payment);
  view.account_payment = FormatKM(summary.account_payment);
  view.cash_payment = FormatKM(summary.cash_payment);
  // The operator shown is whoever is acting now, not the one who locked the period.
  view.operator_name = current.display_name;
  return view;
}

Status PayrollPeriodService::EnsureOpen(const Context& ctx, std::int64_t period_id) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  return store_.EnsurePayrollPeriodOpen(ctx, period_id);
}

Result<std::vector<AuditEntryView>> PayrollPeriodService::Audit(const Context& ctx, std::int64_t period_id) {
  RETURN_IF_ERROR(CheckPeriodID(period_id));
  ASSIGN_OR_RETURN(std::vector<PayrollPeriodAuditEntry> entries, store_.ListPayrollPeriodAudit(ctx, period_id));
  // Each entry's action code is shown through PayrollPeriodAuditActionLabel.
  return MakeAuditViews(std::move(entries), PayrollPeriodAuditActionLabel);
}

}  // namespace kelmira
