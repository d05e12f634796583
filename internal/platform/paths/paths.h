// Paths the user chose in a file dialog, checked before the program touches
// the file they name. Stateless; safe to call from several threads.
#pragma once

#include <string_view>

#include "internal/domain/error.h"

namespace kelmira::paths {

// Succeeds when the operating system can name exactly the file `path`
// spells, so that every system call acts on that file and the path can go
// back to the page unchanged. On Linux: no NUL (it would end the name early)
// and valid UTF-8 (a lone surrogate the page sent cannot be, and neither can
// stray bytes). A Windows build must also require that the path converts to
// UTF-16 and back to the same bytes. Errors: kErrUnsupportedPath.
Status CheckRepresentable(std::string_view path);

}  // namespace kelmira::paths
