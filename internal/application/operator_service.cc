/*
 * Turns operator PINs into salted PBKDF2-HMAC-SHA256 records, checks offered PINs against them,
 * and on top of that runs OperatorService, which puts every change to operators behind a PIN
 * check. Each changing method first validates its input, then authorises through OperatorForPIN,
 * either directly or via AuthorizeCurrentActor. It then puts the resulting actor into a copy of
 * the context, calls the store with that context and returns a fresh Session view. The service
 * keeps no state but the store reference. Derived keys live in SecretBytes buffers that are wiped
 * when they leave scope.
 */
#include "internal/application/operator_service.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <utility>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

// A fixed-size byte buffer that is wiped when it goes out of scope, for
// derived keys.
template <std::size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  // Copying is deleted, and with no move declared either, each key has a single buffer that is
  // wiped once by its destructor.
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  // OPENSSL_cleanse is used instead of a plain fill so that the wipe is not optimised away as a
  // dead store.
  ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return N; }

 private:
  std::array<unsigned char, N> bytes_{};
};

// The PIN as given (never trimmed): 4 to 8 bytes, each an ASCII digit.
bool PINFollowsRule(std::string_view pin) {
  // Length is counted in bytes, so a multi-byte UTF-8 character adds several bytes and then fails
  // the ASCII digit test below.
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The latest OpenSSL error of this thread as text (the queue is cleared).
Error OpenSSLError(std::string_view what) {
  // ERR_get_error pops the earliest queued code; when the queue is empty the caller's description
  // becomes the whole message, and otherwise the OpenSSL text replaces it.
  unsigned long code = ERR_get_error();
  if (code == 0) return Error::New(std::string(what));
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  // Remaining entries are dropped so that a later failure on this thread does not report them.
  ERR_clear_error();
  return Error::New(std::string(text.data()));
}

// PBKDF2-HMAC-SHA256 of `pin` into `out`.
template <std::size_t N>
Status Pbkdf2(std::string_view pin, std::string_view salt, std::int64_t iterations, SecretBytes<N>& out) {
  // OpenSSL takes the count, salt length and key length as int, so values beyond INT_MAX are
  // refused instead of being narrowed. Zero or negative counts are refused too. The PIN length is
  // not bounded here; both callers pass only PINs that passed PINFollowsRule, which are at most 8
  // bytes.
  if (iterations <= 0 || iterations > INT_MAX) return Fail(Error::New("broj iteracija je izvan podržanog raspona"));
  if (salt.size() > INT_MAX) return Fail(Error::New("sol je predugačka"));
  int ok = PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(N), out.data());
  // PKCS5_PBKDF2_HMAC returns 1 on success; any other result becomes the OpenSSL error text.
  if (ok != 1) return Fail(OpenSSLError("PBKDF2 nije uspio"));
  return {};
}

// Algorithm, version and hash length must match the current constants exactly, while iterations
// and salt need only reach their minimums. So 150000 iterations with a 16-byte salt is usable, but
// 99999 iterations or a 31-byte hash is not.
bool StoredRecordUsable(const OperatorPIN& stored) {
  return stored.algorithm == kOperatorPINAlgorithm && stored.version == kOperatorPINVersion &&
         stored.iterations >= kOperatorPINMinIterations && stored.salt.size() >= kOperatorPINSaltBytes &&
         stored.hash.size() == kOperatorPINHashBytes;
}

AuditActor ActorOf(const Operator& op) { return AuditActor{op.id, op.display_name}; }

OperatorView ViewOf(const Operator& op, std::int64_t active_id) {
  // The active_id != 0 guard means that when no operator is active (active_id 0) no view is marked
  // selected.
  return OperatorView{op.id, op.display_name, op.active, active_id != 0 && op.id == active_id};
}

}  // namespace

void ClearPIN(std::string& pin) {
  // string::clear only resets the length, so the bytes are overwritten first.
  OPENSSL_cleanse(pin.data(), pin.size());
  pin.clear();
}

Result<OperatorPIN> DeriveOperatorPIN(std::string_view pin) {
  // The rule is checked before any randomness or hashing is spent.
  if (!PINFollowsRule(pin)) return Fail(kErrInvalidOperatorPIN);

  std::array<unsigned char, kOperatorPINSaltBytes> salt{};
  // RAND_bytes returns 1 only when it filled the whole buffer; on any other result no record is
  // made.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    return Fail("generiranje PIN salta", OpenSSLError("slučajni izvor nije dostupan"));
  }
  OperatorPIN record;
  record.algorithm = std::string(kOperatorPINAlgorithm);
  record.version = kOperatorPINVersion;
  record.iterations = kOperatorPINIterations;
  // The salt is kept as raw bytes inside a std::string, not as text.
  record.salt.assign(reinterpret_cast<const char*>(salt.data()), salt.size());

  // The derived key sits in a wiped buffer and is only copied into the record, so the stack copy
  // is cleared on every return path, including the early error return of RETURN_IF_ERROR.
  SecretBytes<kOperatorPINHashBytes> hash;
  RETURN_IF_ERROR(Pbkdf2(pin, record.salt, record.iterations, hash), "izrada PIN derivata");
  record.hash.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
  return record;
}

Status VerifyOperatorPIN(const OperatorPIN& stored, std::string_view pin) {
  // A malformed PIN, an unusable record and a wrong PIN all give the same kErrInvalidOperatorPIN,
  // so callers cannot tell these cases apart.
  if (!PINFollowsRule(pin)) return Fail(kErrInvalidOperatorPIN);
  if (!StoredRecordUsable(stored)) return Fail(kErrInvalidOperatorPIN);

  SecretBytes<kOperatorPINHashBytes> offered;
  // Derivation uses the record's own salt and iteration count, not the current constants, so
  // records made with another accepted count still verify.
  RETURN_IF_ERROR(Pbkdf2(pin, stored.salt, stored.iterations, offered), "provjera PIN-a");
  // Equal lengths were checked above; CRYPTO_memcmp examines every byte.
  if (CRYPTO_memcmp(offered.data(), stored.hash.data(), offered.size()) != 0) {
    return Fail(kErrInvalidOperatorPIN);
  }
  return {};
}

Result<Operator> OperatorService::OperatorForPIN(const Context& ctx, std::int64_t id, std::string_view pin) {
  // Malformed PINs are refused before the store is read.
  if (!PINFollowsRule(pin)) return Fail(kErrInvalidOperatorPIN);

  // The whole list is scanned for the id. With true the list also holds deactivated operators,
  // which lets an inactive operator be told apart from an unknown id below.
  ASSIGN_OR_RETURN(std::vector<Operator> operators, store_.ListOperators(ctx, true));
  const Operator* found = nullptr;
  for (const Operator& op : operators) {
    if (op.id == id) {
      found = &op;
      break;
    }
  }
  // Failures come in this order: not found, then inactive, then PIN mismatch. An inactive operator
  // is refused even with its correct PIN.
  if (found == nullptr) return Fail(kErrOperatorNotFound);
  if (!found->active) return Fail(kErrOperatorInactive);

  ASSIGN_OR_RETURN(OperatorPIN stored, store_.GetOperatorPIN(ctx, id));
  RETURN_IF_ERROR(VerifyOperatorPIN(stored, pin));
  // found points into the local vector, so the operator is copied out before the vector is
  // destroyed.
  return *found;
}

Result<AuditActor> OperatorService::CurrentActor(const Context& ctx) {
  ASSIGN_OR_RETURN(Operator active, store_.GetActiveOperator(ctx));
  return ActorOf(active);
}

Result<AuditActor> OperatorService::AuthorizeCurrentActor(const Context& ctx, std::string_view pin) {
  ASSIGN_OR_RETURN(Operator active, store_.GetActiveOperator(ctx));
  // Going through OperatorForPIN means the active operator's active flag and stored record are
  // checked as well, not only the PIN.
  ASSIGN_OR_RETURN(Operator checked, OperatorForPIN(ctx, active.id, pin));
  return ActorOf(checked);
}

Result<OperatorSessionView> OperatorService::Session(const Context& ctx) {
  ASSIGN_OR_RETURN(std::vector<Operator> operators, store_.ListOperators(ctx, true));

  OperatorSessionView session;
  std::int64_t active_id = 0;
  // Only kErrNoActiveOperator counts as onboarding; any other store error fails the whole view.
  Result<Operator> active = store_.GetActiveOperator(ctx);
  if (active.has_value()) {
    active_id = active->id;
  } else if (Is(active.error(), kErrNoActiveOperator)) {
    session.needs_onboarding = true;
    // suggested_name is filled only on this branch and stays empty otherwise.
    ASSIGN_OR_RETURN(session.suggested_name, store_.GetOperatorNameSuggestion(ctx));
  } else {
    return Fail(active.error());
  }

  session.operators.reserve(operators.size());
  for (const Operator& op : operators) {
    session.operators.push_back(ViewOf(op, active_id));
    // active_operator is taken from the selected view; if no listed operator has the active id it
    // stays empty.
    if (session.operators.back().selected) session.active_operator = session.operators.back();
  }
  return session;
}

Result<OperatorSessionView> OperatorService::Create(const Context& ctx, const CreateOperatorInput& input) {
  ASSIGN_OR_RETURN(std::string name, ValidateOperatorDisplayName(input.display_name));
  // The new PIN is compared and derived before the store is read, so a bad or mismatched new PIN
  // is reported even when current_pin is also wrong.
  if (input.pin != input.pin_confirm) return Fail(kErrInvalidOperatorPIN);
  ASSIGN_OR_RETURN(OperatorPIN record, DeriveOperatorPIN(input.pin));

  ASSIGN_OR_RETURN(std::vector<Operator> operators, store_.ListOperators(ctx, true));
  Context write_ctx = ctx;
  // Any existing operator, active or not, makes authorisation necessary. With operators present
  // but none active, this fails with kErrNoActiveOperator.
  if (!operators.empty()) {
    ASSIGN_OR_RETURN(AuditActor actor, AuthorizeCurrentActor(ctx, input.current_pin));
    write_ctx = ContextWithAuditActor(ctx, std::move(actor));
  }
  // The first operator is created with no actor in the context: the store
  // records it as its own creator.
  RETURN_IF_ERROR(store_.CreateOperator(write_ctx, name, record));
  // The returned view is read after the write, so it shows the new operator.
  return Session(write_ctx);
}

Result<OperatorSessionView> OperatorService::Update(const Context& ctx, const UpdateOperatorInput& input) {
  // Ids of zero or below are refused before any PIN work.
  if (input.id <= 0) return Fail(kErrInvalidOperator);
  ASSIGN_OR_RETURN(std::string name, ValidateOperatorDisplayName(input.display_name));
  // Authorisation comes before the new PIN is examined, so a wrong current PIN is reported ahead
  // of a bad new one.
  ASSIGN_OR_RETURN(AuditActor actor, AuthorizeCurrentActor(ctx, input.current_pin));
  Context write_ctx = ContextWithAuditActor(ctx, std::move(actor));

  std::optional<OperatorPIN> record;
  // Both fields blank keeps the PIN and leaves record empty, and whitespace counts as blank. If
  // either field has content, the two must be equal and follow the rule. For example "" with
  // "6666" fails, while "" with "  " keeps the PIN.
  if (!IsBlank(input.new_pin) || !IsBlank(input.new_pin_confirm)) {
    if (input.new_pin != input.new_pin_confirm) return Fail(kErrInvalidOperatorPIN);
    ASSIGN_OR_RETURN(record, DeriveOperatorPIN(input.new_pin));
  }
  // With an empty record the stored PIN is left as it was.
  RETURN_IF_ERROR(store_.UpdateOperator(write_ctx, input.id, name, record));
  return Session(write_ctx);
}

Result<OperatorSessionView> OperatorService::Activate(const Context& ctx, std::int64_t id, std::string_view pin) {
  if (id <= 0) return Fail(kErrInvalidOperator);
  // The PIN is that of the operator taking over, and the audit row of the
  // switch names that operator.
  ASSIGN_OR_RETURN(Operator op, OperatorForPIN(ctx, id, pin));
  Context write_ctx = ContextWithAuditActor(ctx, ActorOf(op));
  // The store is called only after the PIN matched, so a failed check writes nothing.
  RETURN_IF_ERROR(store_.SetActiveOperator(write_ctx, id));
  return Session(write_ctx);
}

Result<OperatorSessionView> OperatorService::Deactivate(const Context& ctx, std::int64_t id, std::string_view pin) {
  if (id <= 0) return Fail(kErrInvalidOperator);
  // The PIN is the active operator's, not that of operator id. Refusing to deactivate the active
  // operator is left to the store.
  ASSIGN_OR_RETURN(AuditActor actor, AuthorizeCurrentActor(ctx, pin));
  Context write_ctx = ContextWithAuditActor(ctx, std::move(actor));
  RETURN_IF_ERROR(store_.DeactivateOperator(write_ctx, id));
  return Session(write_ctx);
}

}  // namespace kelmira
