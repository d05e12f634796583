// Work that runs while the user works and that nobody waits for (the
// start's monthly backup) asks the scheduler to serve the window and the
// page first.
#pragma once

#include "internal/domain/error.h"

namespace kelmira::background {

// Lowers the processor and disk priority of the calling thread for the rest
// of its life; the process's other threads keep theirs. Implemented once per
// operating system (background_linux.cc, ...).
Status LowerCurrentThreadPriority();

}  // namespace kelmira::background
