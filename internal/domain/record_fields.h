// The field tables of the wide records (payroll entry, pay settings,
// employee, payroll period): each field once, with its stored column, its
// JSON key and its key in the audit image. The store's column lists, row
// scans, binds and audit images and the records' JSON forms are all derived
// from these tables. Constant data: safe to use from several threads.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>

#include "internal/domain/records.h"

namespace kelmira {

// How a field takes part in the rows of its table.
enum class FieldColumn {
  kWritten,     // a column written by the record's insert and update
  kInserted,    // a column written by the insert only: the row's key, or a
                // value that a statement of its own changes later
  kReadOnly,    // a column only read here: set by the database or by a
                // statement of its own (stamps, end dates, status changes)
  kExpression,  // read from an SQL expression over the select's joins
  kNone,        // not in the database
};

// One field of record R with a member of type M. `column` is the column's
// name in the record's table, or the SQL expression of a kExpression field;
// an empty `json` or `audit` leaves the field out of that form.
template <typename R, typename M>
struct Field {
  std::string_view name;
  M R::*member;
  FieldColumn column_use;
  std::string_view column;
  std::string_view json;
  std::string_view audit;
};

// Specialised below for each wide record: kSqlTable, kSqlAlias (the alias
// every select uses for the table) and kFields, in declaration order, which
// is also the order of the JSON keys.
template <typename R>
struct FieldTable;

// Calls f(field) for each row of R's table, in order.
template <typename R, typename F>
constexpr void ForEachField(F&& f) {
  std::apply([&f](const auto&... field) { (f(field), ...); }, FieldTable<R>::kFields);
}

template <typename R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(FieldTable<R>::kFields)>;

// Calls f(json key, member) for each field of `record` that has a JSON key,
// in table order; `record` may be const. The JSON field lists of the wide
// records are this walk.
template <typename R, typename Record, typename F>
void VisitJSONFields(Record& record, F&& f) {
  ForEachField<R>([&](const auto& field) {
    if (!field.json.empty()) f(field.json.data(), record.*(field.member));
  });
}

template <>
struct FieldTable<Employee> {
  using enum FieldColumn;
  using E = Employee;
  static constexpr std::string_view kSqlTable = "employees";
  static constexpr std::string_view kSqlAlias = "e";
  static constexpr std::tuple kFields{
      Field{"id", &E::id, kReadOnly, "id", "id", ""},
      Field{"code", &E::code, kWritten, "legacy_code", "code", "code"},
      Field{"first_name", &E::first_name, kWritten, "first_name", "firstName", ""},
      Field{"last_name", &E::last_name, kWritten, "last_name", "lastName", ""},
      Field{"department_id", &E::department_id, kWritten, "department_id", "departmentId", "departmentId"},
      Field{"department_name", &E::department_name, kExpression, "COALESCE(d.name, '')", "departmentName", ""},
      Field{"branch_id", &E::branch_id, kWritten, "branch_id", "branchId", "branchId"},
      Field{"branch_name", &E::branch_name, kExpression, "COALESCE(b.name, '')", "branchName", ""},
      Field{"payroll_type", &E::payroll_type, kInserted, "payroll_type", "payrollType", "payrollType"},
      Field{"active", &E::active, kInserted, "active", "active", "active"},
      Field{"created_at", &E::created_at, kReadOnly, "created_at", "createdAt", ""},
      Field{"updated_at", &E::updated_at, kReadOnly, "updated_at", "updatedAt", ""},
  };
};

template <>
struct FieldTable<EmployeePaySettings> {
  using enum FieldColumn;
  using S = EmployeePaySettings;
  static constexpr std::string_view kSqlTable = "employee_pay_settings";
  static constexpr std::string_view kSqlAlias = "s";
  static constexpr std::tuple kFields{
      Field{"id", &S::id, kReadOnly, "id", "id", ""},
      Field{"employee_id", &S::employee_id, kInserted, "employee_id", "employeeId", ""},
      Field{"valid_from", &S::valid_from, kWritten, "valid_from", "validFrom", ""},
      Field{"valid_to", &S::valid_to, kReadOnly, "valid_to", "validTo", ""},
      Field{"payroll_type", &S::payroll_type, kWritten, "payroll_type", "payrollType", ""},
      Field{"regular_rate", &S::regular_rate, kWritten, "regular_rate_money", "regularRate", ""},
      Field{"sick_rate", &S::sick_rate, kWritten, "sick_rate_money", "sickRate", ""},
      Field{"vacation_rate", &S::vacation_rate, kWritten, "vacation_rate_money", "vacationRate", ""},
      Field{"holiday_rate", &S::holiday_rate, kWritten, "holiday_rate_money", "holidayRate", ""},
      Field{"work_from_home_rate", &S::work_from_home_rate, kWritten, "work_from_home_rate_money", "workFromHomeRate",
            ""},
      Field{"waiting_rate", &S::waiting_rate, kWritten, "waiting_rate_money", "waitingRate", ""},
      Field{"fixed_amount", &S::fixed_amount, kWritten, "fixed_amount_money", "fixedAmount", ""},
      Field{"transport", &S::transport, kWritten, "transport_money", "transport", ""},
      Field{"transport_mode", &S::transport_mode, kWritten, "transport_mode", "transportMode", ""},
      Field{"mobile_allowance", &S::mobile_allowance, kWritten, "mobile_allowance_money", "mobileAllowance", ""},
      Field{"sunday_bonus_bp", &S::sunday_bonus_bp, kWritten, "sunday_bonus_bp", "sundayBonusBp", ""},
      Field{"overtime_bonus_bp", &S::overtime_bonus_bp, kWritten, "overtime_bonus_bp", "overtimeBonusBp", ""},
      Field{"night_bonus_bp", &S::night_bonus_bp, kWritten, "night_bonus_bp", "nightBonusBp", ""},
      Field{"created_at", &S::created_at, kReadOnly, "created_at", "createdAt", ""},
  };
};

template <>
struct FieldTable<PayrollPeriod> {
  using enum FieldColumn;
  using P = PayrollPeriod;
  static constexpr std::string_view kSqlTable = "payroll_periods";
  static constexpr std::string_view kSqlAlias = "p";
  static constexpr std::tuple kFields{
      Field{"id", &P::id, kReadOnly, "id", "id", ""},
      Field{"year", &P::year, kReadOnly, "year", "year", ""},
      Field{"month", &P::month, kReadOnly, "month", "month", ""},
      Field{"status", &P::status, kReadOnly, "status", "status", ""},
      Field{"created_at", &P::created_at, kReadOnly, "created_at", "createdAt", ""},
      Field{"locked_at", &P::locked_at, kReadOnly, "locked_at", "lockedAt", ""},
      Field{"locked_by", &P::locked_by, kReadOnly, "locked_by", "lockedBy", ""},
      Field{"locked_by_operator_id", &P::locked_by_operator_id, kReadOnly, "locked_by_operator_id",
            "lockedByOperatorId", ""},
      Field{"updated_at", &P::updated_at, kReadOnly, "updated_at", "updatedAt", ""},
      // The reason of the month's last reopening, from its audit rows.
      Field{"last_reopen_reason", &P::last_reopen_reason, kExpression,
            "(SELECT a.reason FROM audit_log a WHERE a.entity_type = 'payroll_period' AND a.entity_id = p.id "
            "AND a.action = 'PAYROLL_PERIOD_REOPENED' ORDER BY a.id DESC LIMIT 1)",
            "lastReopenReason", ""},
  };
};

// The rates, modes and bonuses are the employee's settings as the entry was
// saved with them (the *_snapshot columns); fixed_amount is the settings'
// monthly amount and fixed_result_amount the amount paid for it.
template <>
struct FieldTable<PayrollEntry> {
  using enum FieldColumn;
  using P = PayrollEntry;
  static constexpr std::string_view kSqlTable = "payroll_entries";
  static constexpr std::string_view kSqlAlias = "pe";
  static constexpr std::tuple kFields{
      Field{"id", &P::id, kReadOnly, "id", "id", ""},
      Field{"period_id", &P::period_id, kInserted, "period_id", "periodId", "periodId"},
      Field{"employee_id", &P::employee_id, kInserted, "employee_id", "employeeId", "employeeId"},
      Field{"status", &P::status, kWritten, "entry_status", "status", "status"},
      Field{"payroll_type", &P::payroll_type, kWritten, "payroll_type_snapshot", "payrollType", "payrollType"},
      Field{"employee_code_snapshot", &P::employee_code_snapshot, kWritten, "employee_code_snapshot",
            "employeeCodeSnapshot", ""},
      Field{"employee_name_snapshot", &P::employee_name_snapshot, kWritten, "employee_name_snapshot",
            "employeeNameSnapshot", ""},
      Field{"department_id_snapshot", &P::department_id_snapshot, kWritten, "department_id_snapshot",
            "departmentIdSnapshot", ""},
      Field{"department_name_snapshot", &P::department_name_snapshot, kWritten, "department_name_snapshot",
            "departmentNameSnapshot", ""},
      Field{"regular_minutes", &P::regular_minutes, kWritten, "regular_minutes", "regularMinutes", "regularMinutes"},
      Field{"sunday_minutes", &P::sunday_minutes, kWritten, "sunday_minutes", "sundayMinutes", "sundayMinutes"},
      Field{"overtime_minutes", &P::overtime_minutes, kWritten, "overtime_minutes", "overtimeMinutes",
            "overtimeMinutes"},
      Field{"night_minutes", &P::night_minutes, kWritten, "night_minutes", "nightMinutes", "nightMinutes"},
      Field{"sick_minutes", &P::sick_minutes, kWritten, "sick_minutes", "sickMinutes", "sickMinutes"},
      Field{"vacation_minutes", &P::vacation_minutes, kWritten, "vacation_minutes", "vacationMinutes",
            "vacationMinutes"},
      Field{"holiday_minutes", &P::holiday_minutes, kWritten, "holiday_minutes", "holidayMinutes", "holidayMinutes"},
      Field{"work_from_home_minutes", &P::work_from_home_minutes, kWritten, "work_from_home_minutes",
            "workFromHomeMinutes", "workFromHomeMinutes"},
      Field{"waiting_minutes", &P::waiting_minutes, kWritten, "waiting_minutes", "waitingMinutes", "waitingMinutes"},
      Field{"mobile_bill", &P::mobile_bill, kWritten, "mobile_bill_money", "mobileBill", "mobileBill"},
      Field{"mobile_deduction", &P::mobile_deduction, kWritten, "mobile_deduction_money", "mobileDeduction",
            "mobileDeduction"},
      Field{"advance", &P::advance, kWritten, "advance_money", "advance", "advance"},
      Field{"loan_disbursement", &P::loan_disbursement, kWritten, "loan_disbursement_money", "loanDisbursement",
            "loanDisbursement"},
      Field{"credit_repayment", &P::credit_repayment, kWritten, "credit_repayment_money", "creditRepayment",
            "creditRepayment"},
      Field{"legacy_credit_repayment", &P::legacy_credit_repayment, kWritten, "legacy_credit_repayment_money",
            "legacyCreditRepayment", ""},
      Field{"drinks", &P::drinks, kWritten, "drinks_money", "drinks", "drinks"},
      Field{"other_deduction", &P::other_deduction, kWritten, "other_deduction_money", "otherDeduction",
            "otherDeduction"},
      Field{"stimulation", &P::stimulation, kWritten, "stimulation_money", "stimulation", "stimulation"},
      Field{"destimulation", &P::destimulation, kWritten, "destimulation_money", "destimulation", "destimulation"},
      Field{"other_allowance", &P::other_allowance, kWritten, "other_allowance_money", "otherAllowance",
            "otherAllowance"},
      Field{"note", &P::note, kWritten, "note", "note", ""},
      Field{"account_payment", &P::account_payment, kWritten, "account_payment_money", "accountPayment",
            "accountPayment"},
      Field{"cash_payment", &P::cash_payment, kWritten, "cash_payment_money", "cashPayment", "cashPayment"},
      Field{"regular_rate", &P::regular_rate, kWritten, "regular_rate_snapshot", "regularRate", "regularRateSnapshot"},
      Field{"sick_rate", &P::sick_rate, kWritten, "sick_rate_snapshot", "sickRate", "sickRateSnapshot"},
      Field{"vacation_rate", &P::vacation_rate, kWritten, "vacation_rate_snapshot", "vacationRate",
            "vacationRateSnapshot"},
      Field{"holiday_rate", &P::holiday_rate, kWritten, "holiday_rate_snapshot", "holidayRate", "holidayRateSnapshot"},
      Field{"work_from_home_rate", &P::work_from_home_rate, kWritten, "work_from_home_rate_snapshot",
            "workFromHomeRate", "workFromHomeRateSnapshot"},
      Field{"waiting_rate", &P::waiting_rate, kWritten, "waiting_rate_snapshot", "waitingRate", "waitingRateSnapshot"},
      Field{"fixed_amount", &P::fixed_amount, kWritten, "fixed_amount_snapshot", "fixedAmount", "fixedAmountSnapshot"},
      Field{"transport", &P::transport, kWritten, "transport_snapshot", "transport", "transportSnapshot"},
      Field{"transport_mode", &P::transport_mode, kWritten, "transport_mode_snapshot", "transportMode",
            "transportModeSnapshot"},
      Field{"transport_days", &P::transport_days, kWritten, "transport_days", "transportDays", "transportDays"},
      Field{"mobile_allowance", &P::mobile_allowance, kWritten, "mobile_allowance_snapshot", "mobileAllowance",
            "mobileAllowanceSnapshot"},
      Field{"sunday_bonus_bp", &P::sunday_bonus_bp, kWritten, "sunday_bonus_snapshot_bp", "sundayBonusBp",
            "sundayBonusSnapshotBp"},
      Field{"overtime_bonus_bp", &P::overtime_bonus_bp, kWritten, "overtime_bonus_snapshot_bp", "overtimeBonusBp",
            "overtimeBonusSnapshotBp"},
      Field{"night_bonus_bp", &P::night_bonus_bp, kWritten, "night_bonus_snapshot_bp", "nightBonusBp",
            "nightBonusSnapshotBp"},
      Field{"calculation_version", &P::calculation_version, kWritten, "calculation_version", "calculationVersion",
            "calculationVersion"},
      Field{"regular_amount", &P::regular_amount, kWritten, "regular_amount_money", "regularAmount", "regularAmount"},
      Field{"sunday_amount", &P::sunday_amount, kWritten, "sunday_amount_money", "sundayAmount", "sundayAmount"},
      Field{"overtime_amount", &P::overtime_amount, kWritten, "overtime_amount_money", "overtimeAmount",
            "overtimeAmount"},
      Field{"night_amount", &P::night_amount, kWritten, "night_amount_money", "nightAmount", "nightAmount"},
      Field{"sick_amount", &P::sick_amount, kWritten, "sick_amount_money", "sickAmount", "sickAmount"},
      Field{"vacation_amount", &P::vacation_amount, kWritten, "vacation_amount_money", "vacationAmount",
            "vacationAmount"},
      Field{"holiday_amount", &P::holiday_amount, kWritten, "holiday_amount_money", "holidayAmount", "holidayAmount"},
      Field{"work_from_home_amount", &P::work_from_home_amount, kWritten, "work_from_home_amount_money",
            "workFromHomeAmount", "workFromHomeAmount"},
      Field{"waiting_amount", &P::waiting_amount, kWritten, "waiting_amount_money", "waitingAmount", "waitingAmount"},
      Field{"fixed_result_amount", &P::fixed_result_amount, kWritten, "fixed_amount_money", "fixedResultAmount",
            "fixedAmount"},
      Field{"transport_amount", &P::transport_amount, kWritten, "transport_amount_money", "transportAmount",
            "transportAmount"},
      Field{"hours_total", &P::hours_total, kWritten, "hours_total_money", "hoursTotal", "hoursTotal"},
      Field{"allowances_total", &P::allowances_total, kWritten, "allowances_total_money", "allowancesTotal",
            "allowancesTotal"},
      Field{"deductions_total", &P::deductions_total, kWritten, "deductions_total_money", "deductionsTotal",
            "deductionsTotal"},
      Field{"total_payment", &P::total_payment, kWritten, "total_payment_money", "totalPayment", "totalPayment"},
      Field{"finalized_at", &P::finalized_at, kReadOnly, "finalized_at", "finalizedAt", ""},
      Field{"created_at", &P::created_at, kReadOnly, "created_at", "createdAt", ""},
      Field{"updated_at", &P::updated_at, kReadOnly, "updated_at", "updatedAt", ""},
  };
};

}  // namespace kelmira
