// Named points in the file sequences of backups, restore staging and the
// restore swap, where a crash test can stop the process. The program itself
// never installs a hook; only test programs do. SetStepHook belongs before
// any other thread runs; Reached is safe from any thread.
#pragma once

#include <string_view>

namespace kelmira::backup {

// Called with the point's name, e.g. "swap:rollback-linked".
using StepHook = void (*)(std::string_view step);

void SetStepHook(StepHook hook);

namespace detail {
// Calls the hook, when one is installed, with `step`.
void Reached(std::string_view step);
}  // namespace detail

}  // namespace kelmira::backup
