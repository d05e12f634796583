// One row of an audit list as the interface shows it (the employee card's and
// the payroll period's lists alike), made from the stored audit rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/records.h"

namespace kelmira {

struct AuditEntryView {
  std::string created_at;
  std::string actor;
  std::int64_t actor_id = 0;  // 0 when the row names no operator
  std::string action;         // a Croatian label, or the stored code
  std::string reason;         // empty when none
};

// The stored rows in their order, each action named by `label`.
std::vector<AuditEntryView> MakeAuditViews(std::vector<AuditEntry> entries,
                                           std::string_view (*label)(std::string_view action));

}  // namespace kelmira
