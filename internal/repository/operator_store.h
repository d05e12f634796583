// The narrow store interface for operators, their PIN derivatives and the
// one active operator. Implementations must be safe to call from several
// threads (the SQLite store serialises all work on its one connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class OperatorStore {
 public:
  virtual ~OperatorStore() = default;

  // Stores a new active operator with its PIN derivative and returns it.
  // REQUIRES: `display_name` is trimmed and valid. The very first operator
  // becomes the active one, and its own actor when the context carries none.
  // Fails with kErrDuplicate when an active operator has the same name
  // (ASCII letter case ignored).
  virtual Result<Operator> CreateOperator(const Context& ctx, std::string_view display_name,
                                          const OperatorPIN& pin) = 0;

  // Marks an active operator inactive. Fails with
  // kErrCannotDeactivateActiveOperator for the active operator and with
  // kErrOperatorNotFound for an unknown or already inactive one.
  virtual Status DeactivateOperator(const Context& ctx, std::int64_t id) = 0;

  // The operator whose session is active; kErrNoActiveOperator when none is.
  virtual Result<Operator> GetActiveOperator(const Context& ctx) = 0;

  // The organization's saved operator name, trimmed; empty when never saved.
  virtual Result<std::string> GetOperatorNameSuggestion(const Context& ctx) = 0;

  // The stored PIN derivative of an active operator. Fails with
  // kErrOperatorNotFound or kErrOperatorInactive.
  virtual Result<OperatorPIN> GetOperatorPIN(const Context& ctx, std::int64_t id) = 0;

  // Operators ordered active first, then by name (ASCII case ignored), then
  // by id; inactive ones only when `include_inactive` is set.
  virtual Result<std::vector<Operator>> ListOperators(const Context& ctx, bool include_inactive) = 0;

  // Makes an active operator the active session's operator and returns it.
  // Fails with kErrOperatorNotFound or kErrOperatorInactive.
  virtual Result<Operator> SetActiveOperator(const Context& ctx, std::int64_t id) = 0;

  // Renames an active operator and, when `pin` is given, replaces its PIN
  // derivative (absent keeps it). Fails with kErrOperatorNotFound,
  // kErrOperatorInactive or kErrDuplicate.
  virtual Result<Operator> UpdateOperator(const Context& ctx, std::int64_t id, std::string_view display_name,
                                          const std::optional<OperatorPIN>& pin) = 0;
};

}  // namespace kelmira
