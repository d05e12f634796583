/*
 * Runs LowerCurrentThreadPriority on a fresh thread. It checks that the thread's nice value rises
 * to 10 only when it was lower, that its I/O priority becomes best effort at level 7, and that the
 * calling thread keeps its own values.
 */
#include "internal/platform/background/background.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace kelmira::background {
namespace {

int Nice(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

int IoPriority(pid_t thread) { return static_cast<int>(syscall(SYS_ioprio_get, 1, thread)); }

struct Seen {
  int nice = 0;
  int io = 0;
};

TEST(BackgroundTest, LowersOnlyTheCallingThreadAndNeverRaisesIt) {
  struct Case {
    const char* name;
    int start_nice;
    int want_nice;
  };
  // The best-effort class 2 shifted left by 13 and ORed with level 7, the value that ioprio_get
  // reports for the worker.
  const int best_effort_lowest = (2 << 13) | 7;
  for (const Case& c : {Case{"normal thread", 0, 10}, Case{"already lower", 15, 15}}) {
    SCOPED_TRACE(c.name);
    const int main_nice = Nice(gettid());
    const int main_io = IoPriority(gettid());
    Seen seen;
    Status lowered;
    // A separate thread, so changing its priorities cannot affect the test's main thread, which is
    // checked afterwards.
    std::thread worker([&] {
      ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), c.start_nice), 0);
      lowered = LowerCurrentThreadPriority();
      seen = Seen{Nice(gettid()), IoPriority(gettid())};
    });
    worker.join();
    ASSERT_TRUE(lowered.has_value()) << lowered.error().Text();
    EXPECT_EQ(seen.nice, c.want_nice);
    EXPECT_EQ(seen.io, best_effort_lowest);
    EXPECT_EQ(Nice(gettid()), main_nice);
    EXPECT_EQ(IoPriority(gettid()), main_io);
  }
}

}  // namespace
}  // namespace kelmira::background
