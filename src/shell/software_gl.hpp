#pragma once
// Whether the only GL this machine offers is Mesa's CPU rasterizer. Decided from what is cheap to
// look at before the window opens: creating a GL context to read its renderer costs half a second.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmarox {

// LIBGL_ALWAYS_SOFTWARE read the way Mesa reads it.
bool software_gl_requested(std::optional<std::string_view> libgl_always_software);

// A render node (Mesa's drivers, and NVIDIA's with its DRM module) or NVIDIA's control device
// under `dev`: without either, Mesa can only rasterize on the CPU.
bool has_gpu_device(const std::filesystem::path& dev);

bool only_software_gl(std::optional<std::string_view> libgl_always_software, const std::filesystem::path& dev);

}  // namespace velmarox
