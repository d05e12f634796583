// Operators with PIN: creating, renaming, switching and deactivating them,
// and the one ActorProvider of the running program. Holds no state of its
// own beyond the store reference: safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/operator_store.h"

namespace kelmira {

// Parameters of every PIN derivative this program creates.
inline constexpr std::string_view kOperatorPINAlgorithm = "PBKDF2-SHA256";
inline constexpr int kOperatorPINVersion = 1;
inline constexpr std::int64_t kOperatorPINIterations = 210000;
// Stored derivatives with fewer iterations are never accepted.
inline constexpr std::int64_t kOperatorPINMinIterations = 100000;
inline constexpr std::size_t kOperatorPINSaltBytes = 16;
inline constexpr std::size_t kOperatorPINHashBytes = 32;

struct CreateOperatorInput {
  std::string display_name;
  std::string pin;
  std::string pin_confirm;
  std::string current_pin;  // the active operator's PIN; unused for the first operator
};

struct UpdateOperatorInput {
  std::int64_t id = 0;
  std::string display_name;
  std::string new_pin;  // both new fields blank: keep the PIN
  std::string new_pin_confirm;
  std::string current_pin;  // the active operator's PIN
};

struct OperatorView {
  std::int64_t id = 0;
  std::string display_name;
  bool active = false;
  bool selected = false;  // true for the active operator only
};

struct OperatorSessionView {
  bool needs_onboarding = false;                // no operator is active
  std::string suggested_name;                   // only while needs_onboarding
  std::optional<OperatorView> active_operator;  // JSON null when none
  std::vector<OperatorView> operators;          // all operators; JSON [] when none
};

// Overwrites a PIN held in a string the caller owns (decoded call arguments)
// so that it does not outlive the call, then empties the string.
void ClearPIN(std::string& pin);

// A new PIN derivative (PBKDF2-HMAC-SHA256, 210000 iterations, fresh 16-byte
// salt, 32-byte hash) for a PIN of 4 to 8 ASCII digits. operator_id is 0.
// Errors: kErrInvalidOperatorPIN, "generiranje PIN salta: %w",
// "izrada PIN derivata: %w".
Result<OperatorPIN> DeriveOperatorPIN(std::string_view pin);

// Success when `pin` matches the stored derivative, checked with its own salt
// and iteration count in constant time. A record that is not PBKDF2-SHA256
// version 1 with at least 100000 iterations, a salt of at least 16 bytes and
// a hash of exactly 32 bytes never matches.
// Errors: kErrInvalidOperatorPIN, "provjera PIN-a: %w".
Status VerifyOperatorPIN(const OperatorPIN& stored, std::string_view pin);

class OperatorService final : public ActorProvider {
 public:
  explicit OperatorService(OperatorStore& store) : store_(store) {}

  // All operators, the active one and whether the first operator must still
  // be created (then with the organization's saved operator name).
  Result<OperatorSessionView> Session(const Context& ctx);

  // Creates an operator. Once any operator exists the active operator's PIN
  // (current_pin) is required; the first one needs none and becomes active.
  // Errors: kErrInvalidOperator, kErrInvalidOperatorPIN, kErrNoActiveOperator,
  // kErrDuplicate and other store errors.
  Result<OperatorSessionView> Create(const Context& ctx, const CreateOperatorInput& input);

  // Renames an operator and optionally sets its new PIN, authorised by the
  // active operator's PIN. Errors: kErrInvalidOperator, kErrInvalidOperatorPIN,
  // kErrOperatorNotFound, kErrOperatorInactive, kErrDuplicate, ...
  Result<OperatorSessionView> Update(const Context& ctx, const UpdateOperatorInput& input);

  // Makes operator `id` the active one; `pin` is that operator's own PIN.
  // Errors: kErrInvalidOperatorPIN, kErrOperatorNotFound, kErrOperatorInactive.
  Result<OperatorSessionView> Activate(const Context& ctx, std::int64_t id, std::string_view pin);

  // Deactivates operator `id`, authorised by the active operator's PIN.
  // Errors: kErrInvalidOperator, kErrInvalidOperatorPIN,
  // kErrCannotDeactivateActiveOperator, kErrOperatorNotFound.
  Result<OperatorSessionView> Deactivate(const Context& ctx, std::int64_t id, std::string_view pin);

  // The active operator. Errors: kErrNoActiveOperator.
  Result<AuditActor> CurrentActor(const Context& ctx) override;

  // The active operator once `pin` matches its PIN.
  // Errors: kErrNoActiveOperator, kErrInvalidOperatorPIN.
  Result<AuditActor> AuthorizeCurrentActor(const Context& ctx, std::string_view pin) override;

 private:
  // The operator `id` once `pin` matches its stored derivative.
  Result<Operator> OperatorForPIN(const Context& ctx, std::int64_t id, std::string_view pin);

  OperatorStore& store_;
};

}  // namespace kelmira
