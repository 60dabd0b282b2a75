#pragma once
// The player channel: an unbounded first-in-first-out queue of PlayerCommand values with any
// number of senders and one receiver. Sending never blocks and fails, giving the message back,
// once the receiver is gone; receiving waits until a message arrives or every sender is gone.

#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "audio/player_command.hpp"

namespace velmarox {

namespace detail {
struct PlayerChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<PlayerCommand> messages;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

class PlayerSender {
public:
    explicit PlayerSender(std::shared_ptr<detail::PlayerChannelState> state);
    PlayerSender(const PlayerSender& other);
    PlayerSender& operator=(const PlayerSender& other);
    PlayerSender(PlayerSender&& other) noexcept = default;
    PlayerSender& operator=(PlayerSender&& other) noexcept;
    ~PlayerSender();

    // Gives the message back when the receiver is gone.
    std::expected<void, PlayerCommand> send(PlayerCommand message) const;

private:
    void release();
    std::shared_ptr<detail::PlayerChannelState> state_;
};

class PlayerReceiver {
public:
    explicit PlayerReceiver(std::shared_ptr<detail::PlayerChannelState> state) : state_(std::move(state)) {}
    PlayerReceiver(PlayerReceiver&&) noexcept = default;
    PlayerReceiver& operator=(PlayerReceiver&&) = delete;
    PlayerReceiver(const PlayerReceiver&) = delete;
    PlayerReceiver& operator=(const PlayerReceiver&) = delete;
    // Drops the messages still waiting; every later send fails.
    ~PlayerReceiver();

    // The next message, or nullopt once every sender is gone and nothing is left.
    std::optional<PlayerCommand> receive();

private:
    std::shared_ptr<detail::PlayerChannelState> state_;
};

std::pair<PlayerSender, PlayerReceiver> make_player_channel();

}  // namespace velmarox
