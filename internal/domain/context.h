// Request context: a deadline, cancellation and a few typed values that a
// request carries through every layer. Immutable once built; safe to share
// between threads (cancellation is atomic).
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "internal/domain/error.h"

namespace kelmira {

inline constexpr Sentinel kErrDeadlineExceeded{"isteklo je vrijeme predviđeno za operaciju", "DEADLINE_EXCEEDED"};
inline constexpr Sentinel kErrCanceled{"operacija je prekinuta", "CANCELED"};

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context with no deadline, never cancelled, holding no values.
  static Context Background();

  Context WithDeadline(Clock::time_point deadline) const;
  Context WithTimeout(Clock::duration timeout) const { return WithDeadline(Clock::now() + timeout); }

  // A child context and the function that cancels it (and its children).
  std::pair<Context, std::function<void()>> WithCancel() const;

  // A child that carries `value` under `key` (compared by address).
  Context WithValue(const void* key, std::any value) const;

  // The earliest deadline of this context and its parents.
  std::optional<Clock::time_point> Deadline() const;

  // True once the deadline has passed or the context was cancelled.
  bool Done() const { return !Err().has_value(); }

  // kErrDeadlineExceeded, kErrCanceled, or success while the context is live.
  Status Err() const;

  // The value stored under `key` by this context or its nearest parent.
  const std::any* Value(const void* key) const;

 private:
  struct Node {
    std::shared_ptr<const Node> parent;
    std::optional<Clock::time_point> deadline;  // already the minimum with the parent's
    std::shared_ptr<std::atomic<bool>> canceled;
    const void* key = nullptr;
    std::any value;
  };
  explicit Context(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

}  // namespace kelmira
