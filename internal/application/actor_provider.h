// Who the current operator is, with or without a PIN check, and the helpers
// that put that operator into a request context for the audit writer.
// Implementations must be safe to call from several threads.
#pragma once

#include <string>
#include <string_view>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class ActorProvider {
 public:
  virtual ~ActorProvider() = default;
  // The active operator after its PIN has been checked.
  virtual Result<AuditActor> AuthorizeCurrentActor(const Context& ctx, std::string_view pin) = 0;
  // The active operator, no PIN.
  virtual Result<AuditActor> CurrentActor(const Context& ctx) = 0;
};

// Answers both operations with operator 0 named "sustav", checking nothing.
// Services constructed without a provider fall back to it.
ActorProvider& SystemActorProvider();

struct ActorContext {
  Context ctx;               // a child context carrying the AuditActor
  std::string display_name;  // the actor's display name
};

// CurrentActor, then a child context carrying it.
Result<ActorContext> MakeActorContext(const Context& ctx, ActorProvider& provider);
// AuthorizeCurrentActor with `pin`, then a child context carrying it.
Result<ActorContext> MakeAuthorizedActorContext(const Context& ctx, ActorProvider& provider, std::string_view pin);

}  // namespace kelmira
