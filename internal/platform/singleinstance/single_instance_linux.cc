// Linux: the lock is an abstract Unix-domain socket (see single_instance.h).
#if defined(__linux__)

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "internal/domain/system_error.h"
#include "internal/platform/singleinstance/single_instance.h"

namespace kelmira::singleinstance::detail {
namespace {

Error SystemError(std::string_view op, int err) { return ErrnoError(err, op); }

}  // namespace

Result<std::optional<std::intptr_t>> OpenNamedLock(const std::string& full_name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract names start with a NUL byte and are not NUL-terminated.
  if (full_name.size() + 1 > sizeof(addr.sun_path)) return Fail(SystemError("bind", ENAMETOOLONG));
  std::memcpy(addr.sun_path + 1, full_name.data(), full_name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full_name.size());

  // CLOEXEC: a program started later (a browser, a helper) must not keep the
  // lock alive after this process ends.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(SystemError("socket", errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EADDRINUSE) return std::optional<std::intptr_t>();
    return Fail(SystemError("bind", err));
  }
  return std::optional<std::intptr_t>(fd);
}

Status CloseNamedLock(std::intptr_t handle) {
  // Linux releases the descriptor even when close reports an error.
  if (::close(static_cast<int>(handle)) != 0) return Fail(SystemError("close", errno));
  return {};
}

}  // namespace kelmira::singleinstance::detail

#endif  // defined(__linux__)
