/*
 * Turns stored audit rows into view rows, moving strings out of the by-value vector and naming
 * each action through the caller's label function.
 */
#include "internal/application/audit_view.h"

#include <utility>

namespace kelmira {

std::vector<AuditEntryView> MakeAuditViews(std::vector<AuditEntry> entries,
                                           std::string_view (*label)(std::string_view action)) {
  std::vector<AuditEntryView> views;
  views.reserve(entries.size());
  for (AuditEntry& entry : entries) {
    AuditEntryView view;
    view.created_at = std::move(entry.created_at);
    view.actor = std::move(entry.actor);
    // A missing operator id becomes 0 and a missing reason an empty string, matching the view's
    // field defaults.
    view.actor_id = entry.actor_id.value_or(0);
    // The label's string_view is copied at once into the view's own string.
    view.action = std::string(label(entry.action));
    view.reason = entry.reason.value_or("");
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace kelmira
