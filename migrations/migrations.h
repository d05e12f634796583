// The migration files compiled into the program, in ascending name order.
#pragma once

#include <vector>

#include "internal/platform/embedded/embedded.h"

namespace kelmira::embedded {
const std::vector<File>& MigrationFiles();
}  // namespace kelmira::embedded
