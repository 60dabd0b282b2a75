/*
 * Checks when the shell paints the web view on the CPU: when LIBGL_ALWAYS_SOFTWARE asks for it, or
 * when the GL renderer string names a CPU rasterizer. paint_on_cpu takes the variable's value and
 * a callback that reports the renderer. It calls the callback only if the variable has not already
 * decided.
 */
#include "software_rendering.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace velmarox {
namespace {

// The variable is read the same way as in the software GL tests.
TEST(SoftwareRendering, ReadsLibglAlwaysSoftwareAsMesaDoes) {
    const std::vector<std::tuple<std::optional<std::string_view>, bool>> cases{
        {std::nullopt, false}, {"", false},   {"1", true},   {"true", true},   {"TRUE", true},
        {"yes", true},         {"Y", true},   {"0", false},  {"false", false}, {"no", false},
        {"2", false},          {" 1", false}, {"on", false},
    };
    for (const auto& [value, requested] : cases)
        EXPECT_EQ(software_gl_requested(value), requested) << value.value_or("(unset)");
}

TEST(SoftwareRendering, TellsCpuRasterizersFromGpus) {
    // llvmpipe, softpipe, Software Rasterizer and SwiftShader mark a CPU rasterizer, even inside
    // an ANGLE string. An LLVM version in a GPU driver string, a virgl name or an empty string do
    // not.
    const std::vector<std::tuple<std::string_view, bool>> cases{
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
         true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics 620 (KBL GT2))", false},
        {"", false},
    };
    for (const auto& [renderer, software] : cases)
        EXPECT_EQ(is_software_gl_renderer(renderer), software) << renderer;
}

TEST(SoftwareRendering, PaintsOnCpuOnlyForSoftwareGl) {
    struct Case {
        std::optional<std::string_view> libgl_always_software;
        std::optional<std::string> renderer;
        bool cpu;
        bool renderer_asked;
    };
    // A true variable decides without asking for the renderer; a false or unset one asks, and a
    // software renderer still wins over 0.
    const std::vector<Case> cases{
        {"1", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, false},
        {std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
        {"0", "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
        {std::nullopt, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, true},
        // No EGL to ask: the web view decides for itself.
        {std::nullopt, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        bool asked = false;
        // The callback records that it ran, so the test can see whether the renderer was asked
        // for.
        const bool cpu = paint_on_cpu(c.libgl_always_software, [&] {
            asked = true;
            return c.renderer;
        });
        EXPECT_EQ(cpu, c.cpu) << c.renderer.value_or("(none)");
        EXPECT_EQ(asked, c.renderer_asked) << c.renderer.value_or("(none)");
    }
}

}  // namespace
}  // namespace velmarox
