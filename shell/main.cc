// The kelmira executable: reads the command line and runs the start.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/process_log.h"
#include "shell/run.h"

// Exit codes: 2 for a command line that cannot be parsed, with the error and the usage text on
// stderr; 0 after help or a successful Run; 1 when Run fails, after ReportStartFailure has
// reported the error with the parsed options.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto command_line = kelmira::shell::ParseCommandLine(args);
  if (!command_line.has_value()) {
    std::fprintf(stderr, "kelmira: %s\n\n%s", command_line.error().Text().c_str(), kelmira::shell::UsageText().c_str());
    return 2;
  }
  if (command_line->help) {
    std::fputs(kelmira::shell::UsageText().c_str(), stdout);
    return 0;
  }
  // Logged before Run, so a traced start begins with this step.
  if (command_line->options.trace_start) kelmira::shell::LogStartStep("main");
  const kelmira::Status status = kelmira::shell::Run(command_line->options);
  if (!status.has_value()) {
    kelmira::shell::ReportStartFailure(command_line->options, status.error());
    return 1;
  }
  return 0;
}
