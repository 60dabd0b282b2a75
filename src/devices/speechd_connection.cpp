#include "devices/speechd_connection.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <cstdlib>
#include <optional>

namespace velmarox {
namespace {

// libspeechd can start the service itself, but only at its default address: for an address the
// environment names, the service's own start fails, and slowly (20 s here).
bool may_start_service() {
    return std::getenv("SPEECHD_ADDRESS") == nullptr;
}

SpeechResult<SpeechdConnection> connect(const std::string& name) {
    char* error = nullptr;
    SpeechdConnection connection(spd_open2("velmarox", name.c_str(), nullptr, SPD_MODE_THREADED, nullptr,
                                           may_start_service() ? 1 : 0, &error));
    if (!connection) {
        std::string message = error != nullptr ? error : "cannot connect to speech-dispatcher";
        std::free(error);
        return std::unexpected(SpeechError::service(message));
    }
    std::free(error);
    // libspeechd opens its socket without close-on-exec: a browser started later would hold the
    // connection open after the program ends.
    ::fcntl(connection->socket, F_SETFD, FD_CLOEXEC);
    return connection;
}

}  // namespace

SpeechError unanswered(SpeechLimit limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return SpeechError::service("speech-dispatcher did not answer within " + std::to_string(seconds) + " s");
}

CallWatch::CallWatch(int socket, SpeechLimit limit)
    : thread_([this, socket, limit] {
          std::unique_lock lock(mutex_);
          if (finished_.wait_for(lock, limit, [this] { return done_; })) return;
          fired_ = true;
          ::shutdown(socket, SHUT_RDWR);
      }) {}

CallWatch::~CallWatch() {
    if (thread_.joinable()) finish();
}

bool CallWatch::finish() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_one();
    // Joined before the connection can be closed: the socket number is never shut down after
    // it may have been given to another file.
    thread_.join();
    return fired_;
}

struct SpeechdOpener::Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<SpeechResult<SpeechdConnection>> outcome;
};

SpeechdOpener::SpeechdOpener(std::string name) : name_(std::move(name)) {}

SpeechResult<SpeechdConnection> SpeechdOpener::open(SpeechLimit limit) {
    // An attempt left by an earlier call has had its time already.
    const SpeechLimit wait = pending_ ? SpeechLimit::zero() : limit;
    if (!pending_) {
        pending_ = std::make_shared<Attempt>();
        // The thread owns the attempt too: what it opens after everyone stopped waiting is
        // closed with the attempt.
        std::thread([attempt = pending_, name = name_] {
            auto outcome = connect(name);
            std::lock_guard lock(attempt->mutex);
            attempt->outcome = std::move(outcome);
            attempt->finished.notify_all();
        }).detach();
    }
    std::unique_lock lock(pending_->mutex);
    if (!pending_->finished.wait_for(lock, wait, [this] { return pending_->outcome.has_value(); }))
        return std::unexpected(unanswered(limit));
    auto outcome = std::move(*pending_->outcome);
    lock.unlock();
    pending_.reset();
    return outcome;
}

}  // namespace velmarox
