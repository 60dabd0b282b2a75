/*
 * Checks how the shell decides to render without a GPU: software_gl_requested reads the value of
 * LIBGL_ALWAYS_SOFTWARE, and only_software_gl combines that value with a search for GPU device
 * nodes under a given dev folder. Each case builds its own dev tree in a temporary folder.
 */
#include "software_gl.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

TEST(SoftwareGl, ReadsLibglAlwaysSoftwareAsMesaDoes) {
    // Only 1, yes, y and true count, in any letter case and with nothing around them; unset,
    // empty, 2, on and a leading space do not.
    const std::vector<std::tuple<std::optional<std::string_view>, bool>> cases{
        {std::nullopt, false}, {"", false},    {"1", true},  {"true", true},   {"TRUE", true},
        {"yes", true},         {"Y", true},    {"0", false}, {"false", false}, {"no", false},
        {"2", false},          {" 1", false},  {"on", false},
    };
    for (const auto& [value, requested] : cases)
        EXPECT_EQ(software_gl_requested(value), requested) << value.value_or("(unset)");
}

TEST(SoftwareGl, OnlySoftwareWithoutAGpuDeviceOrWhenMesaIsTold) {
    struct Case {
        std::vector<std::string> nodes;  // created under dev/, a trailing '/' makes a folder
        std::optional<std::string_view> libgl_always_software;
        bool only_software;
    };
    // A render node or nvidiactl counts as a GPU. A request for software wins even when a GPU is
    // present, and 0 changes nothing.
    const std::vector<Case> cases{
        {{"dri/renderD128"}, std::nullopt, false},
        {{"dri/card0", "dri/renderD129"}, "0", false},
        {{"nvidiactl"}, std::nullopt, false},
        {{"dri/renderD128"}, "1", true},
        // A display device alone (a virtual machine's framebuffer) renders nothing.
        {{"dri/card0"}, std::nullopt, true},
        {{"dri/"}, std::nullopt, true},
        {{}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        testing::TempDir dev;
        std::string shown;
        for (const auto& node : c.nodes) {
            std::filesystem::create_directories((dev / node).parent_path());
            // Folder entries are only created, never written as files.
            if (!node.ends_with('/')) testing::write_file(dev / node, "");
            shown += node + " ";
        }
        EXPECT_EQ(only_software_gl(c.libgl_always_software, dev.path()), c.only_software)
            << shown << c.libgl_always_software.value_or("(unset)");
    }
}

// A dev folder that does not exist is read as having no GPU, not as an error.
TEST(SoftwareGl, MissingDevFolderMeansNoGpu) {
    testing::TempDir dir;
    EXPECT_FALSE(has_gpu_device(dir / "absent"));
}

}  // namespace
}  // namespace velmarox
