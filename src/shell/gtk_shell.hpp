#pragma once
// The shell on GTK 3 + WebKitGTK 4.1: creates the window "main" with its web view, runs the
// start-up step, serves the page from the embedded assets and runs the event loop until the
// window closes, which ends the process.

#include <functional>

#include "app_context.hpp"
#include "dispatch/app.hpp"

namespace velmarox {

using SetupStep = std::function<void(App&)>;

[[noreturn]] void run_gtk_shell(const AppContext& context, SetupStep setup);

}  // namespace velmarox
