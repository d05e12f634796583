// Linux: GPUs are the DRM render nodes in /dev/dri, their drivers named by
// sysfs.
#if defined(__linux__)

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/window/graphics.h"

namespace kelmira::window {
namespace {

// Mesa reads the variable as a boolean: anything but empty, 0, false, n or no.
bool EnvironmentFlag(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  const std::string_view v(value);
  return !(v.empty() || v == "0" || v == "false" || v == "n" || v == "no");
}

}  // namespace

GraphicsFacts ProbeGraphics() {
  GraphicsFacts facts;
  facts.software_gl_requested = EnvironmentFlag("LIBGL_ALWAYS_SOFTWARE");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("renderD") || ::access(entry.path().c_str(), R_OK | W_OK) != 0) continue;
    std::error_code link_ec;
    const std::filesystem::path driver =
        std::filesystem::read_symlink(std::filesystem::path("/sys/class/drm") / name / "device" / "driver", link_ec);
    facts.render_drivers.push_back(link_ec ? "nepoznat" : driver.filename().string());
  }
  return facts;
}

}  // namespace kelmira::window

#endif  // defined(__linux__)
