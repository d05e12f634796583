/*
 * Keeps one process-wide hook in an atomic pointer: SetStepHook replaces it, and detail::Reached
 * calls whatever is installed, or nothing when it is null.
 */
#include "internal/application/backup/step_hook.h"

#include <atomic>

namespace kelmira::backup {
namespace {
std::atomic<StepHook> g_hook{nullptr};
}  // namespace

void SetStepHook(StepHook hook) { g_hook.store(hook); }

namespace detail {
void Reached(std::string_view step) {
  if (const StepHook hook = g_hook.load(); hook != nullptr) hook(step);
}
}  // namespace detail

}  // namespace kelmira::backup
