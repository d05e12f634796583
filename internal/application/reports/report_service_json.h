// The JSON field lists of ReportService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/reports/report_service.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(ReportFilterInput) {
  f("type", r.type);
  f("periodId", r.period_id);
  f("departmentId", r.department_id);
  f("employeeId", r.employee_id);
}

KELMIRA_JSON_FIELDS(ReportValueView) {
  f("label", r.label);
  f("value", r.value);
}

KELMIRA_JSON_FIELDS(ReportPreview) {
  f("type", r.type);
  f("title", r.title);
  f("subtitle", r.subtitle);
  f("columns", r.columns);
  f("rows", r.rows);
  f("totals", r.totals);
  f("note", r.note);
  f("entryCount", r.entry_count);
  f("locked", r.locked);
  f("pdfFileName", r.pdf_file_name);
  f("employerName", r.employer_name);
  f("employerAddress", r.employer_address);
  f("employerTaxId", r.employer_tax_id);
  f("operatorName", r.operator_name);
  f("employeeCode", r.employee_code);
  f("employeeName", r.employee_name);
  f("departmentName", r.department_name);
  f("payrollType", r.payroll_type);
}

}  // namespace kelmira::json_detail
