#pragma once
// Where the web view paints: on the GPU, or on the CPU where the only GL is a software
// rasterizer (software_rendering.hpp says why).

#include <webkit2/webkit2.h>

#include <future>
#include <optional>
#include <string>

namespace velmarox {

// The GL_RENDERER of the device that a surfaceless EGL display picks, which is the device the
// web process renders with; none when EGL offers no such display. Needs no connection to the
// window system, so it may run on a thread of its own.
std::optional<std::string> egl_gl_renderer();

// Finds out on a thread of its own, while GTK starts, whether the web view should paint on the
// CPU: loading a GL driver takes a noticeable part of the start-up.
std::shared_future<bool> probe_cpu_painting();

void set_painting(WebKitSettings* settings, bool on_cpu);

}  // namespace velmarox
