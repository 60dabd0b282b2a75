#pragma once
// Whether the web view should paint on the CPU. Where the only GL is a software rasterizer
// (Mesa's llvmpipe on a machine without a GPU, in a virtual machine or over a remote desktop),
// the web view's GPU painting compiles a shader on the CPU each time the page draws something it
// has not drawn before, and the window shows no new frame for seconds; its CPU painting keeps
// frames flowing there. With a real GPU the GPU painting stays.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmarox {

// Mesa's own reading of LIBGL_ALWAYS_SOFTWARE: "1", "true", "yes" or "y" (any case) asks for the
// software rasterizer; anything else, or no value, does not.
bool software_gl_requested(std::optional<std::string_view> libgl_always_software);

// A GL_RENDERER text of a rasterizer that runs on the CPU.
bool is_software_gl_renderer(std::string_view renderer);

// Software GL asked for in the environment (then the renderer is not looked up, which costs a
// driver load), or a renderer that is a software one. A renderer that cannot be found leaves the
// web view's own choice in place.
bool paint_on_cpu(std::optional<std::string_view> libgl_always_software,
                  const std::function<std::optional<std::string>()>& gl_renderer);

}  // namespace velmarox
