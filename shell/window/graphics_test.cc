/*
 * Table-driven check of ChooseRenderer and DescribeRenderer together: each row builds facts, then
 * compares both the chosen renderer and the exact log line.
 */
#include "shell/window/graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmira::window {
namespace {

TEST(ChooseRendererTest, GpuOnlyWithARealGpuAndNoSoftwareGl) {
  struct Case {
    const char* name;
    std::vector<std::string> drivers;
    bool software_gl;
    Renderer renderer;
    const char* line;
  };
  // In the "virtual node next to a GPU" row the virtual node comes first, so the choice must pass
  // over it and name the later real driver. The last row shows the software GL flag overriding a
  // present GPU.
  const Case cases[] = {
      {"no render node (Xvfb, a container, a server)",
       {},
       false,
       Renderer::kSoftware,
       "iscrtavanje sučelja: procesorom, bez GPU ubrzanja (nema grafičkog procesora)"},
      {"virtual render node only",
       {"vgem"},
       false,
       Renderer::kSoftware,
       "iscrtavanje sučelja: procesorom, bez GPU ubrzanja (nema grafičkog procesora)"},
      {"one GPU",
       {"i915"},
       false,
       Renderer::kGpu,
       "iscrtavanje sučelja: grafičkim procesorom (grafički procesor i915)"},
      {"virtual node next to a GPU",
       {"vkms", "amdgpu"},
       false,
       Renderer::kGpu,
       "iscrtavanje sučelja: grafičkim procesorom (grafički procesor amdgpu)"},
      {"driver not named by the system",
       {"nepoznat"},
       false,
       Renderer::kGpu,
       "iscrtavanje sučelja: grafičkim procesorom (grafički procesor nepoznat)"},
      {"software GL asked for on a GPU",
       {"nvidia"},
       true,
       Renderer::kSoftware,
       "iscrtavanje sučelja: procesorom, bez GPU ubrzanja (zatražen je softverski GL, LIBGL_ALWAYS_SOFTWARE)"},
  };
  for (const Case& c : cases) {
    GraphicsFacts facts;
    facts.render_drivers = c.drivers;
    facts.software_gl_requested = c.software_gl;
    const RendererChoice choice = ChooseRenderer(facts);
    // Streaming the row's name makes a failure identifiable, since every row runs inside this one
    // test.
    EXPECT_EQ(choice.renderer, c.renderer) << c.name;
    EXPECT_EQ(DescribeRenderer(choice), c.line) << c.name;
  }
}

}  // namespace
}  // namespace kelmira::window
