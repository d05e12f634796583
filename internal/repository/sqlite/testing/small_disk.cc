/*
 * Runs a test body on one worker thread that has its own private mount namespace with a
 * size-limited or read-only tmpfs mounted over a folder, and reports which setup step failed. The
 * calling thread blocks until the worker ends.
 */
#include "internal/repository/sqlite/testing/small_disk.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace kelmira::sqlite::test_support {
namespace {

// Reads errno while building the message, right after the failed call, so the text carries that
// call's own reason.
Error Refused(const std::string& what) { return Error::New(what + ": " + std::strerror(errno)); }

}  // namespace

Status RunOnSmallDisk(const std::string& mount_point, SmallDisk disk, const std::function<void()>& body) {
  std::optional<Error> failure;
  std::thread worker([&] {
    // A mount namespace belongs to the thread that unshares it; the
    // process's other threads stay where they were.
    if (unshare(CLONE_NEWNS) != 0) {
      failure = Refused("unshare(CLONE_NEWNS)");
      return;
    }
    // Making every mount private keeps the tmpfs mount below from propagating back into the parent
    // namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      failure = Refused("mount --make-rprivate /");
      return;
    }
    const std::string options = "size=" + std::to_string(disk.bytes) + ",mode=0700";
    const unsigned long flags = MS_NOSUID | MS_NODEV | (disk.read_only ? MS_RDONLY : 0);
    if (mount("kelmira-test", mount_point.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      failure = Refused("mount tmpfs " + mount_point);
      return;
    }
    body();
  });
  // Joining before failure is read means every write the worker made to failure is visible here.
  worker.join();
  if (failure.has_value()) return Fail(*failure);
  return {};
}

}  // namespace kelmira::sqlite::test_support
