/*
 * Sets up and runs the GTK shell. Shell builds the main window, the bridge and one WebKit context,
 * registers the app's URI scheme to answer from embedded assets, and lets a view navigate only
 * within its own origin. run_gtk_shell checks for a display and a main window, shows the window,
 * runs setup before loading the page, then runs gtk_main until the window is destroyed. A
 * WebDriver session makes the shell swap in a view created for automation.
 */
#include "gtk_shell.hpp"

#include <cstdlib>
#include <iostream>

#include "asset_table.hpp"
#include "origin.hpp"

namespace velmarox {

// Members start in declaration order: window_config_ dereferences window("main"), which
// run_gtk_shell has checked, and bridge_ is given window_ after it is built.
Shell::Shell(const AppContext& context, App& app)
    : context_(context),
      window_config_(*context.window("main")),
      window_(window_config_, context.window_icon_png()),
      bridge_(app, context, window_),
      web_context_(webkit_web_context_new()) {
    // Only the label of the main window resolves; any other label gives null.
    app.find_window = [this](std::string_view label) -> Window* {
        return label == window_.label() ? &window_ : nullptr;
    };
    // Both must be decided before the first web process starts.
    webkit_web_context_set_sandbox_enabled(web_context_.get(), TRUE);
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    const auto origin = context_.capability().origin;
    const std::string scheme(origin.substr(0, origin.find(':')));
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), serve_asset, this, nullptr);
    window_.set_web_view(create_web_view(false));
}

void Shell::load_page() {
    const std::string uri = std::string(context_.capability().origin) + "/";
    webkit_web_view_load_uri(window_.web_view(), uri.c_str());
}

WebKitWebView* Shell::create_web_view(bool controlled_by_automation) {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), window_config_.page_scripts);
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // Every view gets its own content manager with the bridge attached, including a view made for
    // automation.
    bridge_.attach(content.get());
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "settings",
                                     settings.get(), "user-content-manager", content.get(),
                                     "is-controlled-by-automation", controlled_by_automation, nullptr));
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), this);
    // A page that asks to close destroys the toplevel, which ends the main loop through its
    // destroy handler.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                         gtk_widget_destroy(GTK_WIDGET(window));
                     }),
                     window_.gtk_window());
    return view;
}

gboolean Shell::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer self) {
    // FALSE leaves a decision to WebKit's default handling; response decisions are left alone and
    // new windows are always refused.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A navigation goes ahead only for about:blank, about:srcdoc or a URI whose origin equals
    // ours; anything else, a missing URI included, is ignored.
    if (uri != nullptr && may_load(uri, static_cast<Shell*>(self)->context_.capability().origin))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void Shell::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
    const auto& assets = static_cast<Shell*>(self)->context_.assets();
    const char* path = webkit_uri_scheme_request_get_path(request);
    const EmbeddedAsset* asset = find_asset(assets, path != nullptr ? path : "");
    // Past the check below asset is not null, since a missing asset already yields an error.
    auto plain =
        asset != nullptr ? decompress(*asset) : std::unexpected(AppError::generic("no page to serve"));
    if (!plain) {
        // A missing asset and a failed decompression both finish the request with an error
        // carrying the debug text.
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, plain.error().debug().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The text moves to the heap so GBytes can hand out its data without a copy; the free function
    // deletes the string once the last reference to the bytes is gone, and size is read before
    // body is handed over.
    auto* body = new std::string(std::move(*plain));
    const auto size = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), +[](gpointer text) { delete static_cast<std::string*>(text); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(),
                                                std::string(content_type(asset->key)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A WebDriver session asks for the view it drives; that view must be created for automation,
// so the window gets a fresh one showing the page.
void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* shell = static_cast<Shell*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(shell->context_.package().product_name).c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                         auto* s = static_cast<Shell*>(data);
                         // A view already made for automation is reused; otherwise set_web_view
                         // destroys the current view and the new one loads the page again.
                         if (!webkit_web_view_is_controlled_by_automation(s->window_.web_view())) {
                             s->window_.set_web_view(s->create_web_view(true));
                             s->load_page();
                         }
                         return s->window_.web_view();
                     }),
                     shell);
}

void run_gtk_shell(const AppContext& context, const Platform& platform, SetupStep setup,
                   ShutdownStep shut_down) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "the application cannot be run: no display to open the window on" << std::endl;
        std::exit(1);
    }
    // Checked here because Shell's constructor dereferences the main window's configuration.
    if (context.window("main") == nullptr) {
        std::cerr << "Failed to setup app: the application context declares no window \"main\"" << std::endl;
        std::exit(1);
    }
    AsyncRuntime runtime;
    App app(platform, runtime);
    Shell shell(context, app);
    shell.show();
    // The page and its commands wait until the shared objects are registered.
    setup(app);
    shell.load_page();
    gtk_main();
    // std::_Exit skips destructors and exit handlers, so shut_down is the last app code that runs.
    shut_down(app);
    // Nothing waits for worker threads. Only our own output streams are flushed: flushing every
    // stream would wait for the lock of a stream that a worker thread keeps while it blocks
    // reading (the speech client does), and never end.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace velmarox
