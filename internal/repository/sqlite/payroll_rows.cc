/*
 * SQL text for payroll entries and periods, built from the record column lists SelectList,
 * InsertSql and Assignments and cached in function-local statics on first use. The readers follow
 * one pattern: prepare, bind the ids, step once, treat kDone as "no row", then locate columns by
 * label through RowReader and read the record. SumMoneyColumn instead steps through every row of a
 * statement the caller has already bound, and AuditOperatorID maps the context's operator to a
 * nullable column value.
 */
#include "internal/repository/sqlite/payroll_rows.h"

#include <string>
#include <string_view>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"

namespace kelmira::sqlite::detail {
namespace {

// Statement for one entry by period and employee; the pe alias matches the labels SelectList
// produces for RowReader.
const std::string& SelectPayrollEntrySql() {
  static const std::string sql =
      "SELECT " + SelectList<PayrollEntry>() + " FROM payroll_entries pe WHERE pe.period_id = ? AND pe.employee_id = ?";
  return sql;
}

const std::string& SelectPayrollPeriodSql() {
  // PayrollPeriodSelect ends with a space, so the WHERE clause can be appended directly.
  static const std::string sql = PayrollPeriodSelect() + "WHERE p.id = ?";
  return sql;
}

constexpr char kSelectPayrollPeriodStatusSql[] = "SELECT status FROM payroll_periods WHERE id = ?";

}  // namespace

const std::string& UpsertPayrollEntrySql() {
  // ON CONFLICT turns a repeated (period, employee) into an update. The update also clears
  // finalized_at and stamps updated_at, and RETURNING id yields the row id in both the insert and
  // the update path.
  static const std::string sql = InsertSql<PayrollEntry>() + " ON CONFLICT (period_id, employee_id) DO UPDATE SET " +
                                 Assignments<PayrollEntry>(true) +
                                 ", finalized_at = NULL, updated_at = " KELMIRA_SQL_NOW " RETURNING id";
  return sql;
}

const std::string& PayrollPeriodSelect() {
  static const std::string sql = "SELECT " + SelectList<PayrollPeriod>() + " FROM payroll_periods p ";
  return sql;
}

Result<std::optional<PayrollEntry>> ReadPayrollEntry(const Context& ctx, Connection& conn, std::int64_t period_id,
                                                     std::int64_t employee_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, SelectPayrollEntrySql()));
  RETURN_IF_ERROR(stmt.BindAll(period_id, employee_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  // A first step that returns kDone means no row, which gives an empty optional rather than an
  // error.
  if (step == Statement::StepResult::kDone) return std::optional<PayrollEntry>();
  // For fails when a needed column label is absent from the statement.
  ASSIGN_OR_RETURN(const RowReader<PayrollEntry> entries, RowReader<PayrollEntry>::For(stmt));
  return std::optional<PayrollEntry>(entries.Read(stmt));
}

Result<PayrollPeriod> ReadPayrollPeriod(const Context& ctx, Connection& conn, std::int64_t period_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, SelectPayrollPeriodSql()));
  RETURN_IF_ERROR(stmt.BindAll(period_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  // Unlike an entry, a missing period is an error.
  if (step == Statement::StepResult::kDone) return Fail(kErrPayrollPeriodNotFound);
  ASSIGN_OR_RETURN(const RowReader<PayrollPeriod> periods, RowReader<PayrollPeriod>::For(stmt));
  return periods.Read(stmt);
}

Result<std::string> ReadPayrollPeriodStatus(const Context& ctx, Connection& conn, std::int64_t period_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kSelectPayrollPeriodStatusSql));
  RETURN_IF_ERROR(stmt.BindAll(period_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  if (step == Statement::StepResult::kDone) return Fail(kErrPayrollPeriodNotFound);
  return stmt.ColumnText(0);
}

Result<Money> SumMoneyColumn(const Context& ctx, Statement& stmt) {
  // Starts at 0, so a statement with no rows returns 0. The first failing step or overflowing Add
  // ends the loop with that error.
  Money total(0);
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) return total;
    ASSIGN_OR_RETURN(total, total.Add(Money(stmt.ColumnInt64(0))));
  }
}

std::optional<std::int64_t> AuditOperatorID(const Context& ctx) {
  const ContextAuditActor actor = AuditActorFromContext(ctx);
  // An operator id of 0 or below is treated as no operator, so the column is written as NULL.
  if (actor.operator_id > 0) return actor.operator_id;
  return std::nullopt;
}

}  // namespace kelmira::sqlite::detail
