/*
 * Builds the Store, writes audit rows and turns uniqueness failures into the domain error.
 * NewStore installs the production release policy first and then runs each option, so an option
 * can replace it. InsertAudit runs inside the caller's transaction. A failed business write or a
 * failed audit insert rolls back both. It takes the actor from the context operator before the
 * name it was passed. MapConstraint only inspects error text, so any caller can wrap an Exec
 * result with it.
 */
#include "internal/repository/sqlite/store.h"

#include <string>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/domain/validation.h"

namespace kelmira::sqlite {
namespace {

// The eight placeholders are bound in this column order by InsertAudit; id and created_at are not
// listed, so the table supplies them.
constexpr char kInsertAuditSql[] =
    "INSERT INTO audit_log (actor, actor_id, action, entity_type, entity_id, before_json, after_json, reason) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kSystemActor = "sustav";

// An absent image is bound as NULL rather than as text, so before_json stays NULL on creations.
std::optional<std::string> EncodeImage(const std::optional<AuditImage>& image) {
  if (!image.has_value()) return std::nullopt;
  return image->Text();
}

}  // namespace

Store::Store(std::shared_ptr<Database> db) : db_(std::move(db)) {}

StoreOption WithReleasePolicy(std::shared_ptr<const ReleasePolicy> policy) {
  return [policy = std::move(policy)](Store& store) { store.set_release_policy(policy); };
}

std::unique_ptr<Store> NewStore(std::shared_ptr<Database> db, std::initializer_list<StoreOption> options) {
  auto store = std::make_unique<Store>(std::move(db));
  // The default is set before the options run, so WithReleasePolicy overrides it; with no options
  // the production policy stays.
  store->set_release_policy(std::make_shared<const ProductionReleasePolicy>());
  for (const StoreOption& option : options) option(*store);
  return store;
}

Status InsertAudit(const Context& ctx, Transaction& tx, std::string_view actor, std::string_view action,
                   std::string_view entity_type, std::int64_t entity_id, const std::optional<AuditImage>& before,
                   const std::optional<AuditImage>& after, std::string_view reason) {
  const std::optional<std::string> before_json = EncodeImage(before);
  const std::optional<std::string> after_json = EncodeImage(after);

  const ContextAuditActor from_context = AuditActorFromContext(ctx);
  std::optional<std::int64_t> actor_id;
  std::string_view actor_name = actor;
  // A context operator with id 0 or below is ignored, and the passed actor is used with a NULL id.
  if (from_context.found && from_context.operator_id > 0) {
    actor_name = from_context.display_name;
    actor_id = from_context.operator_id;
  }
  // Trimming comes after the choice, so a context operator whose name is blank keeps its id but is
  // stored under the name "sustav".
  actor_name = TrimSpace(actor_name);
  if (actor_name.empty()) actor_name = kSystemActor;

  const std::string_view trimmed_reason = TrimSpace(reason);
  // For example, "  " is stored as NULL and " disk " as "disk".
  const std::optional<std::string> stored_reason =
      trimmed_reason.empty() ? std::nullopt : std::optional<std::string>(trimmed_reason);

  RETURN_IF_ERROR(tx.Exec(ctx, kInsertAuditSql, actor_name, actor_id, action, entity_type, entity_id, before_json,
                          after_json, stored_reason));
  return {};
}

Error MapConstraint(const Error& error) {
  // The match is on message text, so only errors whose text contains this phrase become
  // kErrDuplicate.
  if (error.Text().find("UNIQUE constraint failed") != std::string::npos) return Error(kErrDuplicate);
  return error;
}

}  // namespace kelmira::sqlite
