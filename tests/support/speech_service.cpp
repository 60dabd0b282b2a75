/*
 * Runs a private speech-dispatcher through a script given a temporary folder, so that tests can
 * check what was spoken. start spawns the script and waits until its socket accepts a connection;
 * stop sends SIGTERM and escalates to SIGKILL. spoken reads spoken.log from that folder.
 * shared_speech_service keeps one instance for the test process and replaces it once it has died.
 */
#include "support/speech_service.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmarox::testing {
namespace {

using namespace std::chrono_literals;

// A connect that succeeds, closed at once, is the readiness test; no byte is exchanged.
bool socket_answers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

PrivateSpeechService::PrivateSpeechService() {
    start();
}

PrivateSpeechService::~PrivateSpeechService() {
    stop();
}

void PrivateSpeechService::start() {
    const std::string socket = (dir_ / "speechd.sock").string();
    std::vector<std::string> args{"private_speechd.sh", dir_.str()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string script = VELMAROX_SOURCE_DIR "/tests/support/private_speechd.sh";
    const int error = posix_spawn(&pid_, script.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        throw std::runtime_error("cannot start speech-dispatcher: " + std::string(std::strerror(error)));
    // Up to 500 tries 10 ms apart, about five seconds, after which one last check decides.
    for (int i = 0; i < 500 && !socket_answers(socket); ++i) std::this_thread::sleep_for(10ms);
    if (!socket_answers(socket)) throw std::runtime_error("speech-dispatcher did not come up");
}

void PrivateSpeechService::stop() {
    // Waits up to about a second after SIGTERM before forcing the end.
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    // The service can hang in its shutdown waiting for an output module that has gone.
    for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(10ms);
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string PrivateSpeechService::address() const {
    return "unix_socket:" + (dir_ / "speechd.sock").string();
}

bool PrivateSpeechService::running() const {
    // A wait without blocking that also reaps: any nonzero result, whether exit or error, sets
    // pid_ to -1.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
}

std::vector<std::string> PrivateSpeechService::spoken() const {
    std::istringstream in(read_file(dir_ / "spoken.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Polls the log for about five seconds for a line starting with the voice and a bar and ending
// with a bar and the text; voice "a" and text "hi" match "a|x|hi".
bool PrivateSpeechService::wait_for_speech(const std::string& voice, const std::string& text) const {
    for (int i = 0; i < 500; ++i) {
        for (const auto& line : spoken())
            if (line.starts_with(voice + "|") && line.ends_with("|" + text)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The static lives across tests. A dead service is replaced, so callers should take address()
// again rather than keep an older value.
const PrivateSpeechService& shared_speech_service() {
    static std::unique_ptr<PrivateSpeechService> service;
    if (!service || !service->running()) {
        service.reset();
        service = std::make_unique<PrivateSpeechService>();
    }
    return *service;
}

}  // namespace velmarox::testing
