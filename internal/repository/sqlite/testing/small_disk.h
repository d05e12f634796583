// Test support: a tiny or read-only file system for fault tests, mounted in
// a mount namespace that only one thread of the test sees, so the rest of
// the machine (and of the test process) never does. For tests only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "internal/domain/error.h"

namespace kelmira::sqlite::test_support {

struct SmallDisk {
  std::size_t bytes = 64 * 1024;  // tmpfs size, rounded up to whole pages
  bool read_only = false;
};

// Runs `body` on a new thread that has unshared its mount namespace (made
// private, so nothing propagates out) and mounted a fresh tmpfs of `disk`
// over the existing folder `mount_point`; the mount goes with the thread.
// Whatever `body` does on that thread sees the small disk; open files and
// other threads keep seeing the folder underneath. Fails with the reason,
// body not run, when the namespace or the mount cannot be made (it needs
// CAP_SYS_ADMIN: root, or a user namespace that a single-threaded process
// can enter).
Status RunOnSmallDisk(const std::string& mount_point, SmallDisk disk, const std::function<void()>& body);

}  // namespace kelmira::sqlite::test_support
