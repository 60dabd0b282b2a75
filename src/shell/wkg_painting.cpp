/*
 * Reads LIBGL_ALWAYS_SOFTWARE and looks under /dev. Where only software GL is found, it asks the
 * web view for CPU painting through the variable its processes inherit.
 */
#include "wkg_painting.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "software_gl.hpp"

namespace velmarox {

void paint_on_cpu_where_gl_is_software() {
    const char* requested = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const auto libgl_always_software =
        requested == nullptr ? std::nullopt : std::optional<std::string_view>(requested);
    if (only_software_gl(libgl_always_software, "/dev")) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace velmarox
