#pragma once
// A client of speech-dispatcher's text protocol (SSIP) whose every wait obeys a deadline the
// caller gives: connecting, starting the service, sending and reading a reply each poll the
// socket against it, so a service that stalls, drips, floods or talks nonsense costs at most
// the time left, and never a thread. A connection that saw anything but the reply it asked for,
// or ran out of time, is of no further use: the caller makes a new one.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "speech/speech_engine.hpp"

namespace velmarox {

using SpeechClock = std::chrono::steady_clock;

// When a wait must end; a stop request ends it early as well.
struct SpeechDeadline {
    SpeechClock::time_point at;
    std::stop_token stop{};
};

// Where the service listens, from SPEECHD_ADDRESS ("unix_socket[:PATH]",
// "inet_socket[:HOST[:PORT]]") or else its per-user socket.
struct SpeechAddress {
    enum class Kind { Unix, Inet } kind = Kind::Unix;
    std::string path;  // Unix
    std::string host;  // Inet: a numeric address
    int port = 0;      // Inet
    bool from_environment = false;
};

// `address`: the value of SPEECHD_ADDRESS, if set; `runtime_dir` and `home`: XDG_RUNTIME_DIR
// and HOME, for the default socket.
SpeechResult<SpeechAddress> speech_address(std::optional<std::string_view> address,
                                           std::optional<std::string_view> runtime_dir,
                                           std::optional<std::string_view> home);
// The same from this process's environment.
SpeechResult<SpeechAddress> speech_address_from_environment();

// A reply: its code (the final line's) and the text of each line, continuation lines first.
struct SsipReply {
    int code = 0;
    std::vector<std::string> lines;
};

// The failure of a wait that reached its deadline.
SpeechError unanswered();

class SsipConnection {
  public:
    // Connects and introduces itself as `component` of this program. At the default address a
    // service that is not running is started first, as the service itself says clients should.
    static SpeechResult<SsipConnection> open(const SpeechAddress& address, std::string_view component,
                                             const SpeechDeadline& deadline);

    SsipConnection(SsipConnection&& other) noexcept;
    SsipConnection& operator=(SsipConnection&& other) noexcept;
    SsipConnection(const SsipConnection&) = delete;
    SsipConnection& operator=(const SsipConnection&) = delete;
    ~SsipConnection();

    // False once the connection saw a fault, ran out of time, or the service closed it or sent
    // something nobody asked for since the last reply.
    bool usable();

    // Sends one command line and reads its reply; a reply whose code is not 2xx is an error.
    SpeechResult<SsipReply> request(std::string_view command, const SpeechDeadline& deadline);
    // Hands `text` over to be spoken at the connection's priority.
    SpeechResult<void> say(std::string_view text, const SpeechDeadline& deadline);

  private:
    explicit SsipConnection(int socket) : socket_(socket) {}
    // Sends `bytes` and reads the one reply they ask for; the connection is in step again only
    // once that reply has come whole and nothing after it. A reply other than 2xx is an error
    // whose message starts with `refusal`.
    SpeechResult<SsipReply> exchange(std::string_view bytes, std::string_view refusal,
                                     const SpeechDeadline& deadline);
    SpeechResult<void> send(std::string_view bytes, const SpeechDeadline& deadline);
    SpeechResult<SsipReply> reply(const SpeechDeadline& deadline);
    SpeechResult<std::string> line(const SpeechDeadline& deadline);

    int socket_ = -1;
    std::string received_;  // read but not yet taken: part of a reply on its way
    bool faulted_ = false;
};

// SSIP text lines: CR LF between lines, a line starting with '.' gets another, and the
// closing "CR LF . CR LF".
std::string ssip_message_data(std::string_view text);

}  // namespace velmarox
