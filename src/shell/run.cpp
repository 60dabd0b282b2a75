#include "run.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "gtk_shell.hpp"
#include "platform/platform.hpp"
#include "setup.hpp"
#include "wkg_painting.hpp"

namespace velmarox {
namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;
constexpr std::string_view context_thread_name = "generated context creation";
// The kernel keeps 15 bytes of a thread's name.
constexpr std::size_t kernel_thread_name_size = 15;

struct ContextBuild {
    std::optional<AppContext> context;
};

void* build_context_thread(void* data) {
    pthread_setname_np(pthread_self(),
                       std::string(context_thread_name.substr(0, kernel_thread_name_size)).c_str());
    auto* build = static_cast<ContextBuild*>(data);
    auto context = build_app_context(generated_context_source());
    if (!context) {
        std::cerr << "thread '" << context_thread_name
                  << "' failed to create the application context: " << context.error().debug() << std::endl;
        std::_Exit(101);
    }
    build->context = *context;
    return nullptr;
}

[[noreturn]] void thread_failure(int error) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << " (os error " << error
              << ")" << std::endl;
    std::exit(1);
}

// Builds the context on the thread "generated context creation" with an 8 MiB stack.
AppContext build_context() {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes)) thread_failure(error);
    if (int error = pthread_attr_setstacksize(&attributes, context_thread_stack)) thread_failure(error);
    ContextBuild build;
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, build_context_thread, &build);
    pthread_attr_destroy(&attributes);
    if (error) thread_failure(error);
    pthread_join(thread, nullptr);
    return *build.context;
}

}  // namespace

void run() {
    // Keeps the environment the app was started with for the programs it opens (the browser):
    // the painting choice below is for the web view's processes only.
    const auto platform = make_platform();
    // Sets the environment, so before any thread starts.
    paint_on_cpu_where_gl_is_software();
    // The player thread starts before anything of the shell exists; its sender moves into the
    // start-up step.
    PlayerSender player = start_player();
    const AppContext context = build_context();
    run_gtk_shell(
        context, *platform, [player = std::move(player)](App& app) mutable { setup(app, std::move(player)); },
        shut_down);
}

}  // namespace velmarox
