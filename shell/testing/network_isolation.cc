/*
 * Moves the process into a network namespace of its own and brings its loopback up. A plain
 * CLONE_NEWNET is tried first, which needs privilege; if refused, a user and a network namespace
 * are made together, with the caller mapped to root inside, which an unprivileged caller may do.
 * LoopbackUp then sets the loopback flags through ioctl on a datagram socket. When both attempts
 * fail, the error joins both reasons, so the test log shows why each one was refused.
 */
#include "shell/testing/network_isolation.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace kelmira::testing {
namespace {

// Reads errno when called, so it must run before any other call (such as close) that may change
// errno.
std::string Errno(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// A short write counts as failure; the caller gets no reason, only false.
bool WriteFile(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

Status LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::New(Errno("socket")));
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  // Read-modify-write of the flags, so the loopback keeps the flags it already has and only gains
  // up and running.
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  if (ok) {
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  }
  // The reason is taken before close, which could otherwise overwrite errno.
  const std::string why = ok ? "" : Errno("loopback up");
  ::close(fd);
  if (!ok) return Fail(Error::New(why));
  return {};
}

}  // namespace

Status IsolateNetwork() {
  if (::unshare(CLONE_NEWNET) == 0) return LoopbackUp();
  // Kept so that the final error names why the plain attempt was refused as well.
  const std::string as_root = Errno("network namespace");

  // Read before unshare: inside a fresh user namespace with no mapping yet, these calls would no
  // longer give the caller's own ids.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    return Fail(Error::New(as_root + "; " + Errno("user and network namespace")));
  }
  // The user namespace starts with no mapping; map the caller to its root so
  // that it may bring the loopback up, and keep its files its own.
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    return Fail(Error::New(Errno("user namespace mapping")));
  }
  return LoopbackUp();
}

}  // namespace kelmira::testing
