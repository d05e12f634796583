// The JSON field lists of EmployeeService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/audit_view_json.h"
#include "internal/application/employee_service.h"
#include "internal/domain/json.h"

// JSON forms with the interface's key names: ToJSON, DecodeJSON and
// nlohmann's to_json/from_json of internal/domain/json.h work on these
// records as on the domain records.
namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(EmployeeInput) {
  f("id", r.id);
  f("code", r.code);
  f("firstName", r.first_name);
  f("lastName", r.last_name);
  f("departmentId", r.department_id);
  f("branchId", r.branch_id);
  f("payrollType", r.payroll_type);
}

KELMIRA_JSON_FIELDS(PaySettingsInput) {
  f("validFrom", r.valid_from);
  f("payrollType", r.payroll_type);
  f("regularRate", r.regular_rate);
  f("sickRate", r.sick_rate);
  f("vacationRate", r.vacation_rate);
  f("holidayRate", r.holiday_rate);
  f("workFromHomeRate", r.work_from_home_rate);
  f("waitingRate", r.waiting_rate);
  f("fixedAmount", r.fixed_amount);
  f("transport", r.transport);
  f("transportMode", r.transport_mode);
  f("mobileAllowance", r.mobile_allowance);
  f("sundayBonus", r.sunday_bonus);
  f("overtimeBonus", r.overtime_bonus);
  f("nightBonus", r.night_bonus);
}

KELMIRA_JSON_FIELDS(CreateEmployeeInput) {
  f("employee", r.employee);
  f("settings", r.settings);
}

KELMIRA_JSON_FIELDS(StaleEntryView) {
  f("periodId", r.period_id);
  f("periodLabel", r.period_label);
}

KELMIRA_JSON_FIELDS(EmployeeView) {
  f("employee", r.employee);
  f("active", r.active);
  f("settings", r.settings);
  f("staleEntries", r.stale_entries);
}

KELMIRA_JSON_FIELDS(EmployeeListItem) {
  f("id", r.id);
  f("code", r.code);
  f("fullName", r.full_name);
  f("departmentName", r.department_name);
  f("branchName", r.branch_name);
  f("payrollType", r.payroll_type);
  f("mainCompensation", r.main_compensation);
  f("active", r.active);
}

KELMIRA_JSON_FIELDS(LookupInput) {
  f("id", r.id);
  f("code", r.code);
  f("name", r.name);
  f("active", r.active);
}

KELMIRA_JSON_FIELDS(OrganizationSettingsInput) {
  f("employerName", r.employer_name);
  f("employerAddress", r.employer_address);
  f("employerTaxId", r.employer_tax_id);
  f("operatorName", r.operator_name);
}

}  // namespace kelmira::json_detail
