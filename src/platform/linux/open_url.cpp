#include "platform/linux/open_url.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace velmarox {
namespace {

struct SpawnActions {
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t actions;
};

}  // namespace

std::expected<void, int> spawn_detached(const std::string& program, const std::string& argument) {
    SpawnActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    // The browser outlives the program: whatever it inherited (the speech service's connection,
    // the database) would stay open with it.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
    std::string program_text = program;
    std::string argument_text = argument;
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, program.c_str(), &files.actions, nullptr, argv, environ);
        error != 0)
        return std::unexpected(error);
    // Nobody waits for the browser; this only keeps it from lingering as a zombie once it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
}

std::expected<void, int> open_url_in_browser(const std::string& url) {
    const char* browser = std::getenv("BROWSER");
    if (browser != nullptr && browser[0] != '\0') return spawn_detached(browser, url);
    return spawn_detached("xdg-open", url);
}

}  // namespace velmarox
