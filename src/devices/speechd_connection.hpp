#pragma once
// Connections to speech-dispatcher whose every wait for the service has a limit. libspeechd waits
// for a reply as long as it takes, and a service stuck on its output (a synthesizer with no sound
// device to write to) never sends one: without a limit the caller waits for good.

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "speech/speech_engine.hpp"

namespace velmarox {

struct ConnectionClose {
    void operator()(SPDConnection* connection) const { spd_close(connection); }
};
using SpeechdConnection = std::unique_ptr<SPDConnection, ConnectionClose>;

using SpeechLimit = std::chrono::milliseconds;

// The failure of a request the service let go unanswered for `limit`.
SpeechError unanswered(SpeechLimit limit);

// Shuts a connection's socket down once `limit` has passed before finish(): the request waiting
// on it then fails, and the connection is of no further use.
class CallWatch {
  public:
    CallWatch(int socket, SpeechLimit limit);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // Ends the watch; true when the limit had passed and the socket was shut down.
    bool finish();

  private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;  // last: it uses the members above
};

template <class T>
struct Watched {
    SpeechResult<T> result;
    bool answered = false;  // false: the limit passed, `result` says so and the connection is spent
};

// Runs `request` on `connection` within `limit`.
template <class Request>
auto watched(SPDConnection& connection, SpeechLimit limit, Request request) {
    using Value = typename std::invoke_result_t<Request, SPDConnection*>::value_type;
    CallWatch watch(connection.socket, limit);
    auto result = request(&connection);
    if (watch.finish()) return Watched<Value>{std::unexpected(unanswered(limit)), false};
    return Watched<Value>{std::move(result), true};
}

// Opens connections named `name`, each within a limit. spd_open2 sends requests and waits for
// their replies before there is a socket to shut down, so the opening runs on a thread of its
// own and the caller stops waiting at the limit. An attempt that outlasts its caller is kept for
// the next open, which takes its outcome if it has come by then and fails at once if not: a
// service that accepts but never answers would otherwise collect one stuck thread per call.
class SpeechdOpener {
  public:
    explicit SpeechdOpener(std::string name);
    SpeechResult<SpeechdConnection> open(SpeechLimit limit);

  private:
    struct Attempt;
    std::string name_;
    std::shared_ptr<Attempt> pending_;
};

}  // namespace velmarox
