// The JSON field lists of the audit view's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/audit_view.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(AuditEntryView) {
  f("createdAt", r.created_at);
  f("actor", r.actor);
  f("actorId", r.actor_id);
  f("action", r.action);
  f("reason", r.reason);
}

}  // namespace kelmira::json_detail
