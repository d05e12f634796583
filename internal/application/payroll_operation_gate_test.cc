/*
 * Tests the gate's two sides with real timeouts: writes coexisting and keeping the exclusive side
 * out, the exclusive side keeping everything out, a waiting lifecycle call holding back new writes
 * from a second thread, and contexts that have already expired. Short deadlines turn the expected
 * waits into kErrDeadlineExceeded failures instead of hangs.
 */
#include "internal/application/payroll_operation_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kelmira {
namespace {

using std::chrono::milliseconds;

// Contexts that give up after the given timeout, so a blocked call fails rather than waiting
// forever.
Context Within(milliseconds timeout) { return Context::Background().WithTimeout(timeout); }

TEST(PayrollOperationGateTest, WritesShareTheGateAndKeepTheLifecycleOut) {
  PayrollOperationGate gate;
  auto first = gate.BeginPayrollWrite(Context::Background());
  auto second = gate.BeginPayrollWrite(Context::Background());
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());

  const auto lifecycle = gate.BeginPeriodLifecycle(Within(milliseconds(20)));
  ASSERT_FALSE(lifecycle.has_value());
  EXPECT_TRUE(Is(lifecycle.error(), kErrDeadlineExceeded));

  first->Release();
  second->Release();
  // Succeeds only because the timed-out attempt above took its waiting count back; otherwise
  // nothing would block it, but later writes would.
  EXPECT_TRUE(gate.BeginPeriodLifecycle(Within(milliseconds(20))).has_value());
}

TEST(PayrollOperationGateTest, TheLifecycleKeepsWritesAndOtherLifecyclesOut) {
  PayrollOperationGate gate;
  {
    auto lifecycle = gate.BeginPeriodLifecycle(Context::Background());
    ASSERT_TRUE(lifecycle.has_value());
    const auto write = gate.BeginPayrollWrite(Within(milliseconds(20)));
    ASSERT_FALSE(write.has_value());
    EXPECT_TRUE(Is(write.error(), kErrDeadlineExceeded));
    // A second exclusive caller is refused too, since lifecycle_ is still true.
    EXPECT_FALSE(gate.BeginPeriodLifecycle(Within(milliseconds(20))).has_value());
  }
  // Released by the destructor.
  EXPECT_TRUE(gate.BeginPayrollWrite(Within(milliseconds(20))).has_value());
}

// A waiting lock is not starved by new writes: once it waits, new writes
// wait behind it, and it gets the gate when the running write ends.
TEST(PayrollOperationGateTest, AWaitingLifecycleGoesBeforeNewWrites) {
  PayrollOperationGate gate;
  auto running = gate.BeginPayrollWrite(Context::Background());
  ASSERT_TRUE(running.has_value());

  bool got_lifecycle = false;
  std::thread locker([&] {
    auto lifecycle = gate.BeginPeriodLifecycle(Context::Background());
    got_lifecycle = lifecycle.has_value();
  });
  // New writes pass until the locker waits, then they are held back.
  for (;;) {
    // Each write that gets through is released when the loop body ends, so only `running` keeps
    // the locker waiting; the first timeout shows the locker's waiting count is in place.
    auto write = gate.BeginPayrollWrite(Within(milliseconds(5)));
    if (!write.has_value()) {
      EXPECT_TRUE(Is(write.error(), kErrDeadlineExceeded));
      break;
    }
  }
  running->Release();
  // Joining also destroys the locker's Hold as its lambda returns, which is what lets the final
  // write through.
  locker.join();
  EXPECT_TRUE(got_lifecycle);
  EXPECT_TRUE(gate.BeginPayrollWrite(Within(milliseconds(20))).has_value());
}

TEST(PayrollOperationGateTest, AnExpiredContextFailsAtOnce) {
  PayrollOperationGate gate;
  const Context expired = Context::Background().WithTimeout(milliseconds(-1));
  EXPECT_FALSE(gate.BeginPayrollWrite(expired).has_value());
  EXPECT_FALSE(gate.BeginPeriodLifecycle(expired).has_value());
  // The failed calls leave no hold or waiting count behind, so a plain exclusive call still gets
  // the gate.
  EXPECT_TRUE(gate.BeginPeriodLifecycle(Context::Background()).has_value());
}

}  // namespace
}  // namespace kelmira
