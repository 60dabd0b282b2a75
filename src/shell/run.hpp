#pragma once
// The program's entry: starts the player, builds the application context on its own thread,
// then runs the shell with the start-up step until the window closes.

namespace velmarox {

[[noreturn]] void run();

}  // namespace velmarox
