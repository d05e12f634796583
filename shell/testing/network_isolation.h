// Test support: gives the calling process a network namespace of its own, so
// the program copies a test starts have their own single-instance lock (an
// abstract socket name) and their own loopback, and never meet a copy the
// user has open. Call it before the process starts any thread.
#pragma once

#include "internal/domain/error.h"

namespace kelmira::testing {

// Moves the process into a new network namespace with the loopback interface
// up: a plain one when the process may (root), else one inside a new user
// namespace that maps the caller to root. Fails, with the reasons, when the
// system allows neither; the process is then unchanged.
Status IsolateNetwork();

}  // namespace kelmira::testing
