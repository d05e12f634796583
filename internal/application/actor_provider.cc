/*
 * Supplies the fallback operator and the two helpers that fetch an operator from a provider and
 * wrap it in a child context. The system provider ignores the PIN and returns operator 0. Both
 * helpers go through WithActor, which passes a provider error through unchanged.
 */
#include "internal/application/actor_provider.h"

#include "internal/domain/audit_actor.h"

namespace kelmira {
namespace {

class SystemProvider final : public ActorProvider {
 public:
  Result<AuditActor> AuthorizeCurrentActor(const Context&, std::string_view) override { return System(); }
  Result<AuditActor> CurrentActor(const Context&) override { return System(); }

 private:
  static AuditActor System() { return AuditActor{0, "sustav"}; }
};

Result<ActorContext> WithActor(const Context& ctx, Result<AuditActor> actor) {
  if (!actor.has_value()) return Fail(actor.error());
  // The name is copied first because the actor itself is moved into the context on the next line.
  std::string name = actor->display_name;
  return ActorContext{ContextWithAuditActor(ctx, *std::move(actor)), std::move(name)};
}

}  // namespace

ActorProvider& SystemActorProvider() {
  // A function-local static, so there is one instance and its initialisation is thread-safe.
  static SystemProvider provider;
  return provider;
}

Result<ActorContext> MakeActorContext(const Context& ctx, ActorProvider& provider) {
  return WithActor(ctx, provider.CurrentActor(ctx));
}

Result<ActorContext> MakeAuthorizedActorContext(const Context& ctx, ActorProvider& provider, std::string_view pin) {
  return WithActor(ctx, provider.AuthorizeCurrentActor(ctx, pin));
}

}  // namespace kelmira
