/*
 * Picks how the web view draws from probed facts. A request for software GL wins first. Otherwise
 * the first render driver outside the virtual-only list selects the GPU path, else software.
 * DescribeRenderer turns the choice and its reason into one log line.
 */
#include "shell/window/graphics.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kelmira::window {
namespace {

// Kernel drivers that offer a render node but no GPU behind it.
constexpr std::array<std::string_view, 2> kDriversWithoutGpu = {"vgem", "vkms"};

// True for any name outside the list, including an unrecognised one, so a node whose driver could
// not be named still counts as a GPU.
bool IsGpuDriver(std::string_view driver) {
  return std::find(kDriversWithoutGpu.begin(), kDriversWithoutGpu.end(), driver) == kDriversWithoutGpu.end();
}

}  // namespace

RendererChoice ChooseRenderer(const GraphicsFacts& facts) {
  if (facts.software_gl_requested) return {Renderer::kSoftware, "zatražen je softverski GL, LIBGL_ALWAYS_SOFTWARE"};
  const auto gpu = std::find_if(facts.render_drivers.begin(), facts.render_drivers.end(),
                                [](const std::string& driver) { return IsGpuDriver(driver); });
  if (gpu == facts.render_drivers.end()) return {Renderer::kSoftware, "nema grafičkog procesora"};
  return {Renderer::kGpu, "grafički procesor " + *gpu};
}

std::string DescribeRenderer(const RendererChoice& choice) {
  const std::string_view how =
      choice.renderer == Renderer::kGpu ? "grafičkim procesorom" : "procesorom, bez GPU ubrzanja";
  return "iscrtavanje sučelja: " + std::string(how) + " (" + choice.reason + ")";
}

}  // namespace kelmira::window
