// kelmira_step_probe: the kelmira program for crash tests only (never
// installed). When KELMIRA_TEST_STOP_AT names a step of the backup and
// restore file sequences, the process announces the step on standard error
// as "KELMIRA_STOPPED <step>" when it reaches it and then waits there, so
// that the test can kill it with SIGKILL at exactly that point. The program
// that users run has no such hook: nothing in it reads this variable.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/application/backup/step_hook.h"
#include "shell/process_log.h"
#include "shell/run.h"

namespace {

std::string g_stop_at;

void StopAt(std::string_view step) {
  if (step != g_stop_at) return;
  const std::string line = "KELMIRA_STOPPED " + std::string(step) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* stop = std::getenv("KELMIRA_TEST_STOP_AT"); stop != nullptr && stop[0] != '\0') {
    g_stop_at = stop;
    kelmira::backup::SetStepHook(&StopAt);
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto command_line = kelmira::shell::ParseCommandLine(args);
  if (!command_line.has_value() || command_line->help) return 2;
  const kelmira::Status status = kelmira::shell::Run(command_line->options);
  if (!status.has_value()) {
    kelmira::shell::ReportStartFailure(command_line->options, status.error());
    return 1;
  }
  return 0;
}
