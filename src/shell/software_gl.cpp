/*
 * Decides from the LIBGL_ALWAYS_SOFTWARE value and the device nodes under a folder whether GL here
 * can only run on the CPU. only_software_gl looks at the devices only when the variable has not
 * already asked for software.
 */
#include "software_gl.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace velmarox {

bool software_gl_requested(std::optional<std::string_view> libgl_always_software) {
    if (!libgl_always_software) return false;
    constexpr std::array<std::string_view, 4> yes{"1", "true", "yes", "y"};
    return std::ranges::any_of(yes, [&](std::string_view word) {
        // Only the value's characters are lowered, since the listed words are already lower case.
        // ranges::equal also needs equal lengths, so "TRUE" matches and "truee" does not.
        return std::ranges::equal(*libgl_always_software, word, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    });
}

bool has_gpu_device(const std::filesystem::path& dev) {
    std::error_code error;
    if (std::filesystem::exists(dev / "nvidiactl", error)) return true;
    // A dri folder that is missing or unreadable sets error and counts as no GPU.
    std::filesystem::directory_iterator nodes(dev / "dri", error);
    if (error) return false;
    return std::ranges::any_of(nodes, [](const std::filesystem::directory_entry& node) {
        return node.path().filename().string().starts_with("renderD");
    });
}

bool only_software_gl(std::optional<std::string_view> libgl_always_software, const std::filesystem::path& dev) {
    return software_gl_requested(libgl_always_software) || !has_gpu_device(dev);
}

}  // namespace velmarox
