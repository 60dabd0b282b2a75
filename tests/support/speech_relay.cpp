/*
 * Forwards bytes between speech clients and a speech service over Unix sockets on a background
 * thread, changing what reaches the client according to a behaviour set from the test thread. The
 * constructor opens the listener and starts run; behave stores the wanted behaviour and waits
 * until run reports it in force. Each pass of run reads the behaviour once and polls the listener
 * and every client–service pair. It moves requests to the service and replies through shape into a
 * per-pair buffer, which flush sends unless the relay stalls. The members written while the thread
 * runs are atomics.
 */
#include "support/speech_relay.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velmarox::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto drip_interval = 200ms;

// The path is cut to fit sun_path and keeps a terminating zero byte, because the address starts
// zeroed and the copy leaves the last byte alone.
sockaddr_un unix_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// -1 when it cannot.
int listen_at(const std::string& path) {
    ::unlink(path.c_str());
    // With the old socket file unlinked, bind can take the path again; a backlog of 16 lets
    // several clients connect before the thread accepts them.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(path);
    if (listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 16) == 0)
        return listener;
    if (listener >= 0) ::close(listener);
    return -1;
}

// One client and its own connection to the service, with the replies on their way to the client.
struct Pair {
    // Both descriptors belong to the pair and are closed together by close_pair.
    int client = -1;
    int service = -1;
    // Bytes shaped for the client that flush has not yet sent.
    std::string to_client;
    std::string held_back;  // the rest of a reply cut in half, until the relay passes again
    // While holding is set, no further reply is read from the service, so a held tail stays ahead
    // of later replies.
    bool holding = false;
    bool close_when_sent = false;
    // Starts at the clock's epoch, so the first byte of a drip goes at once.
    Clock::time_point last_drip{};
};

// Loops over short sends. MSG_NOSIGNAL turns a closed client into an error return instead of
// SIGPIPE, and a zero return counts as failure, so the loop cannot spin.
bool send_all(int to, std::string_view bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t m = ::send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (m <= 0) return false;
        sent += static_cast<std::size_t>(m);
    }
    return true;
}

// Reads what `from` has; empty once it is gone.
std::string take(int from) {
    // One read of up to 64 KiB. Two replies read together reach shape as one chunk, so the
    // behaviours act on chunks as read, not on single replies.
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Puts a reply on its way as `behaviour` has it.
void shape(Pair& pair, const std::string& reply, RelayBehaviour behaviour) {
    // Rounds up: a 9-byte reply sends 5 bytes and holds 4, and a 1-byte reply goes whole with
    // nothing held.
    const std::size_t half = (reply.size() + 1) / 2;
    switch (behaviour) {
        case RelayBehaviour::ExtraReply:
            pair.to_client += reply + reply;
            break;
        case RelayBehaviour::Garbage:
            pair.to_client += "garbage\r\n";
            break;
        case RelayBehaviour::StallMidReply:
            pair.to_client += reply.substr(0, half);
            pair.held_back += reply.substr(half);
            pair.holding = true;
            break;
        case RelayBehaviour::CloseMidReply:
            pair.to_client += reply.substr(0, half);
            pair.close_when_sent = true;
            break;
        // The other behaviours queue the reply unchanged; Stall and Silent keep it only because
        // run then skips flush.
        default:
            pair.to_client += reply;
    }
}

// Sends what may go now; false once the pair is done with.
bool flush(Pair& pair, RelayBehaviour behaviour) {
    // Sends at most one byte per call, and only once 200 ms have passed since the last; run calls
    // this about every 10 ms, so drip_interval sets the pace.
    if (behaviour == RelayBehaviour::ByteAtATime) {
        if (!pair.to_client.empty() && Clock::now() - pair.last_drip >= drip_interval) {
            if (!send_all(pair.client, pair.to_client.substr(0, 1))) return false;
            pair.to_client.erase(0, 1);
            pair.last_drip = Clock::now();
        }
    } else if (!pair.to_client.empty()) {
        if (!send_all(pair.client, pair.to_client)) return false;
        pair.to_client.clear();
    }
    // A CloseMidReply pair is dropped once its half reply has gone out.
    return !(pair.close_when_sent && pair.to_client.empty());
}

}  // namespace

std::string_view relay_behaviour_name(RelayBehaviour behaviour) {
    switch (behaviour) {
        case RelayBehaviour::Pass:
            return "passes";
        case RelayBehaviour::Stall:
            return "stalls";
        case RelayBehaviour::StallMidReply:
            return "stalls mid-reply";
        case RelayBehaviour::ExtraReply:
            return "sends an extra reply";
        case RelayBehaviour::Garbage:
            return "sends garbage";
        case RelayBehaviour::ByteAtATime:
            return "answers a byte at a time";
        case RelayBehaviour::Silent:
            return "accepts and never answers";
        case RelayBehaviour::CloseMidReply:
            return "closes mid-reply";
        case RelayBehaviour::Refuse:
            return "refuses";
    }
    return "?";
}

// The service path is everything after the first colon. With no colon, find gives npos and npos +
// 1 wraps to 0, so the whole string is taken as the path.
SpeechRelay::SpeechRelay(const std::string& service_address)
    : service_path_(service_address.substr(service_address.find(':') + 1)) {
    // Listening before the constructor returns: a client may connect at once.
    const int listener = listen_at((dir_ / "relay.sock").string());
    if (listener < 0)
        throw std::runtime_error("cannot listen for the speech relay: " + std::string(std::strerror(errno)));
    // The thread starts last, once the other members exist, and takes over the listener
    // descriptor.
    thread_ = std::jthread([this, listener](const std::stop_token& stop) { run(stop, listener); });
}

// Blocks the caller, checking every millisecond, until run has applied the behaviour. Anything but
// Refuse needs a listening socket, so this waits as long as listen_at keeps failing.
void SpeechRelay::behave(RelayBehaviour behaviour) {
    behaviour_ = behaviour;
    while (in_force_ != behaviour) std::this_thread::sleep_for(1ms);
}

// Stops and joins before the members are destroyed; run notices the stop within one 10 ms poll.
SpeechRelay::~SpeechRelay() {
    thread_.request_stop();
    thread_.join();
}

std::string SpeechRelay::address() const {
    return "unix_socket:" + (dir_ / "relay.sock").string();
}

void SpeechRelay::run(const std::stop_token& stop, int listener) {
    const std::string path = (dir_ / "relay.sock").string();
    std::vector<Pair> pairs;
    const auto close_pair = [](Pair& pair) {
        ::close(pair.client);
        ::close(pair.service);
    };
    while (!stop.stop_requested()) {
        // Read once per pass, so a change from behave applies to whole passes.
        const RelayBehaviour behaviour = behaviour_;
        // Refuse also removes the socket file, so connecting fails at once instead of waiting in a
        // backlog; leaving Refuse listens at the same path again.
        if (behaviour == RelayBehaviour::Refuse) {
            if (listener >= 0) {
                ::close(listener);
                ::unlink(path.c_str());
                listener = -1;
            }
            for (Pair& pair : pairs) close_pair(pair);
            pairs.clear();
        } else if (listener < 0) {
            listener = listen_at(path);  // tried again next round if it fails
        }
        // in_force_ is set only when the relay can act on the behaviour, which is what lets behave
        // return.
        if (behaviour == RelayBehaviour::Refuse || listener >= 0) in_force_ = behaviour;
        const bool stalled = behaviour == RelayBehaviour::Stall || behaviour == RelayBehaviour::Silent;
        // Back in Pass, held tails are released ahead of any new reply.
        if (behaviour == RelayBehaviour::Pass) {
            for (Pair& pair : pairs) {
                pair.to_client += pair.held_back;
                pair.held_back.clear();
                pair.holding = false;
            }
        }

        // The listener is always entry 0, even when closed (poll skips a negative descriptor), so
        // pair i's client sits at 1 + 2i and its service at 2 + 2i.
        std::vector<pollfd> fds{{listener, static_cast<short>(listener >= 0 ? POLLIN : 0), 0}};
        for (const Pair& pair : pairs) {
            fds.push_back(
                {pair.client, static_cast<short>(behaviour == RelayBehaviour::Silent ? 0 : POLLIN), 0});
            // Held replies stay in the service's socket until they may pass.
            fds.push_back({pair.service, static_cast<short>(stalled || pair.holding ? 0 : POLLIN), 0});
        }
        // Short, so that a change of behaviour, a drip and stopping take effect at once.
        ::poll(fds.data(), fds.size(), 10);
        // Surviving pairs move to open and the rest are closed, which keeps the indexes into fds
        // valid for the whole loop.
        std::vector<Pair> open;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            bool alive = true;
            if (fds[1 + 2 * i].revents != 0) {
                const std::string request = take(pair.client);
                // An empty read means the client closed or failed; the pair then goes, together
                // with its service connection.
                alive = !request.empty() && send_all(pair.service, request);
            }
            if (alive && fds[2 + 2 * i].revents != 0) {
                const std::string reply = take(pair.service);
                alive = !reply.empty();
                if (alive) shape(pair, reply, behaviour);
            }
            // Under Stall and Silent nothing is sent, so shaped replies wait in to_client.
            if (alive && !stalled) alive = flush(pair, behaviour);
            if (alive) {
                open.push_back(std::move(pair));
            } else {
                close_pair(pair);
            }
        }
        pairs = std::move(open);
        // Each new client gets its own connection to the service. If either side fails, both
        // descriptors are closed and the client sees its connection drop. A new pair is polled
        // from the next pass on.
        if (listener >= 0 && (fds[0].revents & POLLIN)) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int service = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = unix_address(service_path_);
            if (client >= 0 && service >= 0 &&
                ::connect(service, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                Pair pair;
                pair.client = client;
                pair.service = service;
                pairs.push_back(std::move(pair));
                // Counts only the connections that reached the service.
                ++connections_;
            } else {
                ::close(client);
                ::close(service);
            }
        }
    }
    // On stop, every open pair and the listener are closed.
    for (Pair& pair : pairs) close_pair(pair);
    if (listener >= 0) ::close(listener);
}

}  // namespace velmarox::testing
