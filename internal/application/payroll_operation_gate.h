// The one reader/writer lock between payroll writes (entry, transport-day and
// inclusion changes: the shared side) and a month's lock or reopen (the
// exclusive side). Safe to use from several threads.
#pragma once

#include <condition_variable>
#include <mutex>

#include "internal/domain/context.h"
#include "internal/domain/error.h"

namespace kelmira {

// A waiting lifecycle operation keeps new writes out, so a stream of saves
// cannot starve a month's lock; writes already inside finish first.
class PayrollOperationGate {
 public:
  // Holds one side of the gate until destroyed or released.
  class [[nodiscard]] Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : gate_(other.gate_), exclusive_(other.exclusive_) { other.gate_ = nullptr; }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { Release(); }

    // Gives the side back; a second call does nothing.
    void Release();

   private:
    friend class PayrollOperationGate;
    Hold(PayrollOperationGate* gate, bool exclusive) : gate_(gate), exclusive_(exclusive) {}

    PayrollOperationGate* gate_ = nullptr;
    bool exclusive_ = false;
  };

  PayrollOperationGate() = default;
  PayrollOperationGate(const PayrollOperationGate&) = delete;
  PayrollOperationGate& operator=(const PayrollOperationGate&) = delete;

  // The shared side. Waits while a lock or reopen runs or waits; fails with
  // the context's error (kErrDeadlineExceeded) when its deadline passes first.
  Result<Hold> BeginPayrollWrite(const Context& ctx);

  // The exclusive side. Waits for running writes to finish; fails with the
  // context's error when its deadline passes first.
  Result<Hold> BeginPeriodLifecycle(const Context& ctx);

 private:
  // Waits on `cv_` until `ready` or the context's deadline.
  template <typename Ready>
  Status WaitUntil(const Context& ctx, std::unique_lock<std::mutex>& lock, Ready ready);

  void EndWrite();
  void EndLifecycle();

  std::mutex mu_;
  std::condition_variable cv_;
  int writers_ = 0;            // shared holders
  bool lifecycle_ = false;     // the exclusive side is held
  int lifecycle_waiting_ = 0;  // lock/reopen calls waiting for the exclusive side
};

}  // namespace kelmira
