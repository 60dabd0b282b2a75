#include "support/speech_relay.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace velmarox::testing {
namespace {

sockaddr_un unix_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// One client and its own connection to the service.
struct Pair {
    int client;
    int service;
};

// Moves what `from` has to `to`; false once either end is gone.
bool pass(int from, int to) {
    char buffer[65536];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
        const ssize_t m = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (m <= 0) return false;
        sent += m;
    }
    return true;
}

}  // namespace

SpeechRelay::SpeechRelay(const std::string& service_address)
    : service_path_(service_address.substr(service_address.find(':') + 1)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address((dir_ / "relay.sock").string());
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("cannot listen for the speech relay: " + std::string(std::strerror(errno)));
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

SpeechRelay::~SpeechRelay() {
    thread_.request_stop();
    thread_.join();
    ::close(listener_);
}

std::string SpeechRelay::address() const {
    return "unix_socket:" + (dir_ / "relay.sock").string();
}

void SpeechRelay::run(const std::stop_token& stop) {
    std::vector<Pair> pairs;
    while (!stop.stop_requested()) {
        const bool holding = holding_;
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            // Held replies stay in the service's socket until they may pass.
            fds.push_back({pair.service, static_cast<short>(holding ? 0 : POLLIN), 0});
        }
        // Short, so that holding, passing and stopping take effect at once.
        if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
        std::vector<Pair> open;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair& pair = pairs[i];
            const auto ready = [&](std::size_t at) { return fds[at].revents != 0; };
            const bool alive = (!ready(1 + 2 * i) || pass(pair.client, pair.service)) &&
                               (holding || !ready(2 + 2 * i) || pass(pair.service, pair.client));
            if (alive) {
                open.push_back(pair);
            } else {
                ::close(pair.client);
                ::close(pair.service);
            }
        }
        pairs = std::move(open);
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int service = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = unix_address(service_path_);
            if (client >= 0 && service >= 0 &&
                ::connect(service, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                pairs.push_back({client, service});
                ++connections_;
            } else {
                ::close(client);
                ::close(service);
            }
        }
    }
    for (const Pair& pair : pairs) {
        ::close(pair.client);
        ::close(pair.service);
    }
}

}  // namespace velmarox::testing
