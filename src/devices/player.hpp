#pragma once
// The player thread: owns the audio output (SDL2) and one playback queue for the whole run and
// plays the clips that PlayerCommand messages bring. Nothing flows back to the senders; a clip
// it cannot decode is dropped with a line on standard error. When the thread ends (no audio
// output, Stop) every later send fails.

#include <expected>
#include <string>

#include "audio/player_channel.hpp"

namespace velmarox {

// Starts the detached player thread and returns the sending end of its channel; the error is
// the operating system's when the thread cannot be created.
std::expected<PlayerSender, std::string> spawn_player();

// The body of the player thread; returns when the thread is to end.
void run_player(PlayerReceiver receiver);

}  // namespace velmarox
