#include "platform/linux/open_url.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/path_text.hpp"

namespace velmarox {
namespace {

struct SpawnActions {
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t actions;
};

struct SpawnAttributes {
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t attributes;
};

}  // namespace

std::vector<std::string> current_environment() {
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    return environment;
}

std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name) {
    for (const std::string_view variable : environment) {
        if (variable.size() > name.size() && variable.starts_with(name) && variable[name.size()] == '=')
            return variable.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::expected<void, int> spawn_detached(const std::string& program, const std::string& argument,
                                        const std::vector<std::string>& environment) {
    if (check_path_text(program) || argument.find('\0') != std::string::npos) return std::unexpected(EINVAL);
    SpawnActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    // The browser outlives the program: whatever it inherited (the speech service's connection,
    // the database) would stay open with it.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
    std::string program_text = program;
    std::string argument_text = argument;
    char* argv[] = {program_text.data(), argument_text.data(), nullptr};
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The app ignores the file-size signal for itself; an ignored signal would stay ignored
    // across exec.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (const int error =
            posix_spawnp(&pid, program.c_str(), &files.actions, &attributes.attributes, argv, envp.data());
        error != 0)
        return std::unexpected(error);
    // Nobody waits for the browser; this only keeps it from lingering as a zombie once it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
}

std::expected<void, int> open_url_in_browser(const std::string& url,
                                             const std::vector<std::string>& environment) {
    const auto browser = environment_value(environment, "BROWSER");
    if (browser && !browser->empty()) return spawn_detached(std::string(*browser), url, environment);
    return spawn_detached("xdg-open", url, environment);
}

}  // namespace velmarox
