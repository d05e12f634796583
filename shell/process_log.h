// The process log: lines on standard error, each prefixed with the local date
// and time as "YYYY/MM/DD hh:mm:ss ". Safe to call from several threads; each
// line is written whole.
#pragma once

#include <cstdio>
#include <string_view>

namespace kelmira::shell {

// Writes one line to standard error.
void Log(std::string_view message);

// With --trace-start: one line "tijek pokretanja: <step> <ms> ms", where ms
// is the monotonic clock (CLOCK_MONOTONIC) in milliseconds, so that a
// benchmark can put the steps of several processes on one time line.
void LogStartStep(std::string_view step);

// Writes one line to `out` (the same format), e.g. for a test's file.
void WriteLogLine(std::FILE* out, std::string_view message);

}  // namespace kelmira::shell
