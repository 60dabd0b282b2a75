#pragma once
// play: sounds a sentence of a zip library from its recorded clip. The clip named after the
// sentence replaces whatever the player thread is playing; the reply does not wait for it.

#include <cstdint>
#include <vector>

#include "audio/player_channel.hpp"
#include "dispatch/command_call.hpp"

namespace velmarox {

// Pause, Clear, then Play with the clip: only the new clip is heard, from its start. Stops at
// the first send that fails (the player thread has ended).
CommandResult<void> replace_playing_clip(const PlayerSender& player, std::vector<std::uint8_t> clip);

Answer handle_play(CommandCall& call);

}  // namespace velmarox
