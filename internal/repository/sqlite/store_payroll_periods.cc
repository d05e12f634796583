// Payroll periods: listing, creating, the lock blockers, locking (entry
// finalization) and reopening a month, and the month's audit trail.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/domain/settings_snapshot.h"
#include "internal/domain/validation.h"
#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/sql_now.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

using detail::AuditOperatorID;
using detail::ReadPayrollPeriod;

using detail::RowReader;
using detail::SelectList;

// Built once, on first use, from the shared period SELECT. Months come newest first: year
// descending, then month descending, so 2026-03, 2026-01, 2025-12.
const std::string& ListPayrollPeriodsSql() {
  static const std::string sql = detail::PayrollPeriodSelect() + "ORDER BY p.year DESC, p.month DESC";
  return sql;
}

// Every new period starts OPEN. A second row for the same year and month fails on a constraint,
// which CreatePayrollPeriod reports as the period already existing.
constexpr char kInsertPayrollPeriodSql[] = "INSERT INTO payroll_periods (year, month, status) VALUES (?, ?, 'OPEN')";

// One row per active employee without an exclusion from the period, with
// the settings in force for the month and the saved entry (their columns
// NULL when there are none).
const std::string& LockCandidatesSql() {
  // CollectLockBlockers reads columns 0–10 by position: id, code, type, settings flag, entry flag,
  // status, version, account, cash, total and full name. The settings columns and then the entry
  // columns follow for the row readers, so any reordering must be made in both places. The type is
  // the month's settings type when one exists, else the employee's own. Inactive and excluded
  // employees produce no row, so a month with only such employees yields zero rows.
  static const std::string sql =
      "SELECT e.id, e.legacy_code, COALESCE(s.payroll_type, e.payroll_type), s.id IS NOT NULL, pe.id IS NOT NULL, "
      "COALESCE(pe.entry_status, ''), COALESCE(pe.calculation_version, ''), COALESCE(pe.account_payment_money, 0), "
      "COALESCE(pe.cash_payment_money, 0), COALESCE(pe.total_payment_money, 0), "
      "trim(e.first_name || ' ' || e.last_name), " +
      SelectList<EmployeePaySettings>() + ", " + SelectList<PayrollEntry>() +
      " FROM (SELECT id, " KELMIRA_MONTH_LAST_DAY("year", "month") " AS last_day FROM payroll_periods WHERE id = ?1) p "
      "JOIN employees e ON e.active = 1 "
      "LEFT JOIN employee_pay_settings s ON s.id = " KELMIRA_APPLICABLE_SETTINGS_ID("e.id", "p.last_day") " "
      "LEFT JOIN payroll_entries pe ON pe.period_id = p.id AND pe.employee_id = e.id "
      "WHERE NOT EXISTS (SELECT 1 FROM payroll_period_employee_exclusions x "
      "WHERE x.period_id = p.id AND x.employee_id = e.id) "
      "ORDER BY e.legacy_code COLLATE NOCASE, e.id";
  return sql;
}

// Runs before the period row is locked: the triggers refuse entry updates
// of a locked month.
constexpr char kFinalizeEntriesSql[] =
    "UPDATE payroll_entries SET finalized_at = " KELMIRA_SQL_NOW
    ", "
    "updated_at = " KELMIRA_SQL_NOW
    " "
    "WHERE period_id = ?1 AND entry_status = 'COMPLETED' AND NOT EXISTS (SELECT 1 FROM "
    "payroll_period_employee_exclusions x WHERE x.period_id = ?1 AND x.employee_id = payroll_entries.employee_id)";

// The status = 'OPEN' guard makes the update a compare-and-set. A lock that lost a race updates
// zero rows, and FinalizePayrollPeriod turns that into the locked error. Bind order: trimmed actor
// name, operator id, period id.
constexpr char kLockPeriodSql[] = "UPDATE payroll_periods SET status = 'LOCKED', locked_at = " KELMIRA_SQL_NOW
                                  ", "
                                  "updated_at = " KELMIRA_SQL_NOW
                                  ", locked_by = ?, locked_by_operator_id = ? "
                                  "WHERE id = ? AND status = 'OPEN'";

// Clears every lock stamp together with the status. The guard matches only LOCKED rows.
constexpr char kReopenPeriodSql[] =
    "UPDATE payroll_periods SET status = 'OPEN', locked_at = NULL, locked_by = NULL, locked_by_operator_id = NULL, "
    "updated_at = " KELMIRA_SQL_NOW " WHERE id = ? AND status = 'LOCKED'";

// Runs after the period row is open again, for the same trigger reason.
constexpr char kClearFinalizationSql[] = "UPDATE payroll_entries SET finalized_at = NULL, updated_at = " KELMIRA_SQL_NOW
                                         " "
                                         "WHERE period_id = ?";

// Added up in C++ with Money's overflow check, not by SQL SUM, whose
// overflow would reach the user as an English error text.
constexpr char kReopenSummarySql[] =
    "SELECT total_payment_money, account_payment_money, cash_payment_money FROM payroll_entries "
    "WHERE period_id = ? AND finalized_at IS NOT NULL AND finalized_at <> '' ORDER BY id";

// Entry rows count only after the newest reopen of the month.
constexpr char kPeriodAuditSql[] =
    "SELECT a.created_at, a.actor, a.actor_id, a.action, a.reason FROM audit_log a "
    "WHERE (a.entity_type = 'payroll_period' AND a.entity_id = ?1) "
    "OR (a.entity_type = 'payroll_entry' AND a.id > COALESCE((SELECT MAX(r.id) FROM audit_log r "
    "WHERE r.entity_type = 'payroll_period' AND r.entity_id = ?1 AND r.action = 'PAYROLL_PERIOD_REOPENED'), "
    "9223372036854775807) AND a.entity_id IN (SELECT id FROM payroll_entries WHERE period_id = ?1)) "
    "ORDER BY a.id DESC";

// Ends the finalization transaction when blockers were found; never leaves
// this file.
inline constexpr Sentinel kErrLockBlocked{"zaključavanje nije dopušteno"};

// Follows the employee's full name.
constexpr std::string_view kSettingsChangedMessage =
    ": postavke plaće promijenjene su nakon unosa — otvorite obračun i spremite ga ponovno.";

// Must equal the literal used in kPeriodAuditSql, or period rows drop out of the month's audit
// trail.
constexpr std::string_view kEntityPayrollPeriod = "payroll_period";
// Counted in code points, not bytes: 500 two-byte characters (1000 bytes) are accepted.
constexpr std::size_t kMaxReasonLength = 500;

// Pairs a payroll type with the calculation_version that a lockable entry of that type must carry.
struct ExpectedVersion {
  std::string_view type;
  std::string_view version;
};

// The labels of the calculators in force; a type not listed cannot be locked.
constexpr std::array<ExpectedVersion, 3> kExpectedVersions = {{
    {kPayrollTypeSAT, "SAT_VALIDATED_V2"},
    {kPayrollTypeFIX, "FIX_LEGACY_PARITY_V3"},
    {kPayrollTypeSEZ, "SEZ_LEGACY_PARITY_V3"},
}};

// Linear scan of kExpectedVersions. nullopt marks a type that neither counts as supported nor gets
// entry checks.
std::optional<std::string_view> ExpectedVersionOf(std::string_view type) {
  for (const ExpectedVersion& v : kExpectedVersions) {
    if (v.type == type) return v.version;
  }
  return std::nullopt;
}

// Audit image built from the period's year and month, with a caller-given status. This lets one
// period read yield both the before image (its stored status) and the after image (the new
// status).
AuditImage PeriodImage(const PayrollPeriod& p, std::string_view status) {
  return AuditImage().Add("year", p.year).Add("month", p.month).Add("status", status);
}

// Prefixes the payroll type and a space, so a SAT row's message starts with "SAT ".
std::string TypeMessage(std::string_view type, std::string_view text) {
  std::string out(type);
  out += ' ';
  out += text;
  return out;
}

// The lock blockers of the period, on whatever transaction state `conn` is in.
Result<std::vector<PayrollPeriodLockBlocker>> CollectLockBlockers(const Context& ctx, Connection& conn,
                                                                  const ReleasePolicy& policy, std::int64_t period_id) {
  // One error label for every preparation, binding and reader failure of the candidate query.
  constexpr std::string_view kQueryFailed = "provjera perioda prije zaključavanja";
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, LockCandidatesSql()), kQueryFailed);
  RETURN_IF_ERROR(stmt.BindAll(period_id), kQueryFailed);
  // The readers are built once from the prepared statement and reused for each row.
  ASSIGN_OR_RETURN(const RowReader<EmployeePaySettings> settings_reader, RowReader<EmployeePaySettings>::For(stmt),
                   kQueryFailed);
  ASSIGN_OR_RETURN(const RowReader<PayrollEntry> entry_reader, RowReader<PayrollEntry>::For(stmt), kQueryFailed);
  std::vector<PayrollPeriodLockBlocker> blockers;
  // Counts rows whose type has an expected version, including rows that then stop at missing
  // settings.
  std::int64_t supported = 0;
  // Reused across rows; each Read overwrites them before they are compared.
  EmployeePaySettings settings;
  PayrollEntry entry;
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) break;
    const std::int64_t employee_id = stmt.ColumnInt64(0);
    const std::string code = stmt.ColumnText(1);
    const std::string type = stmt.ColumnText(2);
    const bool has_settings = stmt.ColumnInt64(3) == 1;
    const bool has_entry = stmt.ColumnInt64(4) == 1;
    // Captures the current row's employee id and code, so every blocker of a row names its
    // employee.
    auto add = [&](std::string_view blocker, std::string message) {
      blockers.push_back(PayrollPeriodLockBlocker{std::string(blocker), employee_id, code, std::move(message)});
    };

    // The expected version is looked up before the settings check, so a supported type without
    // settings still counts toward supported.
    const std::optional<std::string_view> expected = ExpectedVersionOf(type);
    if (expected.has_value()) ++supported;
    // No further checks follow for an employee without settings. This happens even for an
    // unsupported type, whose MISSING_SETTINGS then sits after an EMPTY_PERIOD blocker.
    if (!has_settings) {
      add("MISSING_SETTINGS", "Nedostaju postavke plaće važeće za obračunski mjesec.");
      continue;
    }
    // An unsupported type that has settings is skipped silently: it gets no blocker and no entry
    // check.
    if (!expected.has_value()) continue;
    if (!has_entry) {
      add("MISSING_ENTRY", TypeMessage(type, "obračun nije unesen."));
      continue;
    }
    // From here one entry can collect several blockers, always in this order: DRAFT_ENTRY, then
    // INCOMPLETE_SNAPSHOT or PROVISIONAL_CALCULATION, then INVALID_PAYMENT_SPLIT, then
    // SETTINGS_CHANGED.
    const std::string version = stmt.ColumnText(6);
    if (stmt.ColumnText(5) != kEntryStatusCompleted) {
      add("DRAFT_ENTRY", TypeMessage(type, "obračun nije označen kao dovršen."));
    }
    // The release policy is asked only when the version matches, so the two blockers never both
    // appear for one entry.
    if (version != *expected) {
      add("INCOMPLETE_SNAPSHOT",
          TypeMessage(type, "obračun nema potpunu verzioniranu snimku; potrebno ga je ponovno spremiti."));
    } else if (!policy.AllowsFinalization(PayrollType(type), version)) {
      add("PROVISIONAL_CALCULATION",
          TypeMessage(type,
                      "formula još nije potvrđena prema legacy sustavu; obračunski mjesec nije moguće zaključati."));
    }
    // Money::Add fails on 64-bit overflow. An account of INT64_MAX plus cash of 1 therefore
    // becomes INVALID_PAYMENT_SPLIT instead of an error.
    const Result<Money> split = Money(stmt.ColumnInt64(7)).Add(Money(stmt.ColumnInt64(8)));
    if (!split.has_value() || *split != Money(stmt.ColumnInt64(9))) {
      add("INVALID_PAYMENT_SPLIT", "Iznos na račun i gotovina ne odgovaraju ukupnoj isplati.");
    }
    // Amounts calculated with settings that are no longer those of the
    // month (a change dated inside it, saved after the entry).
    settings_reader.Read(stmt, settings);
    entry_reader.Read(stmt, entry);
    // Compares the entry's saved snapshot with the settings that apply on the month's last day. A
    // settings row starting 2026-03-15 triggers the blocker for March; one starting 2026-04-01
    // does not.
    if (!SettingsSnapshotMatches(entry, settings)) {
      std::string message = stmt.ColumnText(10);
      message += kSettingsChangedMessage;
      add("SETTINGS_CHANGED", std::move(message));
    }
  }
  // Put first, with employee id 0 and an empty code. This happens when no row had a supported
  // type, including when there were no rows at all.
  if (supported == 0) {
    blockers.insert(blockers.begin(),
                    PayrollPeriodLockBlocker{"EMPTY_PERIOD", 0, "",
                                             "Mjesec nema nijednog uključenog djelatnika s podržanim obračunom."});
  }
  return blockers;
}

}  // namespace

// Reads every period through the shared row reader. An empty table yields an empty vector.
Result<std::vector<PayrollPeriod>> Store::ListPayrollPeriods(const Context& ctx) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<PayrollPeriod>> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, ListPayrollPeriodsSql()), "popis obračunskih perioda");
    ASSIGN_OR_RETURN(const RowReader<PayrollPeriod> reader, RowReader<PayrollPeriod>::For(stmt),
                     "popis obračunskih perioda");
    std::vector<PayrollPeriod> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx), "čitanje obračunskih perioda");
      if (step == Statement::StepResult::kDone) return out;
      out.push_back(reader.Read(stmt));
    }
  });
}

// A not-found error passes through unwrapped, so callers can still match it with Is(). Other
// errors get a label.
Result<PayrollPeriod> Store::GetPayrollPeriod(const Context& ctx, std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<PayrollPeriod> {
    Result<PayrollPeriod> period = ReadPayrollPeriod(ctx, conn, period_id);
    if (!period.has_value() && !Is(period.error(), kErrPayrollPeriodNotFound)) {
      return Fail("dohvat obračunskog perioda", period.error());
    }
    return period;
  });
}

// The range is checked before any transaction opens. Both bounds are inclusive, so 1899 and month
// 13 are refused without touching the database.
Result<std::int64_t> Store::CreatePayrollPeriod(const Context& ctx, int year, int month, std::string_view actor) {
  if (year < 1900 || year > 2200 || month < 1 || month > 12) return Fail(kErrInvalidPayrollPeriod);
  return WithTransaction(ctx, [&](Transaction& tx) -> Result<std::int64_t> {
    // MapConstraint turns the unique-constraint failure into kErrDuplicate, which is then reported
    // as the period existing.
    Result<ExecResult> inserted = MapConstraint(tx.Exec(ctx, kInsertPayrollPeriodSql, year, month));
    if (!inserted.has_value()) {
      if (Is(inserted.error(), kErrDuplicate)) return Fail(kErrPayrollPeriodExists);
      return Fail(inserted.error());
    }
    // The audit row is written in the same transaction, so a failed audit insert also removes the
    // new period.
    const std::int64_t id = inserted->last_insert_id;
    RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "PAYROLL_PERIOD_CREATED", kEntityPayrollPeriod, id, std::nullopt,
                                AuditImage().Add("year", year).Add("month", month).Add("status", kPeriodStatusOpen),
                                ""));
    return id;
  });
}

// A read-only check on a plain connection. A locked month is an error, not an empty list.
// FinalizePayrollPeriod repeats the check, because the answer here can go stale.
Result<std::vector<PayrollPeriodLockBlocker>> Store::ValidatePayrollPeriodLock(const Context& ctx,
                                                                               std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<PayrollPeriodLockBlocker>> {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, conn, period_id));
    if (period.status == kPeriodStatusLocked) return Fail(kErrPayrollPeriodLocked);
    return CollectLockBlockers(ctx, conn, release_policy(), period_id);
  });
}

Result<std::vector<PayrollPeriodLockBlocker>> Store::FinalizePayrollPeriod(const Context& ctx, std::int64_t period_id,
                                                                           std::string_view actor) {
  // Blockers are a result, not an error, yet must not commit anything: the
  // transaction commits only when the list is empty.
  std::vector<PayrollPeriodLockBlocker> blockers;
  // Order inside one transaction: read the period, collect blockers, stamp entries, lock the
  // period row, write the audit row. A failure at any step discards the earlier writes.
  const Status locked = WithTransaction(ctx, [&](Transaction& tx) -> Status {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, tx.conn(), period_id));
    if (period.status == kPeriodStatusLocked) return Fail(kErrPayrollPeriodLocked);
    // Assigned to the outer vector before the blocked error is returned, so the list survives the
    // rollback.
    ASSIGN_OR_RETURN(blockers, CollectLockBlockers(ctx, tx.conn(), release_policy(), period_id));
    if (!blockers.empty()) return Fail(kErrLockBlocked);
    RETURN_IF_ERROR(tx.Exec(ctx, kFinalizeEntriesSql, period_id));
    ASSIGN_OR_RETURN(const ExecResult changed,
                     tx.Exec(ctx, kLockPeriodSql, std::string(TrimSpace(actor)), AuditOperatorID(ctx), period_id));
    // Zero rows means another transaction locked the month after this one read it as open.
    if (changed.rows_affected != 1) return Fail(kErrPayrollPeriodLocked);
    // The before image carries the status read at the start of the transaction, normally OPEN.
    return InsertAudit(ctx, tx, actor, "PAYROLL_PERIOD_LOCKED", kEntityPayrollPeriod, period_id,
                       PeriodImage(period, period.status.Text()), PeriodImage(period, kPeriodStatusLocked), "");
  });
  // Only the internal blocked sentinel becomes a successful result. Every other failure is
  // returned as an error.
  if (!locked.has_value()) {
    if (Is(locked.error(), kErrLockBlocked)) return blockers;
    return Fail(locked.error());
  }
  // Empty here, since a non-empty list always ends the transaction with kErrLockBlocked.
  return blockers;
}

Status Store::ReopenPayrollPeriod(const Context& ctx, std::int64_t period_id, std::string_view reason,
                                  std::string_view actor) {
  // The reason is validated after trimming, and before any transaction, so a blank reason never
  // opens one.
  const std::string_view trimmed = TrimSpace(reason);
  if (trimmed.empty()) return Fail(kErrReasonRequired);
  if (CodePointLength(trimmed) > kMaxReasonLength) return Fail(kErrReasonTooLong);
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, tx.conn(), period_id));
    // Only an OPEN status is refused; any other status is reopened.
    if (period.status == kPeriodStatusOpen) return Fail(kErrPayrollPeriodAlreadyOpen);
    RETURN_IF_ERROR(tx.Exec(ctx, kReopenPeriodSql, period_id));
    // Clears the stamp on every entry of the period, including entries of employees excluded since
    // an earlier lock.
    RETURN_IF_ERROR(tx.Exec(ctx, kClearFinalizationSql, period_id));
    // The audit row stores the trimmed reason. If it fails, both updates are rolled back and the
    // month stays locked.
    return InsertAudit(ctx, tx, actor, "PAYROLL_PERIOD_REOPENED", kEntityPayrollPeriod, period_id,
                       PeriodImage(period, period.status.Text()), PeriodImage(period, kPeriodStatusOpen), trimmed);
  });
}

// Requires a locked month, then counts its finalized entries and sums their three amounts.
Result<PayrollPeriodReopenSummary> Store::GetPayrollPeriodReopenSummary(const Context& ctx, std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<PayrollPeriodReopenSummary> {
    Result<PayrollPeriod> period = ReadPayrollPeriod(ctx, conn, period_id);
    if (!period.has_value()) {
      // Not-found is passed through unwrapped; other read failures get a label.
      if (Is(period.error(), kErrPayrollPeriodNotFound)) return Fail(period.error());
      return Fail("dohvat obračunskog perioda", period.error());
    }
    if (period->status != kPeriodStatusLocked) return Fail(kErrPayrollPeriodAlreadyOpen);
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kReopenSummarySql));
    RETURN_IF_ERROR(stmt.BindAll(period_id));
    // Counts and sums start at zero, so a locked month with no finalized entries returns count 0
    // and zero amounts.
    PayrollPeriodReopenSummary summary{*period, 0, Money(0), Money(0), Money(0)};
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return summary;
      ++summary.finalized_count;
      // The first sum to overflow aborts the whole summary with Money's range error. No partial
      // totals are returned.
      ASSIGN_OR_RETURN(summary.total_payment, summary.total_payment.Add(Money(stmt.ColumnInt64(0))));
      ASSIGN_OR_RETURN(summary.account_payment, summary.account_payment.Add(Money(stmt.ColumnInt64(1))));
      ASSIGN_OR_RETURN(summary.cash_payment, summary.cash_payment.Add(Money(stmt.ColumnInt64(2))));
    }
  });
}

// Reads only the status column. A missing period fails inside the read, and any status other than
// LOCKED counts as open.
Status Store::EnsurePayrollPeriodOpen(const Context& ctx, std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Status {
    ASSIGN_OR_RETURN(const std::string status, detail::ReadPayrollPeriodStatus(ctx, conn, period_id));
    if (status == kPeriodStatusLocked) return Fail(kErrPayrollPeriodLocked);
    return {};
  });
}

// The entry branch of kPeriodAuditSql defaults to INT64_MAX when there has been no reopen. No
// audit id exceeds that, so a month never reopened lists only rows recorded against the period
// itself.
Result<std::vector<PayrollPeriodAuditEntry>> Store::ListPayrollPeriodAudit(const Context& ctx, std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<PayrollPeriodAuditEntry>> {
    // Checked first, so an unknown id gives not-found instead of an empty trail.
    RETURN_IF_ERROR(ReadPayrollPeriod(ctx, conn, period_id));
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kPeriodAuditSql));
    RETURN_IF_ERROR(stmt.BindAll(period_id));
    std::vector<PayrollPeriodAuditEntry> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      // Newest first, by audit row id.
      if (step == Statement::StepResult::kDone) return out;
      // actor_id and reason are nullable columns and so come back as optionals.
      out.push_back(PayrollPeriodAuditEntry{stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnOptionalInt64(2),
                                            stmt.ColumnText(3), stmt.ColumnOptionalText(4)});
    }
  });
}

}  // namespace kelmira::sqlite
