// The process start: the command line, the start sequence from the
// single-instance lock to a migrated and checked database, and the clean-up.
// Run belongs on the main thread and runs once per process.
#pragma once

#include <string>
#include <vector>

#include "internal/domain/error.h"

namespace kelmira::shell {

struct RunOptions {
  // "--serve": serve the interface to a browser on this machine instead of
  // opening a window; a terminal program, so messages go to standard error.
  bool serve = false;
  // "--port N" (with --serve): the port to listen on; 0 lets the system pick.
  int port = 0;
  // "--trace-start": log the steps of the start with their times (see
  // LogStartStep), for the start-up benchmark.
  bool trace_start = false;
};

struct CommandLine {
  RunOptions options;
  bool help = false;  // "--help" or "-h": print the usage text and stop
};

// Parses the arguments after the program name. Fails with a short Croatian
// text naming the bad argument (the caller prints it with UsageText()).
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

// The usage text, several lines ending in a line break.
std::string UsageText();

// Tells the user why the start failed: the process log always gets
// "pokretanje aplikacije nije uspjelo: <text>"; with a window (not in
// browser mode, whose log is the terminal) and a display to show it on, an
// error box says it too. REQUIRES: called on the main thread after Run.
void ReportStartFailure(const RunOptions& options, const Error& error);

// The whole start and the clean-up. Returns no error when another copy
// already runs (after telling the user so) and after a successful start;
// otherwise the first failing step's error, e.g.
// "SQLite inicijalizacija: ..." or "migracije baze: ...".
Status Run(const RunOptions& options);

}  // namespace kelmira::shell
