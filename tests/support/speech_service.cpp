#include "support/speech_service.hpp"

#include <fcntl.h>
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
    std::filesystem::create_directories(dir_ / "conf/modules");
    std::filesystem::create_directories(dir_ / "log");
    std::filesystem::create_directories(dir_ / "home");
    // libao reads its driver choice from $HOME/.libao: nothing is sounded.
    write_file(dir_ / "home/.libao", "default_driver=null\n");
    write_file(dir_ / "conf/speechd.conf",
               "LogLevel 3\n"
               "AudioOutputMethod \"libao\"\n"
               "AddModule \"logger\" \"sd_generic\" \"logger.conf\"\n"
               "DefaultModule logger\n");
    const std::string log = (dir_ / "spoken.log").string();
    // The module substitutes the text once, shell-quoted; "end" follows unless the utterance
    // is cancelled during its pause.
    write_file(dir_ / "conf/modules/logger.conf",
               "GenericExecuteSynth \"printf '%s|%s|%s\\\\n' \\\"$VOICE\\\" \\\"$LANGUAGE\\\" \\'$DATA\\' >> " + log +
                   " && sleep 0.3 && echo end >> " + log + "\"\n"
                   "AddVoice \"en\" \"FEMALE1\" \"test-en-female\"\n"
                   "AddVoice \"en\" \"MALE1\" \"test-en-male\"\n"
                   "AddVoice \"ja\" \"CHILD_FEMALE\" \"test-ja\"\n"
                   "AddVoice \"en\" \"MALE2\" \"com.apple.speech.synthesis.voice.Zarvox\"\n"
                   "DefaultVoice \"test-en-female\"\n");
    write_file(dir_ / "spoken.log", "");

    const std::string socket = (dir_ / "speechd.sock").string();
    std::vector<std::string> args{"speech-dispatcher",
                                  "--run-single",
                                  "--config-dir",
                                  (dir_ / "conf").string(),
                                  "--communication-method",
                                  "unix_socket",
                                  "--socket-path",
                                  socket,
                                  "--pid-file",
                                  (dir_ / "pid").string(),
                                  "--log-dir",
                                  (dir_ / "log").string(),
                                  "--timeout",
                                  "60"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + (dir_ / "home").string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&pid_, "speech-dispatcher", &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) throw std::runtime_error("cannot start speech-dispatcher: " + std::string(std::strerror(error)));
    for (int i = 0; i < 500 && !socket_answers(socket); ++i) std::this_thread::sleep_for(10ms);
    if (!socket_answers(socket)) throw std::runtime_error("speech-dispatcher did not come up");
}

PrivateSpeechService::~PrivateSpeechService() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // The service may be busy in a synthesis module and ignore the request for a while: a test
    // must not wait on it forever.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string PrivateSpeechService::address() const { return "unix_socket:" + (dir_ / "speechd.sock").string(); }

bool PrivateSpeechService::running() const {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
}

std::vector<std::string> PrivateSpeechService::spoken() const {
    std::istringstream in(read_file(dir_ / "spoken.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool PrivateSpeechService::wait_for_speech(const std::string& voice, const std::string& text) const {
    for (int i = 0; i < 500; ++i) {
        for (const auto& line : spoken())
            if (line.starts_with(voice + "|") && line.ends_with("|" + text)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

const PrivateSpeechService& shared_speech_service() {
    static std::unique_ptr<PrivateSpeechService> service;
    if (!service || !service->running()) {
        service.reset();
        service = std::make_unique<PrivateSpeechService>();
    }
    return *service;
}

}  // namespace velmarox::testing
