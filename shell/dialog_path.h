// The path a file dialog answered, checked once before an operation acts on
// it. Stateless; safe to call from several threads.
#pragma once

#include <string>
#include <utility>

#include "internal/domain/error.h"
#include "internal/platform/paths/paths.h"

namespace kelmira::shell {

// `answer` unchanged when it is a dialog error, a cancelled dialog ("") or a
// path the system can name exactly; otherwise kErrUnsupportedPath, so that
// nothing is written to, read from or reported about another file than the
// one the user chose.
inline Result<std::string> DialogPath(Result<std::string> answer) {
  if (answer.has_value() && !answer->empty()) RETURN_IF_ERROR(paths::CheckRepresentable(*answer));
  return answer;
}

}  // namespace kelmira::shell
