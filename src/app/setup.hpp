#pragma once
// The start-up step: creates the shared objects the commands use and registers them in the
// managed state, makes sure the configuration folder exists and starts the study log store.
// Runs on the main thread before any command is served; a failure here ends the program.

#include "dispatch/app.hpp"

namespace velmarox {

void setup(App& app);

// Writes the message to standard error and ends the process.
[[noreturn]] void fail_start(const std::string& message);

}  // namespace velmarox
