#include "devices/ssip_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/spawn_setup.hpp"

extern char** environ;

namespace velmarox {
namespace {

using namespace std::chrono_literals;

constexpr int default_port = 6560;
// A reply longer than this is no reply of the service: its longest, a voice list of some
// 13,000 entries, takes half a megabyte.
constexpr std::size_t longest_reply = 16u << 20;
// How often a stop request is looked for while a wait lasts.
constexpr auto stop_check = 100ms;

SpeechError failure(std::string message) {
    return SpeechError::service(std::move(message));
}

SpeechError system_failure(std::string_view what, int error) {
    return failure(std::string(what) + ": " + std::strerror(error));
}

// Waits until `socket` is ready for `events`, or the deadline ends the wait.
SpeechResult<void> wait_for(int socket, short events, const SpeechDeadline& deadline) {
    for (;;) {
        if (deadline.stop.stop_requested())
            return std::unexpected(failure("speech-dispatcher request stopped"));
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.at - SpeechClock::now());
        if (left <= 0ms) return std::unexpected(unanswered());
        const auto slice =
            deadline.stop.stop_possible() ? std::min<std::chrono::milliseconds>(left, stop_check) : left;
        pollfd ready{socket, events, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(slice.count()));
        if (n > 0) return {};
        if (n < 0 && errno != EINTR)
            return std::unexpected(system_failure("cannot wait for speech-dispatcher", errno));
    }
}

void pause_until(std::chrono::milliseconds pause, const SpeechDeadline& deadline) {
    const auto until = std::min(SpeechClock::now() + pause, deadline.at);
    while (SpeechClock::now() < until && !deadline.stop.stop_requested()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SpeechClock::now());
        ::poll(nullptr, 0, static_cast<int>(std::max<std::chrono::milliseconds>(left, 1ms).count()));
    }
}

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The outcome of one connection attempt: the socket, or the errno that refused it.
std::expected<int, int> connect_once(const SpeechAddress& address, const SpeechDeadline& deadline) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNIX;
    if (address.kind == SpeechAddress::Kind::Unix) {
        auto* unix_address = reinterpret_cast<sockaddr_un*>(&storage);
        unix_address->sun_family = AF_UNIX;
        if (address.path.size() >= sizeof unix_address->sun_path) return std::unexpected(ENAMETOOLONG);
        std::memcpy(unix_address->sun_path, address.path.data(), address.path.size());
        length = sizeof *unix_address;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (::inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
            family = v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<std::uint16_t>(address.port));
            length = sizeof *v4;
        } else if (::inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) == 1) {
            family = v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<std::uint16_t>(address.port));
            length = sizeof *v6;
        } else {
            return std::unexpected(EINVAL);
        }
    }
    Socket socket{::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return std::unexpected(errno);
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0)
        return socket.release();
    if (errno != EINPROGRESS) return std::unexpected(errno);
    if (auto ready = wait_for(socket.fd, POLLOUT, deadline); !ready) return std::unexpected(ETIMEDOUT);
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return std::unexpected(errno);
    if (error != 0) return std::unexpected(error);
    return socket.release();
}

// Nothing listens there yet; a service being started may be about to.
bool not_listening(int error) {
    return error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
}

// Starts the service at its default address the way it asks clients to ("speech-dispatcher
// --spawn", SPEECHD_CMD naming another program) and waits for that starter to end, until the
// deadline at most; a starter still running then is ended, so none is left behind unreaped.
void start_service(const SpeechDeadline& deadline) {
    const char* command = std::getenv("SPEECHD_CMD");
    std::string program = command != nullptr && *command != '\0' ? command : "speech-dispatcher";
    std::string spawn_option = "--spawn";
    char* argv[] = {program.data(), spawn_option.data(), nullptr};
    // The service outlives the program and must hold none of its files.
    SpawnSetup setup(ChildErrors::Discarded);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ) != 0) return;
    // glibc 2.36 declares pidfd_open without C linkage.
    Socket ended{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    if (ended.fd < 0 || !wait_for(ended.fd, POLLIN, deadline)) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string client_user() {
    const char* user = std::getenv("USER");
    std::string name = user != nullptr && *user != '\0' ? user : "unknown";
    // The client name's parts are separated by colons and end at the line's end.
    for (char& c : name)
        if (c == ':' || c == ' ' || c == '\r' || c == '\n') c = '_';
    return name;
}

}  // namespace

SpeechError unanswered() {
    return failure("speech-dispatcher did not answer in time");
}

SpeechResult<SpeechAddress> speech_address(std::optional<std::string_view> address,
                                           std::optional<std::string_view> runtime_dir,
                                           std::optional<std::string_view> home) {
    SpeechAddress out;
    if (address && !address->empty()) {
        out.from_environment = true;
        const std::string_view text = *address;
        const std::size_t colon = text.find(':');
        const std::string_view method = text.substr(0, colon);
        const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
        if (method == "unix_socket") {
            if (!rest.empty()) {
                out.path = rest;
                return out;
            }
        } else if (method == "inet_socket") {
            out.kind = SpeechAddress::Kind::Inet;
            const std::size_t port_colon = rest.rfind(':');
            // An IPv6 address holds colons of its own; its port, if any, follows "]:".
            std::string_view host = rest;
            std::string_view port;
            if (rest.starts_with('[')) {
                const std::size_t close = rest.find(']');
                if (close == std::string_view::npos)
                    return std::unexpected(failure("invalid SPEECHD_ADDRESS"));
                host = rest.substr(1, close - 1);
                if (rest.size() > close + 1) {
                    if (rest[close + 1] != ':') return std::unexpected(failure("invalid SPEECHD_ADDRESS"));
                    port = rest.substr(close + 2);
                }
            } else if (port_colon != std::string_view::npos && rest.find(':') == port_colon) {
                host = rest.substr(0, port_colon);
                port = rest.substr(port_colon + 1);
            }
            out.host = host.empty() || host == "localhost" ? "127.0.0.1" : std::string(host);
            out.port = default_port;
            if (!port.empty()) {
                const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), out.port);
                if (error != std::errc() || end != port.data() + port.size() || out.port <= 0 ||
                    out.port > 65535)
                    return std::unexpected(failure("invalid port in SPEECHD_ADDRESS"));
            }
            in6_addr numeric{};
            if (::inet_pton(AF_INET, out.host.c_str(), &numeric) != 1 &&
                ::inet_pton(AF_INET6, out.host.c_str(), &numeric) != 1)
                // Looking a name up could wait on the network for as long as it likes.
                return std::unexpected(failure("SPEECHD_ADDRESS must give the host as a numeric address"));
            return out;
        } else {
            return std::unexpected(failure("invalid SPEECHD_ADDRESS: " + std::string(text)));
        }
    }
    // The service's per-user socket: in the runtime folder, or where GLib puts it without one.
    if (runtime_dir && runtime_dir->starts_with('/')) {
        out.path = std::string(*runtime_dir) + "/speech-dispatcher/speechd.sock";
    } else if (home && home->starts_with('/')) {
        out.path = std::string(*home) + "/.cache/speech-dispatcher/speechd.sock";
    } else {
        return std::unexpected(
            failure("cannot find speech-dispatcher's socket: neither XDG_RUNTIME_DIR nor HOME is set"));
    }
    return out;
}

SpeechResult<SpeechAddress> speech_address_from_environment() {
    const auto variable = [](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string_view(value);
    };
    return speech_address(variable("SPEECHD_ADDRESS"), variable("XDG_RUNTIME_DIR"), variable("HOME"));
}

std::string ssip_message_data(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('.')) out += '.';
        out += line;
        out += "\r\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    out += ".\r\n";
    return out;
}

SpeechResult<SsipConnection> SsipConnection::open(const SpeechAddress& address, std::string_view component,
                                                  const SpeechDeadline& deadline) {
    const std::string where = address.kind == SpeechAddress::Kind::Unix
                                  ? address.path
                                  : address.host + ":" + std::to_string(address.port);
    auto socket = connect_once(address, deadline);
    // Only the desktop's own service is started: one at an address of the environment's
    // choosing is someone else's to run. A started service takes a moment to listen.
    if (!socket && not_listening(socket.error()) && !address.from_environment) {
        start_service(deadline);
        socket = connect_once(address, deadline);
        while (!socket && not_listening(socket.error()) && SpeechClock::now() < deadline.at) {
            pause_until(20ms, deadline);
            socket = connect_once(address, deadline);
        }
    }
    if (!socket) {
        if (socket.error() == ETIMEDOUT) return std::unexpected(unanswered());
        return std::unexpected(
            system_failure("cannot connect to speech-dispatcher at " + where, socket.error()));
    }
    SsipConnection connection(*socket);
    const std::string name = "SET self CLIENT_NAME " + client_user() + ":velmarox:" + std::string(component);
    if (auto named = connection.request(name, deadline); !named) return std::unexpected(named.error());
    // Messages of this priority wait for the ones before them instead of being dropped while
    // another client speaks; an interrupting speak cancels first.
    if (auto priority = connection.request("SET self PRIORITY message", deadline); !priority)
        return std::unexpected(priority.error());
    return connection;
}

SsipConnection::SsipConnection(SsipConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)),
      received_(std::move(other.received_)),
      faulted_(std::exchange(other.faulted_, true)) {}

SsipConnection& SsipConnection::operator=(SsipConnection&& other) noexcept {
    if (this != &other) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = std::exchange(other.socket_, -1);
        received_ = std::move(other.received_);
        faulted_ = std::exchange(other.faulted_, true);
    }
    return *this;
}

SsipConnection::~SsipConnection() {
    if (socket_ >= 0) ::close(socket_);
}

bool SsipConnection::usable() {
    if (faulted_ || socket_ < 0 || !received_.empty()) return false;
    // Between requests the service has nothing to say: anything readable now is a reply nobody
    // asked for, or the end of the connection.
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, 0) != 0) faulted_ = true;
    return !faulted_;
}

SpeechResult<void> SsipConnection::send(std::string_view bytes, const SpeechDeadline& deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a service that closed the connection is an error of this request, not
        // a signal that ends the program.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto ready = wait_for(socket_, POLLOUT, deadline); !ready) return ready;
        } else if (errno != EINTR) {
            return std::unexpected(system_failure("lost the connection to speech-dispatcher", errno));
        }
    }
    return {};
}

SpeechResult<std::string> SsipConnection::line(const SpeechDeadline& deadline) {
    for (;;) {
        if (const std::size_t end = received_.find('\n'); end != std::string::npos) {
            std::string out = received_.substr(0, end);
            received_.erase(0, end + 1);
            if (out.ends_with('\r')) out.pop_back();
            return out;
        }
        if (received_.size() > longest_reply)
            return std::unexpected(failure("speech-dispatcher sent a line without end"));
        if (auto ready = wait_for(socket_, POLLIN, deadline); !ready) return std::unexpected(ready.error());
        char buffer[65536];
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return std::unexpected(failure("speech-dispatcher closed the connection"));
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return std::unexpected(system_failure("lost the connection to speech-dispatcher", errno));
        }
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

SpeechResult<SsipReply> SsipConnection::reply(const SpeechDeadline& deadline) {
    SsipReply out;
    std::size_t size = 0;
    for (;;) {
        auto text = line(deadline);
        if (!text) return std::unexpected(text.error());
        const std::string_view l = *text;
        const bool well_formed = l.size() >= 4 && std::isdigit(static_cast<unsigned char>(l[0])) &&
                                 std::isdigit(static_cast<unsigned char>(l[1])) &&
                                 std::isdigit(static_cast<unsigned char>(l[2])) &&
                                 (l[3] == '-' || l[3] == ' ');
        if (!well_formed)
            return std::unexpected(failure("speech-dispatcher sent something that is no reply"));
        // Event notifications (7xx) may come between replies when a client asks for them.
        if (l[0] == '7') continue;
        size += l.size();
        if (size > longest_reply)
            return std::unexpected(failure("speech-dispatcher sent a reply without end"));
        out.lines.emplace_back(l.substr(4));
        if (l[3] == ' ') {
            out.code = (l[0] - '0') * 100 + (l[1] - '0') * 10 + (l[2] - '0');
            return out;
        }
    }
}

SpeechResult<SsipReply> SsipConnection::exchange(std::string_view bytes, std::string_view refusal,
                                                 const SpeechDeadline& deadline) {
    if (faulted_ || socket_ < 0)
        return std::unexpected(failure("the connection to speech-dispatcher is out of step"));
    // Cleared only once the reply has come whole: a request that fails, runs out of time or
    // throws leaves the connection out of step with the service.
    faulted_ = true;
    if (auto sent = send(bytes, deadline); !sent) return std::unexpected(sent.error());
    auto answer = reply(deadline);
    if (!answer) return answer;
    // More than the reply: the service's next answer would be taken for the next request's.
    faulted_ = !received_.empty();
    if (answer->code / 100 != 2)
        return std::unexpected(failure(std::string(refusal) + ": " + std::to_string(answer->code) + " " +
                                       answer->lines.back()));
    return answer;
}

SpeechResult<SsipReply> SsipConnection::request(std::string_view command, const SpeechDeadline& deadline) {
    return exchange(std::string(command) + "\r\n", "speech-dispatcher refused \"" + std::string(command) + "\"",
                    deadline);
}

SpeechResult<void> SsipConnection::say(std::string_view text, const SpeechDeadline& deadline) {
    if (auto receiving = request("SPEAK", deadline); !receiving) return std::unexpected(receiving.error());
    if (faulted_) return std::unexpected(failure("speech-dispatcher sent more than its reply"));
    if (auto queued = exchange(ssip_message_data(text), "speech-dispatcher did not take the text", deadline);
        !queued)
        return std::unexpected(queued.error());
    return {};
}

}  // namespace velmarox
