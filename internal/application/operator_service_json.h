// The JSON field lists of OperatorService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/operator_service.h"
#include "internal/domain/json.h"

// JSON with the interface's keys, through the domain's field lists:
// to_json/from_json by ADL and the non-throwing DecodeJSON<T>. A session's
// "activeOperator" is null when none is active and "operators" is always an
// array.
namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(CreateOperatorInput) {
  f("displayName", r.display_name);
  f("pin", r.pin);
  f("pinConfirm", r.pin_confirm);
  f("currentPin", r.current_pin);
}

KELMIRA_JSON_FIELDS(UpdateOperatorInput) {
  f("id", r.id);
  f("displayName", r.display_name);
  f("newPin", r.new_pin);
  f("newPinConfirm", r.new_pin_confirm);
  f("currentPin", r.current_pin);
}

KELMIRA_JSON_FIELDS(OperatorView) {
  f("id", r.id);
  f("displayName", r.display_name);
  f("active", r.active);
  f("selected", r.selected);
}

KELMIRA_JSON_FIELDS(OperatorSessionView) {
  f("needsOnboarding", r.needs_onboarding);
  f("suggestedName", r.suggested_name);
  f("activeOperator", r.active_operator);
  f("operators", r.operators);
}

}  // namespace kelmira::json_detail
