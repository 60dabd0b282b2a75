#pragma once
// The start-up step: creates the shared objects the commands use and registers them in the
// managed state, makes sure the configuration folder exists and starts the study log store.
// Runs on the main thread before any command is served; a failure here ends the program.

#include "audio/player_channel.hpp"
#include "dispatch/app.hpp"

namespace velmarox {

// Starts the player thread; the first thing the program does, before anything of the shell.
PlayerSender start_player();

// `player` is the sender start_player gave; setup registers it.
void setup(App& app, PlayerSender player);

// Writes the message to standard error and ends the process.
[[noreturn]] void fail_start(const std::string& message);

}  // namespace velmarox
