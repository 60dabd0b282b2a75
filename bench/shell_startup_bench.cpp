// Start-up: from the start of a process to the page's first DOMContentLoaded. The shell (player
// thread, context checked, window "main", start-up step in a settled HOME, page from the Brotli-compressed
// assets, sandboxed web process) beside a minimal WebKitGTK window that loads the same page and
// files from memory, already decompressed. Every measurement forks a fresh process, so GTK and
// WebKit start cold in both. Needs a display:
//   xvfb-run -a dbus-run-session -- build-release/bench/shell_startup_bench
// Ends with the ratio; the goal is within 1.15x.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app_context.hpp"
#include "asset_table.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "gtk_shell.hpp"
#include "setup.hpp"
#include "wkg_painting.hpp"

#include "ratio_reporter.hpp"

namespace {

using namespace velmarox;
using Clock = std::chrono::steady_clock;

// Set before each fork; the child reports the time from here to its DOMContentLoaded.
struct Measurement {
    Clock::time_point start;
    bool loaded = false;
};

void on_loaded(WebKitUserContentManager*, JSCValue*, gpointer data) {
    static_cast<Measurement*>(data)->loaded = true;
}

// A main-world handler that hears the first DOMContentLoaded of the view's top frame.
void watch_dom_content_loaded(WebKitWebView* view, Measurement& measurement) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::startup", G_CALLBACK(on_loaded), &measurement);
    webkit_user_content_manager_register_script_message_handler(content, "startup");
    WebKitUserScript* script = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded', () => "
        "window.webkit.messageHandlers.startup.postMessage(0));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

double wait_for_load(Measurement& measurement) {
    while (!measurement.loaded) g_main_context_iteration(nullptr, TRUE);
    return std::chrono::duration<double>(Clock::now() - measurement.start).count();
}

double start_shell(Measurement& measurement) {
    paint_on_cpu_where_gl_is_software();
    PlayerSender player = start_player();
    if (!gtk_init_check(nullptr, nullptr)) return -1;
    const auto context = build_app_context(generated_context_source());
    if (!context) return -1;
    const auto platform = make_platform();
    AsyncRuntime runtime;
    App app(*platform, runtime);
    Shell shell(*context, app);
    watch_dom_content_loaded(shell.web_view(), measurement);
    shell.show();
    setup(app, std::move(player));
    shell.load_page();
    return wait_for_load(measurement);
}

using PlainFiles = std::map<std::string, std::string, std::less<>>;

void serve_plain(WebKitURISchemeRequest* request, gpointer data) {
    const auto& files = *static_cast<const PlainFiles*>(data);
    auto it = files.find(std::string_view(webkit_uri_scheme_request_get_path(request)));
    if (it == files.end()) it = files.find("/index.html");
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        it->second.data(), static_cast<gssize>(it->second.size()), nullptr));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(it->second.size()),
                                     std::string(content_type(it->first)).c_str());
}

double start_bare(Measurement& measurement, const PlainFiles& files) {
    if (!gtk_init_check(nullptr, nullptr)) return -1;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    WebKitWebContext* web_context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(web_context, "app", serve_plain, const_cast<PlainFiles*>(&files),
                                           nullptr);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(web_context));
    watch_dom_content_loaded(view, measurement);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "app://localhost/");
    return wait_for_load(measurement);
}

// Runs `start` in a fresh process; gives its seconds to DOMContentLoaded.
template <class Start>
double in_fresh_process(Start start) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    Measurement measurement{Clock::now()};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // The start-up step's diagnostic lines would bury the table.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
        const double seconds = start(measurement);
        [[maybe_unused]] const auto written = write(pipe_ends[1], &seconds, sizeof seconds);
        std::_Exit(0);
    }
    close(pipe_ends[1]);
    double seconds = -1;
    if (read(pipe_ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    return seconds;
}

template <class Start>
void startup(benchmark::State& state, Start start) {
    for (auto _ : state) {
        const double seconds = in_fresh_process(start);
        if (seconds < 0) {
            state.SkipWithError("the window did not start (no display?)");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // One settled HOME, so the store already exists as on every run after the first.
    char home_template[] = "/tmp/velmarox-startup-bench-XXXXXX";
    const char* home = mkdtemp(home_template);
    if (home == nullptr) return 1;
    setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");

    PlainFiles files;
    for (const auto& asset : generated_context_source().assets) files.emplace(asset.key, *decompress(asset));
    const auto shell = [](Measurement& m) { return start_shell(m); };
    const auto bare = [&files](Measurement& m) { return start_bare(m, files); };
    in_fresh_process(shell);  // creates the configuration folder and the database

    benchmark::RegisterBenchmark("minimal_webkit_window", startup<decltype(bare)>, bare)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("velmarox_shell", startup<decltype(shell)>, shell)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    const std::string baseline = "minimal_webkit_window/iterations:10/manual_time";
    const std::string ours = "velmarox_shell/iterations:10/manual_time";
    if (t.contains(baseline) && t.contains(ours))
        std::printf(
            "\nstart-up to DOMContentLoaded beside a minimal WebKitGTK window: %.2fx (goal: at most 1.15x)\n",
            t[ours] / t[baseline]);
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
