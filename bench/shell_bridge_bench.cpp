// Bridge round trip: 10,000 sequential greet calls from a page through the real bridge (page
// world, isolated world, dispatcher, answer), beside 10,000 calls to a bare WebKit script
// message handler that replies at once: the platform's own floor. Both pages are served from
// memory on app://localhost and time themselves. Needs a display:
//   xvfb-run -a dbus-run-session -- build-release/bench/shell_bridge_bench
// Ends with the ratio; the goal is within 1.5x.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <string>

#include "app_context.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "gtk_main_window.hpp"
#include "ratio_reporter.hpp"
#include "wkg_bridge.hpp"

namespace {

using namespace velmarox;

// Each page awaits this many calls one after another; the benchmark names and the keys in main
// spell the same count as "10000_calls", so all three change together.
constexpr int calls = 10'000;

// Builds a page whose DOMContentLoaded handler awaits `call` `calls` times in sequence, so each
// call is a full round trip, then writes "done " and the elapsed milliseconds into the title,
// which is what run() waits for.
std::string page(const std::string& call) {
    return "<!doctype html><title>start</title><script>addEventListener('DOMContentLoaded', async () => {"
           "const t0 = performance.now();"
           "for (let i = 0; i < " +
           std::to_string(calls) + "; i++) await " + call +
           ";"
           "document.title = 'done ' + (performance.now() - t0); });</script>";
}

const std::string bridge_page = page("window.__VELMAROX__.invoke('greet', {name: 'x'})");
const std::string bare_page =
    page("window.webkit.messageHandlers.bare.postMessage({cmd: 'greet', args: '{\"name\":\"x\"}'})");

// Any path other than "/bare" gets the bridge page. The memory stream is given no destroy
// function, so the body must outlive the request; both pages are globals.
void serve(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string& body = path == "/bare" ? bare_page : bridge_page;
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(body.size()), "text/html");
}

// Replies with a fixed JSON string and never reads the message; returning TRUE tells WebKit the
// reply has been given.
gboolean reply_at_once(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                       gpointer) {
    GObjectPtr<JSCValue> value(
        jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":true,\"value\":\"x\"}"));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
}

struct Fixture {
    // Members are built in declaration order (context, platform, runtime, app, window, bridge,
    // web_context), so runtime exists before app takes it and app exists before bridge does.
    Fixture()
        : context(*build_app_context(generated_context_source())),
          platform(make_platform()),
          app(*platform, runtime),
          window(*context.window("main"), context.window_icon_png()),
          bridge(app, context, window),
          web_context(webkit_web_context_new()) {
        // Both views share this web context, so both pages are served by serve.
        webkit_web_context_register_uri_scheme(web_context.get(), "app", serve, nullptr, nullptr);
        window.show();
    }

    // A fresh content manager per view: the bare one gets only a "bare" handler with replies, the
    // other only what the bridge attaches.
    WebKitWebView* view(bool bare) {
        GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
        if (bare) {
            g_signal_connect(content.get(), "script-message-with-reply-received::bare",
                             G_CALLBACK(reply_at_once), nullptr);
            webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "bare",
                                                                                   nullptr);
        } else {
            bridge.attach(content.get());
        }
        return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                            "user-content-manager", content.get(), nullptr));
    }

    // Loads the page and runs the main loop until it has timed its calls; gives milliseconds.
    double run(bool bare) {
        // Every run swaps in a new view, so each iteration loads its page from the start.
        window.set_web_view(view(bare));
        window.show();
        webkit_web_view_load_uri(window.web_view(), bare ? "app://localhost/bare" : "app://localhost/bridge");
        for (;;) {
            // Handles one event at a time until the title reads, say, "done 842.5"; title + 5
            // skips "done ", giving 842.5 ms. If the page never finishes, this never returns.
            g_main_context_iteration(nullptr, TRUE);
            const char* title = webkit_web_view_get_title(window.web_view());
            if (title != nullptr && std::string_view(title).starts_with("done ")) return std::stod(title + 5);
        }
    }

    AppContext context;
    std::unique_ptr<Platform> platform;
    AsyncRuntime runtime;
    App app;
    GtkMainWindow window;
    Bridge bridge;
    GObjectPtr<WebKitWebContext> web_context;
};

void round_trips(benchmark::State& state, Fixture* fixture, bool bare) {
    // The page's own milliseconds become seconds of manual time, so the time measured excludes
    // page load.
    for (auto _ : state) state.SetIterationTime(fixture->run(bare) / 1000.0);
}


}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "shell_bridge_bench needs a display (run it under xvfb-run)\n");
        return 1;
    }
    Fixture fixture;
    // Five iterations, each a full page of 10,000 calls; with manual time this yields the
    // "/iterations:5/manual_time" suffix that main's keys expect.
    benchmark::RegisterBenchmark("bare_handler/10000_calls", round_trips, &fixture, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("bridge_greet/10000_calls", round_trips, &fixture, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    const std::string bare = "bare_handler/10000_calls/iterations:5/manual_time";
    const std::string bridge = "bridge_greet/10000_calls/iterations:5/manual_time";
    // Prints only when both ran; for example 600 ms over 400 ms gives 1.50x.
    if (t.contains(bare) && t.contains(bridge))
        std::printf("\nbridge round trip beside a bare handler: %.2fx (goal: at most 1.5x)\n",
                    t[bridge] / t[bare]);
    benchmark::Shutdown();
    // std::_Exit skips destructors and stdio flushing, so the report is flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);  // the window's web processes are not waited for, as in the app
}
