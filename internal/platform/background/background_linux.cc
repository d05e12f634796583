// Linux: a thread has a nice value of its own (setpriority on its thread
// id) and an I/O priority of its own (ioprio_set, which glibc does not wrap).

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "internal/domain/system_error.h"
#include "internal/platform/background/background.h"

namespace kelmira::background {
namespace {

// Below the normal 0 and far enough to yield to the window and the page,
// not so far that the work stalls while they idle.
constexpr int kNice = 10;

// linux/ioprio.h: best effort, its lowest level.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioLowestLevel = 7;

Error SystemError(std::string_view what) { return ErrnoError(errno, what); }

}  // namespace

Status LowerCurrentThreadPriority() {
  const pid_t thread = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (current == -1 && errno != 0) return Fail(SystemError("čitanje prioriteta dretve"));
  if (current < kNice && setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kNice) != 0) {
    return Fail(SystemError("snižavanje prioriteta dretve"));
  }
  const int io = (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestLevel;
  if (syscall(SYS_ioprio_set, kIoprioWhoProcess, thread, io) != 0) {
    return Fail(SystemError("snižavanje prioriteta diska dretve"));
  }
  return {};
}

}  // namespace kelmira::background
