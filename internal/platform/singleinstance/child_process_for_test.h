// Test helpers: run a piece of code in a forked child and read what it
// reports through a pipe. Test-only; used from one thread.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>

namespace kelmira::singleinstance::test_support {

// Reads from `fd` until EOF, `limit` bytes or until `timeout_ms` passes.
inline std::string ReadAll(int fd, int timeout_ms, std::size_t limit = 1 << 20) {
  std::string out;
  char buf[512];
  while (out.size() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) break;
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Runs `body` in a forked child and returns what it produced (GTK keeps
// global state, so each scenario gets a fresh process). The child is killed
// if it does not finish in time.
inline std::string RunInChild(const std::function<std::string()>& body, int timeout_ms = 20000) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = body();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out = ReadAll(fds[0], timeout_ms);
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return out;
}

}  // namespace kelmira::singleinstance::test_support
