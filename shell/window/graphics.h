// How the desktop window's web view draws: what the machine offers for
// drawing and the renderer chosen from it (a pure function). Safe from any
// thread; the host probes and chooses once, before GTK starts.
#pragma once

#include <string>
#include <vector>

namespace kelmira::window {

// What the machine offers for drawing, as far as the web view cares.
struct GraphicsFacts {
  // Kernel drivers behind the GPU render nodes this user may open (on Linux
  // /dev/dri/renderD*), e.g. "i915", "amdgpu", "nvidia"; empty without any.
  std::vector<std::string> render_drivers;
  // The GL stack was told to render in software (LIBGL_ALWAYS_SOFTWARE).
  bool software_gl_requested = false;
};

enum class Renderer {
  // WebKit's own defaults: GPU compositing, frames handed over as DMA-BUFs.
  kGpu,
  // Pages drawn in memory by the CPU: no GPU compositing and no DMA-BUF
  // renderer. Without a GPU, GL means a software rasteriser (llvmpipe), and
  // WebKit's GPU path then spends seconds before the first frame.
  kSoftware,
};

struct RendererChoice {
  Renderer renderer = Renderer::kGpu;
  std::string reason;  // Croatian, for the process log
};

// kGpu when a render node is served by a real GPU driver and software GL was
// not asked for; kSoftware otherwise.
RendererChoice ChooseRenderer(const GraphicsFacts& facts);

// The one process-log line that names the choice.
std::string DescribeRenderer(const RendererChoice& choice);

// Looks at this machine (device nodes and the GL stack's environment).
GraphicsFacts ProbeGraphics();

}  // namespace kelmira::window
