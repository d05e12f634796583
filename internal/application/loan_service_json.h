// The JSON field lists of LoanService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/loan_service.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(CreateLoanInput) {
  f("type", r.type);
  f("issuedOn", r.issued_on);
  f("principal", r.principal);
  f("plannedInstallment", r.planned_installment);
  f("note", r.note);
}

KELMIRA_JSON_FIELDS(EmployeeLoanView) {
  f("id", r.id);
  f("type", r.type);
  f("typeLabel", r.type_label);
  f("issuedOn", r.issued_on);
  f("principal", r.principal);
  f("plannedInstallment", r.planned_installment);
  f("repaid", r.repaid);
  f("remaining", r.remaining);
  f("status", r.status);
  f("statusLabel", r.status_label);
  f("note", r.note);
}

}  // namespace kelmira::json_detail
