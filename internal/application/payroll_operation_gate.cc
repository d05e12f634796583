/*
 * Implements the gate's waiting and hand-back. Each Begin call locks mu_ and waits on the shared
 * cv_ until its predicate holds or the context's deadline passes, then returns a Hold that calls
 * EndWrite or EndLifecycle when released. A count of waiting lifecycle calls is part of the
 * writers' predicate, so one waiting lock or reopen blocks new writes while running writes drain.
 */
#include "internal/application/payroll_operation_gate.h"

#include <utility>

namespace kelmira {

PayrollOperationGate::Hold& PayrollOperationGate::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    // The side held now is given back before taking over the other's, so reassigning a live Hold
    // never leaks a writer count or the exclusive flag.
    Release();
    gate_ = std::exchange(other.gate_, nullptr);
    exclusive_ = other.exclusive_;
  }
  return *this;
}

void PayrollOperationGate::Hold::Release() {
  // Clearing gate_ before anything else makes a second Release, or one on a moved-from or default
  // Hold, return at once.
  PayrollOperationGate* gate = std::exchange(gate_, nullptr);
  if (gate == nullptr) return;
  if (exclusive_) {
    gate->EndLifecycle();
  } else {
    gate->EndWrite();
  }
}

template <typename Ready>
Status PayrollOperationGate::WaitUntil(const Context& ctx, std::unique_lock<std::mutex>& lock, Ready ready) {
  // A context that already failed returns its error before any waiting.
  RETURN_IF_ERROR(ctx.Err());
  const auto deadline = ctx.Deadline();
  if (!deadline.has_value()) {
    cv_.wait(lock, ready);
    return {};
  }
  // With a predicate, wait_until returns false only when the predicate is still false at the
  // deadline.
  if (!cv_.wait_until(lock, *deadline, ready)) return Fail(kErrDeadlineExceeded);
  return {};
}

Result<PayrollOperationGate::Hold> PayrollOperationGate::BeginPayrollWrite(const Context& ctx) {
  std::unique_lock lock(mu_);
  RETURN_IF_ERROR(WaitUntil(ctx, lock, [this] { return !lifecycle_ && lifecycle_waiting_ == 0; }));
  ++writers_;
  return Hold(this, false);
}

Result<PayrollOperationGate::Hold> PayrollOperationGate::BeginPeriodLifecycle(const Context& ctx) {
  std::unique_lock lock(mu_);
  // Counted before waiting, so from here on new writers block even though this call does not hold
  // the gate yet.
  ++lifecycle_waiting_;
  const Status waited = WaitUntil(ctx, lock, [this] { return !lifecycle_ && writers_ == 0; });
  // Undone on both success and failure, so a timed-out call leaves no count behind.
  --lifecycle_waiting_;
  if (!waited.has_value()) {
    // Writes held back by this waiter may go on.
    cv_.notify_all();
    return Fail(waited.error());
  }
  lifecycle_ = true;
  return Hold(this, true);
}

void PayrollOperationGate::EndWrite() {
  {
    std::lock_guard lock(mu_);
    --writers_;
  }
  // Notified after the lock is dropped; waiting lifecycle calls and writers both recheck their own
  // predicates.
  cv_.notify_all();
}

void PayrollOperationGate::EndLifecycle() {
  {
    std::lock_guard lock(mu_);
    lifecycle_ = false;
  }
  cv_.notify_all();
}

}  // namespace kelmira
