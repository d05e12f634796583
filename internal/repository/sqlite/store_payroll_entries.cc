// Payroll entries: the month's employee list, exclusions and re-inclusions,
// the entry form's context, and the save of an entry with its snapshots,
// loan repayments and audit row.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/domain/settings_snapshot.h"
#include "internal/domain/validation.h"
#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

using detail::ReadPayrollEntry;
using detail::ReadPayrollPeriod;
using detail::ReadPayrollPeriodStatus;
using detail::RowReader;
using detail::SelectList;

// Open month: every active employee not excluded for period ?1, with that period's entry if one
// exists. Without an entry, the id, status and total columns read 0, '' and 0. The type prefers
// the entry's snapshot over the employee's current type. The last column is 1 when the settings
// expression for the employee and p.last_day is not NULL. An unknown period leaves p empty, so no
// rows come back. The column order is the one ScanSummaries reads.
constexpr char kOpenMonthEmployeesSql[] =
    "SELECT e.id, e.legacy_code, trim(e.first_name || ' ' || e.last_name) AS full_name, COALESCE(d.name, ''), "
    "COALESCE(pe.payroll_type_snapshot, e.payroll_type), COALESCE(pe.id, 0), COALESCE(pe.entry_status, ''), "
    "COALESCE(pe.total_payment_money, 0), "
    KELMIRA_APPLICABLE_SETTINGS_ID("e.id", "p.last_day") " IS NOT NULL "
    "FROM (SELECT id, " KELMIRA_MONTH_LAST_DAY("year", "month") " AS last_day FROM payroll_periods WHERE id = ?1) p "
    "JOIN employees e ON e.active = 1 "
    "LEFT JOIN departments d ON d.id = e.department_id "
    "LEFT JOIN payroll_entries pe ON pe.period_id = p.id AND pe.employee_id = e.id "
    "WHERE NOT EXISTS (SELECT 1 FROM payroll_period_employee_exclusions x "
    "WHERE x.period_id = p.id AND x.employee_id = e.id) "
    "ORDER BY full_name COLLATE NOCASE, e.legacy_code COLLATE NOCASE, e.id";

// Locked month: only finalized entries, read entirely from their snapshots so later edits to
// employees do not show. The columns match the open-month query, with a literal 1 as the last
// column. Entries whose finalized_at is NULL or '' are left out.
constexpr char kLockedMonthEmployeesSql[] =
    "SELECT employee_id, employee_code_snapshot, employee_name_snapshot, department_name_snapshot, "
    "payroll_type_snapshot, id, entry_status, total_payment_money, 1 FROM payroll_entries "
    "WHERE period_id = ? AND finalized_at IS NOT NULL AND finalized_at <> '' "
    "ORDER BY employee_name_snapshot COLLATE NOCASE, employee_code_snapshot COLLATE NOCASE, id";

// Active employees excluded from the period, with the status of any entry they already have there.
constexpr char kExcludedEmployeesSql[] =
    "SELECT e.id, e.legacy_code, trim(e.first_name || ' ' || e.last_name), COALESCE(d.name, ''), e.payroll_type, "
    "COALESCE(pe.entry_status, '') FROM payroll_period_employee_exclusions x "
    "JOIN employees e ON e.id = x.employee_id AND e.active = 1 "
    "LEFT JOIN departments d ON d.id = e.department_id "
    "LEFT JOIN payroll_entries pe ON pe.period_id = x.period_id AND pe.employee_id = e.id "
    "WHERE x.period_id = ? "
    "ORDER BY e.last_name COLLATE NOCASE, e.first_name COLLATE NOCASE, e.legacy_code COLLATE NOCASE, e.id";

// The active flag gates inclusion, and the code goes into the audit images.
constexpr char kEmployeeActiveCodeSql[] = "SELECT active, legacy_code FROM employees WHERE id = ?";

// Including means deleting the exclusion row. If no row exists, nothing is affected.
constexpr char kIncludeEmployeeSql[] =
    "DELETE FROM payroll_period_employee_exclusions WHERE period_id = ? AND employee_id = ?";

// DO NOTHING makes a repeated exclusion affect 0 rows, which SetPayrollEmployeeIncluded takes as
// no change and so writes no audit row.
constexpr char kExcludeEmployeeSql[] =
    "INSERT INTO payroll_period_employee_exclusions (period_id, employee_id, reason) VALUES (?, ?, 'NOT_WORKED') "
    "ON CONFLICT (period_id, employee_id) DO NOTHING";

// The numbered parameters let BindAll(period_id, employee_id) fill ?1 and ?2 even though ?2
// appears first in the text.
constexpr char kEmployeeInMonthSql[] =
    "SELECT 1 FROM employees e WHERE e.id = ?2 AND e.active = 1 AND NOT EXISTS (SELECT 1 FROM "
    "payroll_period_employee_exclusions x WHERE x.period_id = ?1 AND x.employee_id = e.id)";

// Used only to tell an unknown employee apart from one without settings for the month.
constexpr char kEmployeeExistsSql[] = "SELECT 1 FROM employees WHERE id = ?";

// The employee with the pay settings that apply to the period's month.
const std::string& EmployeeWithMonthSettingsSql() {
  // Built once, on first call. The inner JOIN on settings means no row comes back when no settings
  // apply, or when the employee or the period is unknown. This query does not check e.active.
  static const std::string sql =
      "SELECT " + SelectList<Employee>() + ", " + SelectList<EmployeePaySettings>() +
      " FROM (SELECT " KELMIRA_MONTH_LAST_DAY("year", "month") " AS last_day FROM payroll_periods WHERE id = ?1) p "
      "JOIN employees e ON e.id = ?2 "
      "JOIN employee_pay_settings s ON s.id = " KELMIRA_APPLICABLE_SETTINGS_ID("e.id", "p.last_day") " "
      "LEFT JOIN departments d ON d.id = e.department_id "
      "LEFT JOIN branches b ON b.id = e.branch_id";
  return sql;
}

// The open month's list (as kOpenMonthEmployeesSql, without those who have
// no settings for the month) with each employee's settings and entry.
const std::string& OpenMonthContextsSql() {
  // Unlike kOpenMonthEmployeesSql, the settings JOIN drops employees with no applicable settings.
  // Entry columns come from a LEFT JOIN, so a missing entry shows up as an entry id column reading
  // 0.
  static const std::string sql =
      "SELECT " + SelectList<Employee>() + ", " + SelectList<EmployeePaySettings>() + ", " +
      SelectList<PayrollEntry>() +
      " FROM (SELECT id, " KELMIRA_MONTH_LAST_DAY("year", "month") " AS last_day FROM payroll_periods WHERE id = ?1) p "
      "JOIN employees e ON e.active = 1 "
      "JOIN employee_pay_settings s ON s.id = " KELMIRA_APPLICABLE_SETTINGS_ID("e.id", "p.last_day") " "
      "LEFT JOIN departments d ON d.id = e.department_id "
      "LEFT JOIN branches b ON b.id = e.branch_id "
      "LEFT JOIN payroll_entries pe ON pe.period_id = p.id AND pe.employee_id = e.id "
      "WHERE NOT EXISTS (SELECT 1 FROM payroll_period_employee_exclusions x "
      "WHERE x.period_id = p.id AND x.employee_id = e.id) "
      "ORDER BY trim(e.first_name || ' ' || e.last_name) COLLATE NOCASE, e.legacy_code COLLATE NOCASE, e.id";
  return sql;
}

// The locked month's finalized entries in kLockedMonthEmployeesSql's order.
const std::string& LockedMonthEntriesSql() {
  static const std::string sql =
      "SELECT " + SelectList<PayrollEntry>() +
      " FROM payroll_entries pe "
      "WHERE pe.period_id = ? AND pe.finalized_at IS NOT NULL AND pe.finalized_at <> '' "
      "ORDER BY pe.employee_name_snapshot COLLATE NOCASE, pe.employee_code_snapshot COLLATE NOCASE, pe.id";
  return sql;
}

// The employee's saved entries of open months from which the employee is
// not left out, each with the settings in force for its month.
const std::string& OpenMonthEntriesWithSettingsSql() {
  // Each row's settings are chosen with that row's own month end, not one fixed date. ?1 is the
  // employee id, and rows follow year, then month.
  static const std::string sql =
      "SELECT p.id, " + SelectList<EmployeePaySettings>() + ", " + SelectList<PayrollEntry>() +
      " FROM payroll_periods p "
      "JOIN employees e ON e.id = ?1 AND e.active = 1 "
      "JOIN payroll_entries pe ON pe.period_id = p.id AND pe.employee_id = e.id "
      "JOIN employee_pay_settings s ON s.id = "
      KELMIRA_APPLICABLE_SETTINGS_ID("e.id", KELMIRA_MONTH_LAST_DAY("p.year", "p.month")) " "
      "WHERE p.status = 'OPEN' AND NOT EXISTS (SELECT 1 FROM payroll_period_employee_exclusions x "
      "WHERE x.period_id = p.id AND x.employee_id = e.id) "
      "ORDER BY p.year, p.month";
  return sql;
}

constexpr char kEmployeeIdentitySql[] =
    "SELECT e.legacy_code, e.first_name, e.last_name, e.department_id, COALESCE(d.name, '') FROM employees e "
    "LEFT JOIN departments d ON d.id = e.department_id WHERE e.id = ?";

// The loan's owner and principal, read once per repayment in ReplaceRepayments.
constexpr char kLoanSql[] = "SELECT employee_id, principal_money FROM employee_loans WHERE id = ?";

// The loan's repayments through other entries; added up in C++ with Money's
// overflow check, not by SQL SUM, whose overflow is an English error text.
constexpr char kOtherRepaymentsSql[] =
    "SELECT amount_money FROM loan_repayments WHERE loan_id = ? AND payroll_entry_id <> ? ORDER BY id";

// Clears all of the entry's repayments before the new set is inserted.
constexpr char kDeleteRepaymentsSql[] = "DELETE FROM loan_repayments WHERE payroll_entry_id = ?";

constexpr char kInsertRepaymentSql[] =
    "INSERT INTO loan_repayments (loan_id, payroll_entry_id, amount_money) VALUES (?, ?, ?)";

// Entity types written to audit_log: inclusion changes are logged against the period, saves
// against the entry.
constexpr std::string_view kEntityPayrollPeriod = "payroll_period";
constexpr std::string_view kEntityPayrollEntry = "payroll_entry";

// Reads rows until done in the column order shared by both month queries. The last column counts
// as true only when it equals 1.
Result<std::vector<PayrollEmployeeSummary>> ScanSummaries(const Context& ctx, Statement& stmt) {
  std::vector<PayrollEmployeeSummary> out;
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) return out;
    out.push_back(PayrollEmployeeSummary{stmt.ColumnInt64(0), stmt.ColumnText(1), stmt.ColumnText(2),
                                         stmt.ColumnText(3), PayrollType(stmt.ColumnText(4)), stmt.ColumnInt64(5),
                                         stmt.ColumnText(6), Money(stmt.ColumnInt64(7)), stmt.ColumnInt64(8) == 1});
  }
}

// Binds one parameter, or two when `b` is given. Returns true if at least one row comes back and
// reads no further.
Result<bool> RowExists(const Context& ctx, Connection& conn, std::string_view sql, std::int64_t a,
                       std::optional<std::int64_t> b = std::nullopt) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, sql));
  if (b.has_value()) {
    RETURN_IF_ERROR(stmt.BindAll(a, *b));
  } else {
    RETURN_IF_ERROR(stmt.BindAll(a));
  }
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  return step == Statement::StepResult::kRow;
}

// A locked month's context built from its saved entry alone.
PayrollEntryContext FrozenContext(const PayrollPeriod& period, const PayrollEntry& entry) {
  PayrollEntryContext out;
  out.period = period;
  Employee& e = out.employee;
  e.id = entry.employee_id;
  e.code = entry.employee_code_snapshot;
  // The whole name snapshot goes into first_name, and last_name keeps its default. Nothing is read
  // from the employee tables.
  e.first_name = entry.employee_name_snapshot;
  e.department_id = entry.department_id_snapshot;
  e.department_name = entry.department_name_snapshot;
  e.payroll_type = entry.payroll_type;
  e.active = true;
  out.settings = SettingsFromSnapshot(entry);
  out.entry = entry;
  return out;
}

// The readers of a statement that selects an employee with pay settings.
struct EmployeeWithSettingsReader {
  // Both readers are resolved against the same statement's columns. The first error of the two is
  // returned.
  static Result<EmployeeWithSettingsReader> For(const Statement& stmt) {
    ASSIGN_OR_RETURN(RowReader<Employee> employee, RowReader<Employee>::For(stmt));
    ASSIGN_OR_RETURN(RowReader<EmployeePaySettings> settings, RowReader<EmployeePaySettings>::For(stmt));
    return EmployeeWithSettingsReader{employee, settings};
  }
  void Read(const Statement& stmt, PayrollEntryContext& out) const {
    employee.Read(stmt, out.employee);
    settings.Read(stmt, out.settings);
  }

  RowReader<Employee> employee;
  RowReader<EmployeePaySettings> settings;
};

// Overwrites the entry's identity snapshots with the employee's current
// code, full name and department.
Status TakeIdentitySnapshots(const Context& ctx, Connection& conn, PayrollEntry& entry) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kEmployeeIdentitySql));
  RETURN_IF_ERROR(stmt.BindAll(entry.employee_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  // kDone means no employee has this id, so the save fails before anything is written.
  if (step == Statement::StepResult::kDone) return Fail(kErrEmployeeNotFound);
  entry.employee_code_snapshot = stmt.ColumnText(0);
  entry.employee_name_snapshot = FullName(stmt.ColumnText(1), stmt.ColumnText(2));
  entry.department_id_snapshot = stmt.ColumnOptionalInt64(3);
  entry.department_name_snapshot = stmt.ColumnText(4);
  return {};
}

// Binds every field for insert and requires one result row. Its first column is returned as the
// entry's id.
Result<std::int64_t> UpsertEntry(const Context& ctx, Connection& conn, const PayrollEntry& e) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, detail::UpsertPayrollEntrySql()));
  RETURN_IF_ERROR(detail::BindFields(stmt, e, detail::Write::kInsert));
  RETURN_IF_ERROR(stmt.StepRow(ctx));
  return stmt.ColumnInt64(0);
}

// Checks every repayment against the debt the loan has left outside this
// entry, then replaces the entry's repayment rows.
Status ReplaceRepayments(const Context& ctx, Connection& conn, const PayrollEntry& entry,
                         const std::vector<LoanRepayment>& repayments) {
  std::set<std::int64_t> seen;
  for (const LoanRepayment& r : repayments) {
    // insert().second is false for a loan id already seen, so a duplicate loan is refused.
    if (r.loan_id <= 0 || r.amount <= Money(0) || !seen.insert(r.loan_id).second) return Fail(kErrInvalidLoan);
    ASSIGN_OR_RETURN(Statement loan, conn.Prepare(ctx, kLoanSql));
    RETURN_IF_ERROR(loan.BindAll(r.loan_id));
    ASSIGN_OR_RETURN(const Statement::StepResult found, loan.Step(ctx));
    if (found == Statement::StepResult::kDone) return Fail(kErrLoanNotFound);
    // A loan that belongs to another employee is refused with the too-large error, not as
    // not-found.
    if (loan.ColumnInt64(0) != entry.employee_id) return Fail(kErrLoanRepaymentTooLarge);
    ASSIGN_OR_RETURN(Statement others, conn.Prepare(ctx, kOtherRepaymentsSql));
    RETURN_IF_ERROR(others.BindAll(r.loan_id, entry.id));
    ASSIGN_OR_RETURN(const Money repaid_elsewhere, detail::SumMoneyColumn(ctx, others));
    // A failed subtraction, such as an overflow, is also refused.
    const Result<Money> left = Money(loan.ColumnInt64(1)).Sub(repaid_elsewhere);
    if (!left.has_value() || *left < r.amount) return Fail(kErrLoanRepaymentTooLarge);
  }
  RETURN_IF_ERROR(conn.Exec(ctx, kDeleteRepaymentsSql, entry.id));
  for (const LoanRepayment& r : repayments) {
    RETURN_IF_ERROR(conn.Exec(ctx, kInsertRepaymentSql, r.loan_id, entry.id, r.amount.Value()));
  }
  return {};
}

// The one save of an entry; `repayments` null keeps the entry's repayments.
Result<std::int64_t> SaveEntryTx(const Context& ctx, Transaction& tx, PayrollEntry entry,
                                 const std::vector<LoanRepayment>* repayments, std::string_view actor) {
  Connection& conn = tx.conn();
  // Locked periods take no saves.
  ASSIGN_OR_RETURN(const std::string status, ReadPayrollPeriodStatus(ctx, conn, entry.period_id));
  if (status == kPeriodStatusLocked) return Fail(kErrPayrollPeriodLocked);
  // Snapshots are refreshed from the current employee row, whatever the caller put in them.
  RETURN_IF_ERROR(TakeIdentitySnapshots(ctx, conn, entry));
  // Read before the upsert, so the audit before-image holds the old values. Whether a prior entry
  // exists also chooses CREATED or UPDATED.
  ASSIGN_OR_RETURN(const std::optional<PayrollEntry> before,
                   ReadPayrollEntry(ctx, conn, entry.period_id, entry.employee_id));
  // The id is set before the repayments, which bind it and exclude it.
  ASSIGN_OR_RETURN(entry.id, UpsertEntry(ctx, conn, entry));
  if (repayments != nullptr) RETURN_IF_ERROR(ReplaceRepayments(ctx, conn, entry, *repayments));
  std::optional<AuditImage> before_image;
  if (before.has_value()) before_image = AuditFieldsImage(*before);
  RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, before.has_value() ? "PAYROLL_ENTRY_UPDATED" : "PAYROLL_ENTRY_CREATED",
                              kEntityPayrollEntry, entry.id, before_image, AuditFieldsImage(entry), ""));
  return entry.id;
}

}  // namespace

// The period is read first, and its status picks the locked or the open query. Prepare and bind
// errors get the kFailed label.
Result<std::vector<PayrollEmployeeSummary>> Store::ListPayrollEmployees(const Context& ctx, std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<PayrollEmployeeSummary>> {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, conn, period_id));
    constexpr std::string_view kFailed = "popis djelatnika obračuna";
    const bool locked = period.status == kPeriodStatusLocked;
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, locked ? kLockedMonthEmployeesSql : kOpenMonthEmployeesSql),
                     kFailed);
    RETURN_IF_ERROR(stmt.BindAll(period_id), kFailed);
    return ScanSummaries(ctx, stmt);
  });
}

// Refused for a locked month. Candidates are the active employees currently excluded from the
// period.
Result<std::vector<PayrollEmployeeCandidate>> Store::ListPayrollEmployeeCandidates(const Context& ctx,
                                                                                   std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<PayrollEmployeeCandidate>> {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, conn, period_id));
    if (period.status == kPeriodStatusLocked) return Fail(kErrPayrollPeriodLocked);
    constexpr std::string_view kFailed = "popis djelatnika dostupnih za dodavanje";
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kExcludedEmployeesSql), kFailed);
    RETURN_IF_ERROR(stmt.BindAll(period_id), kFailed);
    std::vector<PayrollEmployeeCandidate> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return out;
      out.push_back(PayrollEmployeeCandidate{stmt.ColumnInt64(0), stmt.ColumnText(1), stmt.ColumnText(2),
                                             stmt.ColumnText(3), PayrollType(stmt.ColumnText(4)), stmt.ColumnText(5)});
    }
  });
}

// Checks the period, then the employee's existence and active flag, then changes the exclusion
// row. If nothing changed (already in the requested state), it returns success without an audit
// row. Otherwise both images are logged: the before-image with included = !included and the
// after-image with the new state. Any failure rolls the transaction back.
Status Store::SetPayrollEmployeeIncluded(const Context& ctx, std::int64_t period_id, std::int64_t employee_id,
                                         bool included, std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    ASSIGN_OR_RETURN(const std::string status, ReadPayrollPeriodStatus(ctx, tx.conn(), period_id));
    if (status == kPeriodStatusLocked) return Fail(kErrPayrollPeriodLocked);
    std::string code;
    {
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, kEmployeeActiveCodeSql));
      RETURN_IF_ERROR(stmt.BindAll(employee_id));
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return Fail(kErrEmployeeNotFound);
      if (stmt.ColumnInt64(0) != 1) return Fail(kErrOnlyActiveEmployeeCanBeIncluded);
      code = stmt.ColumnText(1);
    }
    ASSIGN_OR_RETURN(const ExecResult changed,
                     tx.Exec(ctx, included ? kIncludeEmployeeSql : kExcludeEmployeeSql, period_id, employee_id));
    if (changed.rows_affected == 0) return {};
    auto image = [&](bool in) {
      return AuditImage().Add("employeeId", employee_id).Add("employeeCode", code).Add("included", in);
    };
    return InsertAudit(ctx, tx, actor, included ? "PAYROLL_EMPLOYEE_INCLUDED" : "PAYROLL_EMPLOYEE_EXCLUDED",
                       kEntityPayrollPeriod, period_id, image(!included), image(included), "");
  });
}

// Runs under one read snapshot. In an open month the employee must be active and not excluded. A
// locked month with an entry returns the frozen context. Otherwise the current employee and month
// settings are read. With no row, the result is not-found if the employee does not exist and
// missing settings otherwise. The in-month check already proves the employee exists, so not-found
// can only come from a locked month.
Result<PayrollEntryContext> Store::GetPayrollEntryContext(const Context& ctx, std::int64_t period_id,
                                                          std::int64_t employee_id) {
  return WithReadSnapshot(ctx, [&](Connection& conn) -> Result<PayrollEntryContext> {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, conn, period_id));
    const bool locked = period.status == kPeriodStatusLocked;
    if (!locked) {
      ASSIGN_OR_RETURN(const bool in_month, RowExists(ctx, conn, kEmployeeInMonthSql, period_id, employee_id));
      if (!in_month) return Fail(kErrEmployeeNotInPeriod);
    }
    ASSIGN_OR_RETURN(std::optional<PayrollEntry> entry, ReadPayrollEntry(ctx, conn, period_id, employee_id));
    if (locked && entry.has_value()) return FrozenContext(period, *entry);

    PayrollEntryContext out;
    out.period = period;
    {
      ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, EmployeeWithMonthSettingsSql()));
      RETURN_IF_ERROR(stmt.BindAll(period_id, employee_id));
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kRow) {
        ASSIGN_OR_RETURN(const EmployeeWithSettingsReader reader, EmployeeWithSettingsReader::For(stmt));
        reader.Read(stmt, out);
        // The entry is attached if one exists; otherwise it stays empty.
        out.entry = std::move(entry);
        return out;
      }
    }
    ASSIGN_OR_RETURN(const bool exists, RowExists(ctx, conn, kEmployeeExistsSql, employee_id));
    if (!exists) return Fail(kErrEmployeeNotFound);
    return Fail(kErrPaySettingsForPeriodNotFound);
  });
}

// In a locked month every row becomes a frozen context built from its entry alone. In an open
// month each row gives employee and settings, plus the entry when its id column is nonzero.
Result<std::vector<PayrollEntryContext>> Store::ListPayrollEntryContexts(const Context& ctx, std::int64_t period_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<PayrollEntryContext>> {
    ASSIGN_OR_RETURN(const PayrollPeriod period, ReadPayrollPeriod(ctx, conn, period_id));
    constexpr std::string_view kFailed = "popis obračuna djelatnika";
    const bool locked = period.status == kPeriodStatusLocked;
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, locked ? LockedMonthEntriesSql() : OpenMonthContextsSql()),
                     kFailed);
    RETURN_IF_ERROR(stmt.BindAll(period_id), kFailed);
    ASSIGN_OR_RETURN(const RowReader<PayrollEntry> entries, RowReader<PayrollEntry>::For(stmt), kFailed);
    std::optional<EmployeeWithSettingsReader> employees;
    if (!locked) {
      ASSIGN_OR_RETURN(employees, EmployeeWithSettingsReader::For(stmt), kFailed);
    }
    std::vector<PayrollEntryContext> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return out;
      if (locked) {
        out.push_back(FrozenContext(period, entries.Read(stmt)));
        continue;
      }
      PayrollEntryContext& context = out.emplace_back();
      context.period = period;
      employees->Read(stmt, context);
      if (stmt.ColumnInt64(entries.IdColumn()) != 0) context.entry = entries.Read(stmt);
    }
  });
}

// First collects the ids of open periods whose entry no longer matches the settings now in force
// for that month. The statement is closed at the end of the block, and each period is then read in
// year and month order. An employee with no such entries gives an empty list.
Result<std::vector<PayrollPeriod>> Store::ListOpenPeriodsWithStaleEntry(const Context& ctx, std::int64_t employee_id) {
  return WithReadSnapshot(ctx, [&](Connection& conn) -> Result<std::vector<PayrollPeriod>> {
    std::vector<std::int64_t> stale;
    {
      ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, OpenMonthEntriesWithSettingsSql()));
      RETURN_IF_ERROR(stmt.BindAll(employee_id));
      ASSIGN_OR_RETURN(const RowReader<EmployeePaySettings> settings_reader, RowReader<EmployeePaySettings>::For(stmt));
      ASSIGN_OR_RETURN(const RowReader<PayrollEntry> entry_reader, RowReader<PayrollEntry>::For(stmt));
      EmployeePaySettings settings;
      PayrollEntry entry;
      for (;;) {
        ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
        if (step == Statement::StepResult::kDone) break;
        settings_reader.Read(stmt, settings);
        entry_reader.Read(stmt, entry);
        if (!SettingsSnapshotMatches(entry, settings)) stale.push_back(stmt.ColumnInt64(0));
      }
    }
    std::vector<PayrollPeriod> out;
    out.reserve(stale.size());
    for (const std::int64_t period_id : stale) {
      ASSIGN_OR_RETURN(PayrollPeriod period, ReadPayrollPeriod(ctx, conn, period_id));
      out.push_back(std::move(period));
    }
    return out;
  });
}

// Passes nullptr, so the entry's existing loan repayments are left as they are. The whole save,
// audit row included, is one transaction.
Result<std::int64_t> Store::SavePayrollEntry(const Context& ctx, const PayrollEntry& entry, std::string_view actor) {
  return WithTransaction(
      ctx, [&](Transaction& tx) -> Result<std::int64_t> { return SaveEntryTx(ctx, tx, entry, nullptr, actor); });
}

// Replaces the entry's repayments with `repayments` in the same transaction, so a refused
// repayment or a failed audit rolls back the entry write too.
Result<std::int64_t> Store::SavePayrollEntryWithLoanRepayments(const Context& ctx, const PayrollEntry& entry,
                                                               const std::vector<LoanRepayment>& repayments,
                                                               std::string_view actor) {
  return WithTransaction(
      ctx, [&](Transaction& tx) -> Result<std::int64_t> { return SaveEntryTx(ctx, tx, entry, &repayments, actor); });
}

}  // namespace kelmira::sqlite
