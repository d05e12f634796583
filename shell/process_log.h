// The process log: lines on standard error, each prefixed with the local date
// and time as "YYYY/MM/DD hh:mm:ss ". Safe to call from several threads; each
// line is written whole.
#pragma once

#include <cstdio>
#include <string_view>

namespace kelmira::shell {

// Writes one line to standard error.
void Log(std::string_view message);

// Writes one line to `out` (the same format), e.g. for a test's file.
void WriteLogLine(std::FILE* out, std::string_view message);

}  // namespace kelmira::shell
