#pragma once

namespace velmarox {

// Where the only GL is a CPU rasterizer, the web view paints its layers on the CPU and keeps GL
// for compositing them. Its GPU painting through llvmpipe compiles shaders on the CPU whenever the
// page draws something new, and the window drew no frame for seconds as a screen appeared.
// Call before any thread starts and before the web process is spawned: it sets the environment
// the web process inherits. A value the user set is kept. Programs the app opens itself do not
// get it: the platform keeps the environment from before (make_platform).
void paint_on_cpu_where_gl_is_software();

}  // namespace velmarox
