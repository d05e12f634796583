// Employees and their dated pay settings (the EmployeeStore operations on
// the employees and employee_pay_settings tables).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/domain/validation.h"
#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/sql_now.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

using detail::RowReader;
using detail::SelectList;

// An employee with its current settings row, if any (NULL columns when
// there is none).
std::string EmployeeDetailSelect() {
  // The settings join keeps only the row with no end date. With one open row per employee, each
  // employee therefore yields one row. The LEFT JOINs keep employees that have no department,
  // branch or open settings, leaving those columns NULL.
  return "SELECT " + SelectList<Employee>() + ", " + SelectList<EmployeePaySettings>() +
         " FROM employees e "
         "LEFT JOIN departments d ON d.id = e.department_id "
         "LEFT JOIN branches b ON b.id = e.branch_id "
         "LEFT JOIN employee_pay_settings s ON s.employee_id = e.id AND s.valid_to IS NULL ";
}

const std::string& GetEmployeeSql() {
  // Built once, on first use, and then shared by every call.
  static const std::string sql = EmployeeDetailSelect() + "WHERE e.id = ?";
  return sql;
}

const std::string& ListEmployeesSql() {
  static const std::string sql =
      EmployeeDetailSelect() +
      "WHERE (?1 = 1 OR e.active = 1) "
      "AND (e.legacy_code LIKE ?2 OR e.first_name LIKE ?2 OR e.last_name LIKE ?2 "
      "OR (e.first_name || ' ' || e.last_name) LIKE ?2) "
      "ORDER BY e.active DESC, e.last_name COLLATE NOCASE, e.first_name COLLATE NOCASE, e.id";
  return sql;
}

// Counts every employee, not just those matching a search. ListEmployees uses it only as an upper
// bound for its reservation.
constexpr char kCountEmployeesSql[] = "SELECT COUNT(*) FROM employees";

// The employee's own data; the payroll type follows the pay settings and
// the active flag the deactivation, each through a statement of its own.
// BindFields(..., Write::kUpdate), then the employee's id.
const std::string& UpdateEmployeeSql() {
  static const std::string sql = "UPDATE employees SET " + detail::Assignments<Employee>(false) +
                                 ", updated_at = " KELMIRA_SQL_NOW " WHERE id = ?";
  return sql;
}

constexpr char kDeactivateEmployeeSql[] =
    "UPDATE employees SET active = 0, updated_at = " KELMIRA_SQL_NOW " WHERE id = ?";

// SavePaySettings reads this both to detect a missing employee and to know the type before the
// save.
constexpr char kEmployeePayrollTypeSql[] = "SELECT payroll_type FROM employees WHERE id = ?";

constexpr char kSetEmployeePayrollTypeSql[] =
    "UPDATE employees SET payroll_type = ?, updated_at = " KELMIRA_SQL_NOW " WHERE id = ?";

const std::string& CurrentSettingsSql() {
  // At most one row is expected, the open period that SavePaySettings keeps single.
  static const std::string sql = "SELECT " + SelectList<EmployeePaySettings>() +
                                 " FROM employee_pay_settings s WHERE s.employee_id = ? AND s.valid_to IS NULL";
  return sql;
}

const std::string& PreviousSettingsSql() {
  static const std::string sql =
      "SELECT " + SelectList<EmployeePaySettings>() +
      " FROM employee_pay_settings s WHERE s.employee_id = ? AND s.id <> ? ORDER BY s.valid_from DESC, s.id DESC "
      "LIMIT 1";
  return sql;
}

// Writes a new open-ended row; BindFields(..., Write::kInsert).
const std::string& InsertSettingsSql() { return detail::InsertSql<EmployeePaySettings>(); }

// Rewrites a row, keeping its id, employee, creation time and end date;
// BindFields(..., Write::kUpdate), then the row id.
const std::string& OverwriteSettingsSql() {
  static const std::string sql =
      "UPDATE employee_pay_settings SET " + detail::Assignments<EmployeePaySettings>(false) + " WHERE id = ?";
  return sql;
}

// Binds the new end date, then the row id. Only the end date changes.
constexpr char kCloseSettingsSql[] = "UPDATE employee_pay_settings SET valid_to = ? WHERE id = ?";

constexpr char kListEmployeeAuditSql[] =
    "SELECT created_at, actor, actor_id, action, reason FROM audit_log "
    "WHERE entity_id = ? AND entity_type IN ('employee', 'employee_pay_settings') ORDER BY id DESC";

constexpr std::string_view kEntityEmployee = "employee";
constexpr std::string_view kEntityPaySettings = "employee_pay_settings";

// Reads the rows of the employee-detail select.
class EmployeeDetailReader {
 public:
  // Column positions are resolved once per statement and reused for every row the reader then
  // reads.
  static Result<EmployeeDetailReader> For(const Statement& stmt) {
    ASSIGN_OR_RETURN(RowReader<Employee> employee, RowReader<Employee>::For(stmt));
    ASSIGN_OR_RETURN(RowReader<EmployeePaySettings> settings, RowReader<EmployeePaySettings>::For(stmt));
    return EmployeeDetailReader(employee, settings);
  }

  EmployeeDetail Read(const Statement& stmt) const {
    EmployeeDetail detail;
    employee_.Read(stmt, detail.employee);
    // A settings id of 0 is treated as "no joined settings row". This is how the missing row of
    // the LEFT JOIN is detected, and the result's settings stay empty.
    if (stmt.ColumnInt64(settings_.IdColumn()) != 0) detail.settings = settings_.Read(stmt);
    return detail;
  }

 private:
  EmployeeDetailReader(RowReader<Employee> employee, RowReader<EmployeePaySettings> settings)
      : employee_(employee), settings_(settings) {}

  RowReader<Employee> employee_;
  RowReader<EmployeePaySettings> settings_;
};

// The employee's detail on an already held connection (plain or inside a
// transaction). Errors: kErrEmployeeNotFound.
Result<EmployeeDetail> ReadEmployeeDetail(const Context& ctx, Connection& conn, std::int64_t id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, GetEmployeeSql()));
  RETURN_IF_ERROR(stmt.Bind(1, id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  // Stepping to done before any row means no employee has this id.
  if (step == Statement::StepResult::kDone) return Fail(kErrEmployeeNotFound);
  ASSIGN_OR_RETURN(const EmployeeDetailReader reader, EmployeeDetailReader::For(stmt));
  return reader.Read(stmt);
}

// Reads through the transaction's connection, so a caller sees its own uncommitted writes.
Result<EmployeeDetail> GetEmployeeTx(const Context& ctx, Transaction& tx, std::int64_t id) {
  return ReadEmployeeDetail(ctx, tx.conn(), id);
}

// The employee's row with no end date, if any.
Result<std::optional<EmployeePaySettings>> CurrentSettingsTx(const Context& ctx, Transaction& tx,
                                                             std::int64_t employee_id) {
  ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, CurrentSettingsSql()));
  RETURN_IF_ERROR(stmt.Bind(1, employee_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  // No open row leaves an empty optional rather than an error. SavePaySettings then inserts the
  // first period.
  if (step == Statement::StepResult::kDone) return std::optional<EmployeePaySettings>();
  ASSIGN_OR_RETURN(const RowReader<EmployeePaySettings> reader, RowReader<EmployeePaySettings>::For(stmt));
  return std::optional<EmployeePaySettings>(reader.Read(stmt));
}

// Among the employee's rows other than `current_id`, the one that starts
// last (the highest id among equal starts).
Result<std::optional<EmployeePaySettings>> PreviousSettingsTx(const Context& ctx, Transaction& tx,
                                                              std::int64_t employee_id, std::int64_t current_id) {
  ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, PreviousSettingsSql()));
  RETURN_IF_ERROR(stmt.BindAll(employee_id, current_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  if (step == Statement::StepResult::kDone) return std::optional<EmployeePaySettings>();
  ASSIGN_OR_RETURN(const RowReader<EmployeePaySettings> reader, RowReader<EmployeePaySettings>::For(stmt));
  return std::optional<EmployeePaySettings>(reader.Read(stmt));
}

std::string_view StoredTransportMode(const TransportMode& mode) {
  // An empty mode is written as the fixed mode. Any other mode's text is kept as given.
  return mode.Empty() ? kTransportModeFixed : std::string_view(mode.Text());
}

// The row as stored: no transport mode means a fixed amount.
EmployeePaySettings StoredSettings(const EmployeePaySettings& s) {
  EmployeePaySettings out = s;
  // Only the transport mode differs from the input. Callers pass `s` and bind the copy.
  out.transport_mode = TransportMode(StoredTransportMode(s.transport_mode));
  return out;
}

// Inserts `s` as a new open-ended row and returns its id.
Result<std::int64_t> InsertSettings(const Context& ctx, Transaction& tx, const EmployeePaySettings& s) {
  ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, InsertSettingsSql()));
  RETURN_IF_ERROR(detail::BindFields(stmt, StoredSettings(s), detail::Write::kInsert));
  RETURN_IF_ERROR(stmt.Run(ctx));
  // The new row's id comes from the connection, so no other insert may run between Run and this
  // read.
  return tx.conn().LastInsertRowId();
}

// Rewrites row `id` with the values of `s`, keeping its id, creation time
// and end date.
Status OverwriteSettings(const Context& ctx, Transaction& tx, std::int64_t id, const EmployeePaySettings& s) {
  ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, OverwriteSettingsSql()));
  RETURN_IF_ERROR(detail::BindFields(stmt, StoredSettings(s), detail::Write::kUpdate));
  // The row id follows the assigned fields, at position WrittenCount + 1.
  RETURN_IF_ERROR(stmt.Bind(detail::WrittenCount<EmployeePaySettings>(detail::Write::kUpdate) + 1, id));
  return stmt.Run(ctx);
}

// Ends row `id` on the day before `next_start`.
Status CloseSettingsBefore(const Context& ctx, Transaction& tx, std::int64_t id, std::string_view next_start) {
  // DayBefore rolls across months, years and leap days. For example, 2024-03-01 gives 2024-02-29
  // and 2024-01-01 gives 2023-12-31. A failure here aborts the save.
  ASSIGN_OR_RETURN(const std::string valid_to, DayBefore(next_start));
  RETURN_IF_ERROR(tx.Exec(ctx, kCloseSettingsSql, valid_to, id));
  return {};
}

// A department or branch id of 0 is stored as no reference at all.
std::optional<std::int64_t> StoredReference(const std::optional<std::int64_t>& id) {
  // nullopt stays nullopt, and any non-zero id is kept. So 0 and "none" both end up as a NULL
  // column.
  if (id.has_value() && *id == 0) return std::nullopt;
  return id;
}

}  // namespace

Result<std::vector<EmployeeDetail>> Store::ListEmployees(const Context& ctx, std::string_view search,
                                                         bool include_inactive) {
  // Prefix for every failure before the row loop. A timeout reads as this text, a colon, then the
  // cause.
  constexpr std::string_view kListError = "popis djelatnika";
  // Appended piece by piece: g++ 12 at -O3 misreads `"%" + std::string(...)`
  // as an overlapping copy (-Wrestrict).
  const std::string_view trimmed = TrimSpace(search);
  std::string pattern;
  // Room for the trimmed text plus the two '%' signs. A blank search becomes "%%", which lists
  // everyone.
  pattern.reserve(trimmed.size() + 2);
  pattern += '%';
  pattern += trimmed;
  pattern += '%';
  ASSIGN_OR_RETURN(Connection conn, database().Acquire(ctx), kListError);
  std::vector<EmployeeDetail> employees;
  {
    // Details are large: growing the vector row by row cost more than the
    // query itself on a register of thousands, so room for every employee
    // is reserved up front (pages are only touched as rows arrive).
    ASSIGN_OR_RETURN(Statement count, conn.Prepare(ctx, kCountEmployeesSql), kListError);
    RETURN_IF_ERROR(count.StepRow(ctx), kListError);
    // Reserves for the whole table, so the vector never grows during the loop even when every
    // employee matches.
    employees.reserve(static_cast<std::size_t>(count.ColumnInt64(0)));
  }
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, ListEmployeesSql()), kListError);
  // 1 lets inactive employees through the ?1 test. The pattern fills ?2.
  RETURN_IF_ERROR(stmt.BindAll(include_inactive ? 1 : 0, pattern), kListError);
  ASSIGN_OR_RETURN(const EmployeeDetailReader reader, EmployeeDetailReader::For(stmt), kListError);
  for (;;) {
    // Stepping failures get their own prefix, so they can be told apart from preparation failures.
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx), "čitanje djelatnika");
    if (step == Statement::StepResult::kDone) break;
    employees.push_back(reader.Read(stmt));
  }
  return employees;
}

Result<EmployeeDetail> Store::GetEmployee(const Context& ctx, std::int64_t employee_id) {
  return WithConnection(ctx, [&](Connection& conn) { return ReadEmployeeDetail(ctx, conn, employee_id); });
}

Result<std::int64_t> Store::CreateEmployee(const Context& ctx, const Employee& employee,
                                           const EmployeePaySettings& settings, std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Result<std::int64_t> {
    Employee written = employee;
    // Ids of 0 from the caller become NULL references, so the foreign keys are not checked against
    // a row 0.
    written.department_id = StoredReference(employee.department_id);
    written.branch_id = StoredReference(employee.branch_id);
    // New employees are always stored as active, whatever the caller set.
    written.active = true;
    {
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, detail::InsertSql<Employee>()));
      RETURN_IF_ERROR(detail::BindFields(stmt, written, detail::Write::kInsert));
      // MapConstraint turns the case-insensitive unique-code violation into kErrDuplicate. Other
      // constraint failures keep SQLite's text.
      RETURN_IF_ERROR(MapConstraint(stmt.Run(ctx)));
    }
    written.id = tx.conn().LastInsertRowId();

    EmployeePaySettings first = settings;
    // The caller's id and creation time are reset, so the first period belongs to the new employee
    // only.
    first.id = 0;
    first.employee_id = written.id;
    first.created_at.clear();
    RETURN_IF_ERROR(InsertSettings(ctx, tx, first));

    // Any failure up to here rolls the whole transaction back. The tests check that nothing,
    // including these audit rows, is left.
    RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "EMPLOYEE_CREATED", kEntityEmployee, written.id, std::nullopt,
                                AuditFieldsImage(written), ""));
    RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "PAY_SETTINGS_CREATED", kEntityPaySettings, written.id, std::nullopt,
                                JSONImage(first), ""));
    return written.id;
  });
}

Status Store::UpdateEmployee(const Context& ctx, const Employee& employee, std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    // Reading first gives both the not-found error and the before image for the audit row.
    ASSIGN_OR_RETURN(const EmployeeDetail stored, GetEmployeeTx(ctx, tx, employee.id));
    Employee written = employee;
    // Same 0-to-NULL rule as on create, so clearing a department or branch is done by passing 0 or
    // nothing.
    written.department_id = StoredReference(employee.department_id);
    written.branch_id = StoredReference(employee.branch_id);
    {
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, UpdateEmployeeSql()));
      RETURN_IF_ERROR(detail::BindFields(stmt, written, detail::Write::kUpdate));
      RETURN_IF_ERROR(stmt.Bind(detail::WrittenCount<Employee>(detail::Write::kUpdate) + 1, written.id));
      RETURN_IF_ERROR(MapConstraint(stmt.Run(ctx)));
    }
    // A second guard for the case where the update touched no row. Like every error here, it
    // undoes the transaction.
    if (tx.conn().Changes() == 0) return Fail(kErrEmployeeNotFound);
    return InsertAudit(ctx, tx, actor, "EMPLOYEE_UPDATED", kEntityEmployee, written.id,
                       AuditFieldsImage(stored.employee), AuditFieldsImage(written), "");
  });
}

Status Store::SavePaySettings(const Context& ctx, const EmployeePaySettings& settings, std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    EmployeePaySettings next = settings;
    // Normalized here as well, so the audit images show the fixed mode rather than an empty one.
    if (next.transport_mode.Empty()) next.transport_mode = TransportMode(kTransportModeFixed);
    const std::int64_t employee_id = next.employee_id;

    std::string old_type;
    {
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, kEmployeePayrollTypeSql));
      RETURN_IF_ERROR(stmt.Bind(1, employee_id));
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return Fail(kErrEmployeeNotFound);
      old_type = stmt.ColumnText(0);
    }

    ASSIGN_OR_RETURN(const std::optional<EmployeePaySettings> current, CurrentSettingsTx(ctx, tx, employee_id));

    std::int64_t written_id = 0;
    // Three cases follow: no open period, a later start, or the same or an earlier start.
    if (!current.has_value()) {
      ASSIGN_OR_RETURN(written_id, MapConstraint(InsertSettings(ctx, tx, next)));
    } else if (next.valid_from > current->valid_from) {
      RETURN_IF_ERROR(CloseSettingsBefore(ctx, tx, current->id, next.valid_from));
      ASSIGN_OR_RETURN(written_id, MapConstraint(InsertSettings(ctx, tx, next)));
    } else {
      // Same or earlier start: the open row is rewritten in place and keeps its id. An earlier
      // start also shortens the row before it.
      if (next.valid_from < current->valid_from) {
        // A correction may move the current start back, but not onto or
        // past the start of the period before it.
        ASSIGN_OR_RETURN(const std::optional<EmployeePaySettings> previous,
                         PreviousSettingsTx(ctx, tx, employee_id, current->id));
        if (previous.has_value()) {
          // The refusal comes before any write, so no rows or audit entries change.
          if (next.valid_from <= previous->valid_from) return Fail(kErrInvalidPaySettings);
          RETURN_IF_ERROR(CloseSettingsBefore(ctx, tx, previous->id, next.valid_from));
        }
      }
      RETURN_IF_ERROR(MapConstraint(OverwriteSettings(ctx, tx, current->id, next)));
      written_id = current->id;
    }

    // The employee's type is rewritten on every save, which also refreshes updated_at, even when
    // the type is unchanged.
    RETURN_IF_ERROR(tx.Exec(ctx, kSetEmployeePayrollTypeSql, next.payroll_type.Text(), employee_id));

    EmployeePaySettings after = next;
    after.id = written_id;
    // The after image's creation time is cleared, while the before image keeps the stored row's
    // value.
    after.created_at.clear();
    std::optional<AuditImage> before;
    if (current.has_value()) before = JSONImage(*current);
    RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "PAY_SETTINGS_CHANGED", kEntityPaySettings, employee_id, before,
                                JSONImage(after), ""));
    // A type change adds a second audit row of its own on the employee, after the settings row.
    if (next.payroll_type.Text() != old_type) {
      RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "PAYROLL_TYPE_CHANGED", kEntityEmployee, employee_id,
                                  AuditImage().Add("payrollType", old_type),
                                  AuditImage().Add("payrollType", next.payroll_type.Text()), ""));
    }
    return {};
  });
}

Status Store::DeactivateEmployee(const Context& ctx, std::int64_t employee_id, std::string_view reason,
                                 std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    ASSIGN_OR_RETURN(const EmployeeDetail stored, GetEmployeeTx(ctx, tx, employee_id));
    // Deactivating an inactive employee writes nothing: no update, no new updated_at and no audit
    // row.
    if (!stored.employee.active) return {};
    RETURN_IF_ERROR(tx.Exec(ctx, kDeactivateEmployeeSql, employee_id));
    Employee after = stored.employee;
    after.active = false;
    // The reason is stored only with this action. The other actions pass an empty reason.
    return InsertAudit(ctx, tx, actor, "EMPLOYEE_DEACTIVATED", kEntityEmployee, employee_id,
                       AuditFieldsImage(stored.employee), AuditFieldsImage(after), reason);
  });
}

Result<std::vector<AuditEntry>> Store::ListEmployeeAudit(const Context& ctx, std::int64_t employee_id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<AuditEntry>> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kListEmployeeAuditSql));
    RETURN_IF_ERROR(stmt.Bind(1, employee_id));
    std::vector<AuditEntry> entries;
    for (;;) {
      // Rows come newest first, ordered by audit id.
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) break;
      AuditEntry entry;
      entry.created_at = stmt.ColumnText(0);
      entry.actor = stmt.ColumnText(1);
      // Actor id and reason may be NULL and stay empty optionals.
      entry.actor_id = stmt.ColumnOptionalInt64(2);
      entry.action = stmt.ColumnText(3);
      entry.reason = stmt.ColumnOptionalText(4);
      entries.push_back(std::move(entry));
    }
    return entries;
  });
}

}  // namespace kelmira::sqlite
