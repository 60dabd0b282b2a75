#pragma once
// PlayerCommand: one message to the player thread. Nothing flows back; a failed send is the only
// signal the sender ever gets.

#include <cstdint>
#include <variant>
#include <vector>

namespace velmarox {

namespace player_message {
// The complete bytes of one encoded sound file, moved to the player thread.
struct Play {
    std::vector<std::uint8_t> clip;
};
struct Pause {};
struct Resume {};
struct Clear {};
struct Stop {};
}  // namespace player_message

using PlayerCommand = std::variant<player_message::Play, player_message::Pause, player_message::Resume,
                                   player_message::Clear, player_message::Stop>;

}  // namespace velmarox
