// The JSON field lists of PayrollEntryService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/payroll_entry_service.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

// totalPayment is already a formatted money text, so the key carries a string, 0,00 KM for an
// employee without an entry.
KELMIRA_JSON_FIELDS(PayrollEmployeeListItem) {
  f("employeeId", r.employee_id);
  f("code", r.code);
  f("fullName", r.full_name);
  f("departmentName", r.department_name);
  f("payrollType", r.payroll_type);
  f("status", r.status);
  f("statusLabel", r.status_label);
  f("totalPayment", r.total_payment);
  f("supported", r.supported);
}

// The keys shared with the list item (employeeId, code, fullName, departmentName, payrollType)
// have the same names, so both lists read these fields alike.
KELMIRA_JSON_FIELDS(PayrollEmployeeCandidateView) {
  f("employeeId", r.employee_id);
  f("code", r.code);
  f("fullName", r.full_name);
  f("departmentName", r.department_name);
  f("payrollType", r.payroll_type);
  f("hasSavedEntry", r.has_saved_entry);
  f("entryLabel", r.entry_label);
}

// The listing order is the key order of the encoded object. The transport-grid test compares an
// encoded row with its exact text, so reordering these lines changes that output.
KELMIRA_JSON_FIELDS(PayrollTransportEntryView) {
  f("employeeId", r.employee_id);
  f("employeeCode", r.employee_code);
  f("employeeName", r.employee_name);
  f("departmentName", r.department_name);
  f("dailyRate", r.daily_rate);
  f("transportDays", r.transport_days);
  f("transportAmount", r.transport_amount);
  f("status", r.status);
  f("statusLabel", r.status_label);
  f("readOnly", r.read_only);
  f("error", r.error);
}

// amount stays a text in money input form, so a malformed amount still decodes and is refused
// later by ParseLoanRepayments with its own text.
KELMIRA_JSON_FIELDS(PayrollLoanRepaymentInput) {
  f("loanId", r.loan_id);
  f("amount", r.amount);
}

// Every input is a text, decoded for Save and encoded under input in PayrollEntryView. This keeps
// parsing and its failure texts in the service rather than in decoding.
KELMIRA_JSON_FIELDS(PayrollEntryInput) {
  f("regularTime", r.regular_time);
  f("sundayTime", r.sunday_time);
  f("overtimeTime", r.overtime_time);
  f("nightTime", r.night_time);
  f("sickTime", r.sick_time);
  f("vacationTime", r.vacation_time);
  f("holidayTime", r.holiday_time);
  f("workFromHomeTime", r.work_from_home_time);
  f("waitingTime", r.waiting_time);
  f("transportDays", r.transport_days);
  f("mobileBill", r.mobile_bill);
  f("advance", r.advance);
  f("creditRepayment", r.credit_repayment);
  f("drinks", r.drinks);
  f("otherDeduction", r.other_deduction);
  f("stimulation", r.stimulation);
  f("destimulation", r.destimulation);
  f("otherAllowance", r.other_allowance);
  f("accountPayment", r.account_payment);
  // An empty optional encodes as JSON null, which the unsupported-type test checks for
  // loanRepayments.
  f("loanRepayments", r.loan_repayments);
  f("note", r.note);
  f("completed", r.completed);
}

KELMIRA_JSON_FIELDS(PayrollRatesView) {
  f("regularRate", r.regular_rate);
  f("sickRate", r.sick_rate);
  f("vacationRate", r.vacation_rate);
  f("holidayRate", r.holiday_rate);
  f("workFromHomeRate", r.work_from_home_rate);
  f("waitingRate", r.waiting_rate);
  f("fixedAmount", r.fixed_amount);
  f("transport", r.transport);
  f("mobileAllowance", r.mobile_allowance);
  f("transportMode", r.transport_mode);
  f("sundayBonus", r.sunday_bonus);
  f("overtimeBonus", r.overtime_bonus);
  f("nightBonus", r.night_bonus);
}

KELMIRA_JSON_FIELDS(PayrollResultView) {
  f("regularAmount", r.regular_amount);
  f("sundayAmount", r.sunday_amount);
  f("overtimeAmount", r.overtime_amount);
  f("nightAmount", r.night_amount);
  f("sickAmount", r.sick_amount);
  f("vacationAmount", r.vacation_amount);
  f("holidayAmount", r.holiday_amount);
  f("workFromHomeAmount", r.work_from_home_amount);
  f("waitingAmount", r.waiting_amount);
  f("fixedAmount", r.fixed_amount);
  f("transportAmount", r.transport_amount);
  f("loanDisbursement", r.loan_disbursement);
  f("mobileDeduction", r.mobile_deduction);
  f("totalTime", r.total_time);
  f("hoursTotal", r.hours_total);
  f("allowancesTotal", r.allowances_total);
  f("deductionsTotal", r.deductions_total);
  f("totalPayment", r.total_payment);
  f("accountPayment", r.account_payment);
  f("cashPayment", r.cash_payment);
}

KELMIRA_JSON_FIELDS(PayrollLoanView) {
  f("loanId", r.loan_id);
  f("type", r.type);
  f("typeLabel", r.type_label);
  f("issuedOn", r.issued_on);
  f("principal", r.principal);
  f("plannedInstallment", r.planned_installment);
  f("remainingBefore", r.remaining_before);
  f("currentRepayment", r.current_repayment);
  f("note", r.note);
}

// field holds one of the input keys listed for PayrollEntryInput, such as accountPayment or
// transportDays, so the message can be placed beside the input decoded under that same key.
KELMIRA_JSON_FIELDS(PayrollEntryFieldError) {
  f("field", r.field);
  f("message", r.message);
}

// The save-then-Get test compares the dumps of two encoded views, so only the fields listed here
// take part in that comparison.
KELMIRA_JSON_FIELDS(PayrollEntryView) {
  f("periodId", r.period_id);
  f("periodLabel", r.period_label);
  f("periodStatus", r.period_status);
  f("employeeId", r.employee_id);
  f("employeeCode", r.employee_code);
  f("employeeName", r.employee_name);
  f("departmentName", r.department_name);
  f("payrollType", r.payroll_type);
  f("supported", r.supported);
  f("readOnly", r.read_only);
  f("status", r.status);
  f("statusLabel", r.status_label);
  f("input", r.input);
  f("rates", r.rates);
  f("result", r.result);
  // Like input.loanRepayments, loans encodes as null for an unsupported payroll type, not as an
  // empty list.
  f("loans", r.loans);
  f("settingsChanged", r.settings_changed);
  f("fieldErrors", r.field_errors);
  f("formError", r.form_error);
}

}  // namespace kelmira::json_detail
