// Files compiled into the program as bytes (migrations, the web interface).
// Read-only after start; safe to use from any thread.
#pragma once

#include <string_view>
#include <vector>

namespace kelmira::embedded {

struct File {
  std::string_view name;   // path relative to the embedded folder, '/' separated
  std::string_view bytes;  // the file's exact bytes
};

}  // namespace kelmira::embedded
