#pragma once
// The shell on GTK 3 + WebKitGTK 4.1: the window "main" with its web view, the page served from
// the embedded assets on our own scheme, the bridge, and the WebDriver automation hooks.
// run_gtk_shell runs the start-up step and the event loop until the window closes, then the
// shut-down step, and ends the process.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "app_context.hpp"
#include "dispatch/app.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "gtk_main_window.hpp"
#include "wkg_bridge.hpp"

namespace velmarox {

class Shell {
  public:
    // GTK must be initialised. Registers the window "main" with `app`.
    Shell(const AppContext& context, App& app);
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void show() { window_.show(); }
    void load_page();
    WebKitWebView* web_view() const { return window_.web_view(); }

  private:
    WebKitWebView* create_web_view(bool controlled_by_automation);
    static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self);
    static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
    static void on_automation_started(WebKitWebContext* web_context, WebKitAutomationSession* session,
                                      gpointer self);

    const AppContext& context_;
    const WindowConfig& window_config_;
    GtkMainWindow window_;
    Bridge bridge_;
    GObjectPtr<WebKitWebContext> web_context_;
};

using SetupStep = std::function<void(App&)>;
using ShutdownStep = std::function<void(App&)>;

[[noreturn]] void run_gtk_shell(const AppContext& context, const Platform& platform, SetupStep setup,
                                ShutdownStep shut_down);

}  // namespace velmarox
