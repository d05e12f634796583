// Row helpers shared by the employee, payroll period, entry, loan and report
// parts of the store: the entry upsert, the period select and read, the
// audit images, and the rule for the pay settings that apply to a month.
// Used only inside the store's own files; each call runs on a held
// connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/sqlite/database.h"
#include "internal/repository/sqlite/record_rows.h"
#include "internal/repository/sqlite/sql_now.h"

namespace kelmira::sqlite::detail {

// The entry of (period, employee): inserts every written column; on
// conflict overwrites all but the key, clears the finalization and keeps
// created_at. Bind with BindFields(stmt, entry, Write::kInsert); returns the row id.
const std::string& UpsertPayrollEntrySql();

// The last day of a period's month as a date text, from the columns `year`
// and `month` of the row in scope.
#define KELMIRA_MONTH_LAST_DAY(year, month) "date(printf('%04d-%02d-01', " year ", " month "), '+1 month', '-1 day')"

// The id of the pay-settings row of employee `employee` that applies on date
// `day`: valid from on or before it, open-ended or valid to on or after it;
// the latest start wins, then the highest id. NULL when none applies.
#define KELMIRA_APPLICABLE_SETTINGS_ID(employee, day)                                                         \
  "(SELECT s_.id FROM employee_pay_settings s_ WHERE s_.employee_id = " employee " AND s_.valid_from <= " day \
  " AND (s_.valid_to IS NULL OR s_.valid_to >= " day ") ORDER BY s_.valid_from DESC, s_.id DESC LIMIT 1)"

// "SELECT <the period's columns> FROM payroll_periods p ": a WHERE or ORDER
// BY clause follows.
const std::string& PayrollPeriodSelect();

// The entry of (period, employee); nullopt when there is none.
Result<std::optional<PayrollEntry>> ReadPayrollEntry(const Context& ctx, Connection& conn, std::int64_t period_id,
                                                     std::int64_t employee_id);

// The period with its last reopen reason. Errors: kErrPayrollPeriodNotFound;
// any other failure unchanged.
Result<PayrollPeriod> ReadPayrollPeriod(const Context& ctx, Connection& conn, std::int64_t period_id);

// Only the period's status. Errors: kErrPayrollPeriodNotFound.
Result<std::string> ReadPayrollPeriodStatus(const Context& ctx, Connection& conn, std::int64_t period_id);

// The sum of the amounts in column 0 of every row the bound statement steps
// through, added with Money's overflow check (SQL SUM would overflow with an
// English error text). Errors: kErrMoneyOutOfRange; any step failure unchanged.
Result<Money> SumMoneyColumn(const Context& ctx, Statement& stmt);

// The context operator's id when it is above 0, else none (a NULL column).
std::optional<std::int64_t> AuditOperatorID(const Context& ctx);

}  // namespace kelmira::sqlite::detail
