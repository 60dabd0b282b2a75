/*
 * Decides whether the web view should paint on the CPU. A software request in the environment
 * settles it at once; otherwise the renderer text from the supplied lookup is searched for names
 * of CPU rasterizers. Both helpers fold case on unsigned chars, so bytes above 127 never reach
 * tolower as negative values.
 */
#include "software_rendering.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmarox {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// search returns an empty subrange when part is absent, so a non-empty result means a match, e.g.
// "softpipe" inside "A SoftPipe Renderer".
bool contains_ignoring_case(std::string_view text, std::string_view part) {
    return !std::ranges::search(text, part, [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) ==
                       std::tolower(static_cast<unsigned char>(y));
            }).empty();
}

}  // namespace

bool software_gl_requested(std::optional<std::string_view> libgl_always_software) {
    if (!libgl_always_software) return false;
    constexpr std::array<std::string_view, 4> yes{"1", "true", "yes", "y"};
    return std::ranges::any_of(
        yes, [&](std::string_view word) { return equal_ignoring_case(*libgl_always_software, word); });
}

bool is_software_gl_renderer(std::string_view renderer) {
    // Mesa's llvmpipe and softpipe, its older "Software Rasterizer", and Google's SwiftShader.
    constexpr std::array<std::string_view, 4> software{"llvmpipe", "softpipe", "software rasterizer",
                                                       "swiftshader"};
    return std::ranges::any_of(software,
                               [&](std::string_view name) { return contains_ignoring_case(renderer, name); });
}

bool paint_on_cpu(std::optional<std::string_view> libgl_always_software,
                  const std::function<std::optional<std::string>()>& gl_renderer) {
    if (software_gl_requested(libgl_always_software)) return true;
    // The lookup runs only when the environment did not decide. A renderer that cannot be read
    // gives nullopt and so false, which keeps GPU painting.
    const auto renderer = gl_renderer();
    return renderer && is_software_gl_renderer(*renderer);
}

}  // namespace velmarox
