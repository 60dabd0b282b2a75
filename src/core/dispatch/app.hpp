#pragma once
// The running application as commands see it: the managed state, the platform's path services,
// the asynchronous runtime and the application's windows.

#include <functional>
#include <string_view>

#include "dispatch/managed_state.hpp"
#include "dispatch/window.hpp"
#include "platform/platform.hpp"
#include "runtime/async_runtime.hpp"

namespace velmarox {

struct App {
    App(const Platform& platform_services, AsyncRuntime& async_runtime)
        : platform(platform_services), runtime(async_runtime) {}

    const Platform& platform;
    AsyncRuntime& runtime;
    ManagedState state;
    // Looks a window up by label; the headless runner has none.
    std::function<Window*(std::string_view)> find_window = [](std::string_view) -> Window* { return nullptr; };
};

}  // namespace velmarox
