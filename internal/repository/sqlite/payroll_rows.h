// Row helpers shared by the employee, payroll period, entry, loan and report
// parts of the store: the entry, period and pay-settings column lists with
// their scans, the period read, and the
// rule for the pay settings that apply to a month. Used only inside the
// store's own files; each call runs on a held connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/sqlite/database.h"
#include "internal/repository/sqlite/sql_now.h"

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

// The entry of (period, employee): inserts all 61 data columns; on conflict
// overwrites the 59 that are not the key, clears the finalization and keeps
// created_at. Binds in KELMIRA_PAYROLL_ENTRY_COLUMNS order without id,
// finalized_at, created_at and updated_at; returns the row id.
inline constexpr char kUpsertPayrollEntrySql[] =
    "INSERT INTO payroll_entries ("
    "period_id, employee_id, entry_status, payroll_type_snapshot, employee_code_snapshot, "
    "employee_name_snapshot, department_id_snapshot, department_name_snapshot, regular_minutes, "
    "sunday_minutes, overtime_minutes, night_minutes, sick_minutes, vacation_minutes, holiday_minutes, "
    "work_from_home_minutes, waiting_minutes, mobile_bill_money, mobile_deduction_money, advance_money, "
    "credit_repayment_money, drinks_money, other_deduction_money, stimulation_money, "
    "destimulation_money, other_allowance_money, note, account_payment_money, cash_payment_money, "
    "regular_rate_snapshot, sick_rate_snapshot, vacation_rate_snapshot, holiday_rate_snapshot, "
    "work_from_home_rate_snapshot, waiting_rate_snapshot, fixed_amount_snapshot, transport_snapshot, "
    "transport_mode_snapshot, transport_days, mobile_allowance_snapshot, sunday_bonus_snapshot_bp, "
    "overtime_bonus_snapshot_bp, night_bonus_snapshot_bp, hours_total_money, allowances_total_money, "
    "deductions_total_money, total_payment_money, calculation_version, regular_amount_money, "
    "sunday_amount_money, overtime_amount_money, night_amount_money, sick_amount_money, "
    "vacation_amount_money, holiday_amount_money, work_from_home_amount_money, waiting_amount_money, "
    "fixed_amount_money, transport_amount_money, loan_disbursement_money, legacy_credit_repayment_money"
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (period_id, employee_id) DO UPDATE SET "
    "entry_status = excluded.entry_status, payroll_type_snapshot = excluded.payroll_type_snapshot, "
    "employee_code_snapshot = excluded.employee_code_snapshot, "
    "employee_name_snapshot = excluded.employee_name_snapshot, "
    "department_id_snapshot = excluded.department_id_snapshot, "
    "department_name_snapshot = excluded.department_name_snapshot, "
    "regular_minutes = excluded.regular_minutes, sunday_minutes = excluded.sunday_minutes, "
    "overtime_minutes = excluded.overtime_minutes, night_minutes = excluded.night_minutes, "
    "sick_minutes = excluded.sick_minutes, vacation_minutes = excluded.vacation_minutes, "
    "holiday_minutes = excluded.holiday_minutes, "
    "work_from_home_minutes = excluded.work_from_home_minutes, "
    "waiting_minutes = excluded.waiting_minutes, mobile_bill_money = excluded.mobile_bill_money, "
    "mobile_deduction_money = excluded.mobile_deduction_money, advance_money = excluded.advance_money, "
    "credit_repayment_money = excluded.credit_repayment_money, drinks_money = excluded.drinks_money, "
    "other_deduction_money = excluded.other_deduction_money, "
    "stimulation_money = excluded.stimulation_money, destimulation_money = excluded.destimulation_money, "
    "other_allowance_money = excluded.other_allowance_money, note = excluded.note, "
    "account_payment_money = excluded.account_payment_money, "
    "cash_payment_money = excluded.cash_payment_money, "
    "regular_rate_snapshot = excluded.regular_rate_snapshot, "
    "sick_rate_snapshot = excluded.sick_rate_snapshot, "
    "vacation_rate_snapshot = excluded.vacation_rate_snapshot, "
    "holiday_rate_snapshot = excluded.holiday_rate_snapshot, "
    "work_from_home_rate_snapshot = excluded.work_from_home_rate_snapshot, "
    "waiting_rate_snapshot = excluded.waiting_rate_snapshot, "
    "fixed_amount_snapshot = excluded.fixed_amount_snapshot, "
    "transport_snapshot = excluded.transport_snapshot, "
    "transport_mode_snapshot = excluded.transport_mode_snapshot, "
    "transport_days = excluded.transport_days, "
    "mobile_allowance_snapshot = excluded.mobile_allowance_snapshot, "
    "sunday_bonus_snapshot_bp = excluded.sunday_bonus_snapshot_bp, "
    "overtime_bonus_snapshot_bp = excluded.overtime_bonus_snapshot_bp, "
    "night_bonus_snapshot_bp = excluded.night_bonus_snapshot_bp, "
    "hours_total_money = excluded.hours_total_money, "
    "allowances_total_money = excluded.allowances_total_money, "
    "deductions_total_money = excluded.deductions_total_money, "
    "total_payment_money = excluded.total_payment_money, "
    "calculation_version = excluded.calculation_version, "
    "regular_amount_money = excluded.regular_amount_money, "
    "sunday_amount_money = excluded.sunday_amount_money, "
    "overtime_amount_money = excluded.overtime_amount_money, "
    "night_amount_money = excluded.night_amount_money, sick_amount_money = excluded.sick_amount_money, "
    "vacation_amount_money = excluded.vacation_amount_money, "
    "holiday_amount_money = excluded.holiday_amount_money, "
    "work_from_home_amount_money = excluded.work_from_home_amount_money, "
    "waiting_amount_money = excluded.waiting_amount_money, "
    "fixed_amount_money = excluded.fixed_amount_money, "
    "transport_amount_money = excluded.transport_amount_money, "
    "loan_disbursement_money = excluded.loan_disbursement_money, "
    "legacy_credit_repayment_money = excluded.legacy_credit_repayment_money, finalized_at = NULL, "
    "updated_at = " KELMIRA_SQL_NOW
    " RETURNING id";

// The last day of a period's month as a date text, from the columns `year`
// and `month` of the row in scope.
#define KELMIRA_MONTH_LAST_DAY(year, month) "date(printf('%04d-%02d-01', " year ", " month "), '+1 month', '-1 day')"

// The id of the pay-settings row of employee `employee` that applies on date
// `day`: valid from on or before it, open-ended or valid to on or after it;
// the latest start wins, then the highest id. NULL when none applies.
#define KELMIRA_APPLICABLE_SETTINGS_ID(employee, day)                                                    \
  "(SELECT s_.id FROM employee_pay_settings s_ WHERE s_.employee_id = " employee " AND s_.valid_from <= " \
  day " AND (s_.valid_to IS NULL OR s_.valid_to >= " day ") ORDER BY s_.valid_from DESC, s_.id DESC LIMIT 1)"

// A payroll_periods row (alias `p`) with its last reopen reason, in the
// order ScanPayrollPeriod reads them; a WHERE or ORDER BY clause follows.
#define KELMIRA_PAYROLL_PERIOD_SELECT                                                                         \
  "SELECT p.id, p.year, p.month, p.status, p.created_at, p.locked_at, p.locked_by, p.locked_by_operator_id, " \
  "p.updated_at, (SELECT a.reason FROM audit_log a WHERE a.entity_type = 'payroll_period' "                   \
  "AND a.entity_id = p.id AND a.action = 'PAYROLL_PERIOD_REOPENED' ORDER BY a.id DESC LIMIT 1) "              \
  "FROM payroll_periods p "

// An employee's columns (alias `e`, with its department `d` and branch `b`
// joined), in the order ScanEmployeeInto reads them.
#define KELMIRA_EMPLOYEE_COLUMNS                                                                          \
  "e.id, e.legacy_code, e.first_name, e.last_name, e.department_id, COALESCE(d.name, ''), e.branch_id, " \
  "COALESCE(b.name, ''), e.payroll_type, e.active, e.created_at, e.updated_at"

inline constexpr int kEmployeeColumnCount = 12;

// The columns of an employee_pay_settings row (alias `s`), in the order
// ScanPaySettingsInto reads them.
#define KELMIRA_PAY_SETTINGS_COLUMNS                                                                          \
  "s.id, s.employee_id, s.valid_from, s.valid_to, s.payroll_type, s.regular_rate_money, s.sick_rate_money, " \
  "s.vacation_rate_money, s.holiday_rate_money, s.work_from_home_rate_money, s.waiting_rate_money, "         \
  "s.fixed_amount_money, s.transport_money, s.transport_mode, s.mobile_allowance_money, s.sunday_bonus_bp, " \
  "s.overtime_bonus_bp, s.night_bonus_bp, s.created_at"

inline constexpr int kPaySettingsColumnCount = 19;

// One employee from the KELMIRA_EMPLOYEE_COLUMNS starting at column 0.
void ScanEmployeeInto(const Statement& stmt, Employee& employee);

// One settings row from the KELMIRA_PAY_SETTINGS_COLUMNS starting at `first`.
void ScanPaySettingsInto(const Statement& stmt, int first, EmployeePaySettings& settings);

// One entry from the KELMIRA_PAYROLL_ENTRY_COLUMNS starting at `first`.
PayrollEntry ScanPayrollEntry(const Statement& stmt, int first);
// The same into an existing record (no copy of the large record when
// filling a long list in place).
void ScanPayrollEntryInto(const Statement& stmt, int first, PayrollEntry& entry);

// The entry of (period, employee); nullopt when there is none.
Result<std::optional<PayrollEntry>> ReadPayrollEntry(const Context& ctx, Connection& conn, std::int64_t period_id,
                                                     std::int64_t employee_id);

// One period from a row of KELMIRA_PAYROLL_PERIOD_SELECT.
PayrollPeriod ScanPayrollPeriod(const Statement& stmt);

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

// The audit image of an entry: its 55 amounts, times, codes and snapshots,
// keys in ascending order.
nlohmann::ordered_json PayrollEntryAudit(const PayrollEntry& e);

}  // namespace kelmira::sqlite::detail
