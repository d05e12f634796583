// The JSON field lists of PayrollPeriodService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/audit_view_json.h"
#include "internal/application/payroll_period_service.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(PayrollPeriodView) {
  f("id", r.id);
  f("year", r.year);
  f("month", r.month);
  f("label", r.label);
  f("status", r.status);
  f("statusLabel", r.status_label);
  f("createdAt", r.created_at);
  f("lockedAt", r.locked_at);
  f("lockedBy", r.locked_by);
  f("lockedByOperatorId", r.locked_by_operator_id);
  f("updatedAt", r.updated_at);
  f("lastReopenReason", r.last_reopen_reason);
}

KELMIRA_JSON_FIELDS(PayrollPeriodLockValidationView) {
  f("ready", r.ready);
  f("blockers", r.blockers);
}

KELMIRA_JSON_FIELDS(PayrollPeriodLockResult) {
  f("locked", r.locked);
  f("period", r.period);
  f("blockers", r.blockers);
  f("backupCreated", r.backup_created);
  f("backupFileName", r.backup_file_name);
}

KELMIRA_JSON_FIELDS(PayrollPeriodReopenSummaryView) {
  f("period", r.period);
  f("finalizedCount", r.finalized_count);
  f("totalPayment", r.total_payment);
  f("accountPayment", r.account_payment);
  f("cashPayment", r.cash_payment);
  f("operator", r.operator_name);
}

}  // namespace kelmira::json_detail
