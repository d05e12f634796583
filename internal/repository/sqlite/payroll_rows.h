// Row helpers shared by the payroll period, entry, loan and report parts of
// the store: the entry column list and its scan, the period read, and the
// rule for the pay settings that apply to a month. Used only inside the
// store's own files; each call runs on a held connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite::detail {

// Every stored column of payroll_entries (alias `pe`), in the order
// ScanPayrollEntry reads them.
#define KELMIRA_PAYROLL_ENTRY_COLUMNS                                                                          \
  "pe.id, pe.period_id, pe.employee_id, pe.entry_status, pe.payroll_type_snapshot, pe.employee_code_snapshot, " \
  "pe.employee_name_snapshot, pe.department_id_snapshot, pe.department_name_snapshot, pe.regular_minutes, "     \
  "pe.sunday_minutes, pe.overtime_minutes, pe.night_minutes, pe.sick_minutes, pe.vacation_minutes, "            \
  "pe.holiday_minutes, pe.work_from_home_minutes, pe.waiting_minutes, pe.mobile_bill_money, "                   \
  "pe.mobile_deduction_money, pe.advance_money, pe.credit_repayment_money, pe.drinks_money, "                   \
  "pe.other_deduction_money, pe.stimulation_money, pe.destimulation_money, pe.other_allowance_money, pe.note, " \
  "pe.account_payment_money, pe.cash_payment_money, pe.regular_rate_snapshot, pe.sick_rate_snapshot, "          \
  "pe.vacation_rate_snapshot, pe.holiday_rate_snapshot, pe.work_from_home_rate_snapshot, "                      \
  "pe.waiting_rate_snapshot, pe.fixed_amount_snapshot, pe.transport_snapshot, pe.transport_mode_snapshot, "     \
  "pe.transport_days, pe.mobile_allowance_snapshot, pe.sunday_bonus_snapshot_bp, "                              \
  "pe.overtime_bonus_snapshot_bp, pe.night_bonus_snapshot_bp, pe.hours_total_money, "                           \
  "pe.allowances_total_money, pe.deductions_total_money, pe.total_payment_money, pe.calculation_version, "      \
  "pe.regular_amount_money, pe.sunday_amount_money, pe.overtime_amount_money, pe.night_amount_money, "          \
  "pe.sick_amount_money, pe.vacation_amount_money, pe.holiday_amount_money, pe.work_from_home_amount_money, "   \
  "pe.waiting_amount_money, pe.fixed_amount_money, pe.transport_amount_money, pe.loan_disbursement_money, "      \
  "pe.legacy_credit_repayment_money, pe.finalized_at, pe.created_at, pe.updated_at"

inline constexpr int kPayrollEntryColumnCount = 65;

// The last day of a period's month as a date text, from the columns `year`
// and `month` of the row in scope.
#define KELMIRA_MONTH_LAST_DAY(year, month) "date(printf('%04d-%02d-01', " year ", " month "), '+1 month', '-1 day')"

// The id of the pay-settings row of employee `employee` that applies on date
// `day`: valid from on or before it, open-ended or valid to on or after it;
// the latest start wins, then the highest id. NULL when none applies.
#define KELMIRA_APPLICABLE_SETTINGS_ID(employee, day)                                                    \
  "(SELECT s_.id FROM employee_pay_settings s_ WHERE s_.employee_id = " employee " AND s_.valid_from <= " \
  day " AND (s_.valid_to IS NULL OR s_.valid_to >= " day ") ORDER BY s_.valid_from DESC, s_.id DESC LIMIT 1)"

// One entry from the KELMIRA_PAYROLL_ENTRY_COLUMNS starting at `first`.
PayrollEntry ScanPayrollEntry(const Statement& stmt, int first);

// The entry of (period, employee); nullopt when there is none.
Result<std::optional<PayrollEntry>> ReadPayrollEntry(const Context& ctx, Connection& conn, std::int64_t period_id,
                                                     std::int64_t employee_id);

// The period with its last reopen reason. Errors: kErrPayrollPeriodNotFound;
// any other failure unchanged.
Result<PayrollPeriod> ReadPayrollPeriod(const Context& ctx, Connection& conn, std::int64_t period_id);

// Only the period's status. Errors: kErrPayrollPeriodNotFound.
Result<std::string> ReadPayrollPeriodStatus(const Context& ctx, Connection& conn, std::int64_t period_id);

// The context operator's id when it is above 0, else none (a NULL column).
std::optional<std::int64_t> AuditOperatorID(const Context& ctx);

// The audit image of an entry: its 55 amounts, times, codes and snapshots,
// keys in ascending order.
nlohmann::ordered_json PayrollEntryAudit(const PayrollEntry& e);

}  // namespace kelmira::sqlite::detail
