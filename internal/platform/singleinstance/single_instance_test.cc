/*
 * Tests Acquire and Lock against the real kernel: a held name is refused to a second Acquire, a
 * name bound directly as "Global\" plus the name counts as held, a killed holder frees the name,
 * and bad names give the documented error texts. Also checks NotifyAlreadyRunning with no display
 * and with text that cannot be shown.
 */
#include "internal/platform/singleinstance/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "internal/platform/singleinstance/child_process_for_test.h"

namespace kelmira::singleinstance {
namespace {

using test_support::ReadAll;
using test_support::RunInChild;

// A lock name no other test run on this machine uses.
std::string UniqueName(std::string_view what) {
  // The process id keeps names from separate test runs on one machine apart.
  return "Kelmira.Test." + std::to_string(::getpid()) + "." + std::string(what);
}

TEST(SingleInstanceTest, SecondAcquireIsRefusedUntilTheFirstIsReleased) {
  const std::string name = UniqueName("twice");
  auto first = Acquire(name);
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  EXPECT_TRUE(first->taken);
  EXPECT_TRUE(first->lock.Held());

  auto second = Acquire(name);
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  EXPECT_FALSE(second->taken);
  EXPECT_FALSE(second->lock.Held());
  // The refused result holds an empty lock, so Close on it must succeed and do nothing.
  EXPECT_TRUE(second->lock.Close().has_value()) << "closing an empty lock is no error";

  // Another name is independent.
  auto other = Acquire(name + ".other");
  ASSERT_TRUE(other.has_value()) << other.error().Text();
  EXPECT_TRUE(other->taken);

  ASSERT_TRUE(first->lock.Close().has_value());
  EXPECT_FALSE(first->lock.Held());
  EXPECT_TRUE(first->lock.Close().has_value()) << "closing twice is no error";

  auto third = Acquire(name);
  ASSERT_TRUE(third.has_value()) << third.error().Text();
  EXPECT_TRUE(third->taken);

  // Destroying a moved-to lock releases the name too.
  { Lock moved = std::move(third->lock); }
  EXPECT_FALSE(third->lock.Held());
  auto fourth = Acquire(name);
  ASSERT_TRUE(fourth.has_value());
  EXPECT_TRUE(fourth->taken);
}

TEST(SingleInstanceTest, NameLivesInTheMachineWideNamespace) {
  // A process that binds "Global\<name>" itself (as another copy would)
  // holds the lock.
  const std::string name = UniqueName("global");
  // Built by hand with the same prefix Acquire adds, so this test fails if Acquire ever stops
  // using the machine-wide name.
  const std::string full = "Global\\" + name;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zero-initialised, so sun_path[0] stays NUL, which makes this an abstract name like the
  // one OpenNamedLock binds.
  std::memcpy(addr.sun_path + 1, full.data(), full.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size())),
            0);
  auto r = Acquire(name);
  ::close(fd);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_FALSE(r->taken);
}

TEST(SingleInstanceTest, KilledHolderLeavesNoStaleLock) {
  const std::string name = UniqueName("killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto r = Acquire(name);
    const char status = (r.has_value() && r->taken) ? 'y' : 'n';
    (void)!::write(ready[1], &status, 1);
    // The child keeps the lock until it is killed; pause only returns on a signal.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // Waits up to 10 s for the single status byte, so a child that never reports fails the assertion
  // instead of hanging.
  const std::string status = ReadAll(ready[0], 10000, 1);
  ::close(ready[0]);
  ASSERT_EQ(status, "y");

  auto while_held = Acquire(name);
  ASSERT_TRUE(while_held.has_value()) << while_held.error().Text();
  EXPECT_FALSE(while_held->taken) << "the child holds the lock";

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  // The child must have died from SIGKILL, with no chance to close anything, before the name is
  // tried again.
  ASSERT_TRUE(WIFSIGNALED(wstatus));

  auto after = Acquire(name);
  ASSERT_TRUE(after.has_value()) << after.error().Text();
  EXPECT_TRUE(after->taken);
}

TEST(SingleInstanceTest, BadNames) {
  struct Case {
    const char* name;
    std::string lock_name;
    const char* expected;
  };
  // The explicit length 9 keeps the embedded NUL. The 200-byte name, with the prefix and leading
  // NUL, does not fit sun_path, so it fails in OpenNamedLock, not in the NUL check.
  const Case cases[] = {
      {"NUL inside", std::string("Kelmira\0x", 9), "naziv aplikacijskog zaključavanja: naziv sadrži znak NUL"},
      {"longer than the system allows", std::string(200, 'k'),
       "otvaranje aplikacijskog zaključavanja: Naziv datoteke ili mape je predug: odaberite kraći naziv ili mapu "
       "bliže vrhu diska."},
  };
  for (const Case& c : cases) {
    auto r = Acquire(c.lock_name);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Text(), c.expected) << c.name;
  }
}

TEST(NotifyAlreadyRunningTest, WithoutDisplayReportsThatNoBoxWasShown) {
  // Run in a child because GTK keeps global state after gtk_init_check.
  const std::string out = RunInChild([] {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const Status s = NotifyAlreadyRunning("Kelmira Vantor", "poruka");
    return s.has_value() ? std::string("shown") : s.error().Text();
  });
  EXPECT_EQ(out, "prikaz poruke: grafički zaslon nije dostupan");
}

TEST(NotifyAlreadyRunningTest, TextThatCannotBeShownIsRefused) {
  // Both texts are refused before GTK starts, so these checks need no display.
  EXPECT_EQ(NotifyAlreadyRunning(std::string("a\0b", 3), "m").error().Text(), "tekst poruke sadrži znak NUL");
  EXPECT_EQ(NotifyAlreadyRunning("t", "\xff").error().Text(), "tekst poruke nije ispravan UTF-8");
}

}  // namespace
}  // namespace kelmira::singleinstance
