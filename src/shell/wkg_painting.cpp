#include "wkg_painting.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <memory>

#include "software_rendering.hpp"

namespace velmarox {
namespace {

struct DisplayTerminator {
    void operator()(void* display) const {
        eglReleaseThread();
        eglTerminate(static_cast<EGLDisplay>(display));
    }
};
using DisplayPtr = std::unique_ptr<void, DisplayTerminator>;

// Current on this thread while it lives.
class CurrentContext {
  public:
    CurrentContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {
        current_ = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    ~CurrentContext() {
        if (current_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    bool current() const { return current_; }

  private:
    EGLDisplay display_;
    EGLContext context_;
    bool current_;
};

}  // namespace

std::optional<std::string> egl_gl_renderer() {
    DisplayPtr display(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (display.get() == EGL_NO_DISPLAY) return std::nullopt;
    if (eglInitialize(display.get(), nullptr, nullptr) != EGL_TRUE) {
        display.release();
        return std::nullopt;
    }
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return std::nullopt;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display.get(), EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return std::nullopt;
    CurrentContext current(display.get(), context);
    if (!current.current()) return std::nullopt;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return std::nullopt;
    return std::string(renderer);
}

std::shared_future<bool> probe_cpu_painting() {
    const char* requested = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    std::optional<std::string_view> libgl_always_software;
    if (requested != nullptr) libgl_always_software = requested;
    return std::async(
               std::launch::async,
               [libgl_always_software] { return paint_on_cpu(libgl_always_software, egl_gl_renderer); })
        .share();
}

void set_painting(WebKitSettings* settings, bool on_cpu) {
    // Without hardware acceleration the page is composited and painted on the CPU, never GL.
    if (on_cpu)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace velmarox
