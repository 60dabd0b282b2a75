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

// The end of a normal run, just before the process exits: the study log's write-ahead log is
// folded into database.db, so the file alone is a whole copy. A failure is written to standard
// error and the exit goes on.
void shut_down(App& app);

// Writes the message to standard error and ends the process.
[[noreturn]] void fail_start(const std::string& message);

}  // namespace velmarox
