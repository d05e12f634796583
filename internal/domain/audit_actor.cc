#include "internal/domain/audit_actor.h"

#include <any>
#include <utility>

#include "internal/domain/validation.h"

namespace kelmira {
namespace {

// Only its address matters: nothing outside this file can store or read a
// value under it.
constexpr char kAuditActorKey = 0;

}  // namespace

ContextAuditActor AuditActorFromContext(const Context& ctx) {
  const std::any* value = ctx.Value(&kAuditActorKey);
  if (value == nullptr) return {};
  const auto* actor = std::any_cast<AuditActor>(value);
  if (actor == nullptr) return {};
  return ContextAuditActor{actor->operator_id, actor->display_name, !IsBlank(actor->display_name)};
}

Context ContextWithAuditActor(const Context& ctx, AuditActor actor) {
  return ctx.WithValue(&kAuditActorKey, std::any(std::move(actor)));
}

}  // namespace kelmira
