#include "shell/process_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace kelmira::shell {
namespace {

std::mutex& LogMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

void WriteLogLine(std::FILE* out, std::string_view message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

  std::string line;
  line.reserve(n + message.size() + 1);
  line.append(stamp, n).append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');

  // One buffer per line and one lock for every writer, so lines from
  // different threads never interleave.
  const std::lock_guard<std::mutex> lock(LogMutex());
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void Log(std::string_view message) { WriteLogLine(stderr, message); }

void LogStartStep(std::string_view step) {
  // steady_clock is CLOCK_MONOTONIC on Linux.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  char when[32];
  std::snprintf(when, sizeof when, " %.1f ms", ms);
  Log("tijek pokretanja: " + std::string(step) + when);
}

}  // namespace kelmira::shell
