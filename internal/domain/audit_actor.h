// The operator on whose behalf a request runs, carried in the request context
// under a key private to this file pair. Plain functions over immutable
// contexts: safe to use from several threads.
#pragma once

#include <cstdint>
#include <string>

#include "internal/domain/context.h"
#include "internal/domain/records.h"

namespace kelmira {

// What AuditActorFromContext found.
struct ContextAuditActor {
  std::int64_t operator_id = 0;
  std::string display_name;
  // True when the context holds an AuditActor whose name is not blank after
  // trimming. The id is reported even when this is false.
  bool found = false;
};

// The AuditActor of `ctx` (or of its nearest parent that has one); id 0, an
// empty name and found = false when there is none.
ContextAuditActor AuditActorFromContext(const Context& ctx);

// A child of `ctx` that carries `actor` for AuditActorFromContext.
Context ContextWithAuditActor(const Context& ctx, AuditActor actor);

}  // namespace kelmira
