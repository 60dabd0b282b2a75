/*
 * Senders and the one receiver share a PlayerChannelState: each sender holding it counts once in
 * senders, release takes that count off and wakes the receiver, send appends and wakes it, and the
 * receiver's destructor marks itself gone so later sends hand their message back.
 */
#include "audio/player_channel.hpp"

namespace velmarox {

PlayerSender::PlayerSender(std::shared_ptr<detail::PlayerChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

PlayerSender::PlayerSender(const PlayerSender& other) : PlayerSender(other.state_) {}

PlayerSender& PlayerSender::operator=(const PlayerSender& other) {
    // The temporary copy adds one to the count before the move assignment releases the old state,
    // so the count cannot pass through zero when both share one state.
    if (this != &other) *this = PlayerSender(other);
    return *this;
}

PlayerSender& PlayerSender::operator=(PlayerSender&& other) noexcept {
    if (this != &other) {
        release();
        // The moved-from sender is left without state, so its destructor takes nothing off: the
        // count moves over with the pointer.
        state_ = std::move(other.state_);
    }
    return *this;
}

PlayerSender::~PlayerSender() { release(); }

void PlayerSender::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }
    // The receiver may be waiting for a message that can no longer come.
    state_->arrived.notify_all();
    state_.reset();
}

std::expected<void, PlayerCommand> PlayerSender::send(PlayerCommand message) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(std::move(message));
        state_->messages.push_back(std::move(message));
    }
    state_->arrived.notify_one();
    return {};
}

PlayerReceiver::~PlayerReceiver() {
    if (!state_) return;
    // Declared before the lock so it is destroyed after the lock is released, freeing the queued
    // clips outside the mutex.
    std::deque<PlayerCommand> dropped;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    dropped.swap(state_->messages);
}

std::optional<PlayerCommand> PlayerReceiver::receive() {
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait(lock, [&] { return !state_->messages.empty() || state_->senders == 0; });
    std::optional<PlayerCommand> message;
    // Messages still queued are delivered even after the last sender is gone; nullopt comes only
    // once the queue is empty too.
    if (state_->messages.empty()) return message;
    message.emplace(std::move(state_->messages.front()));
    state_->messages.pop_front();
    return message;
}

std::pair<PlayerSender, PlayerReceiver> make_player_channel() {
    auto state = std::make_shared<detail::PlayerChannelState>();
    return {PlayerSender(state), PlayerReceiver(state)};
}

}  // namespace velmarox
