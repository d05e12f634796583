/*
 * Checks a path before the program uses it: a path containing a NUL byte or invalid UTF-8 fails
 * with kErrUnsupportedPath, and any other path passes unchanged.
 */
#include "internal/domain/errors.h"
#include "internal/domain/validation.h"
#include "internal/platform/paths/paths.h"

namespace kelmira::paths {

Status CheckRepresentable(std::string_view path) {
  if (path.find('\0') != std::string_view::npos || !IsValidUTF8(path)) return Fail(kErrUnsupportedPath);
  return {};
}

}  // namespace kelmira::paths
