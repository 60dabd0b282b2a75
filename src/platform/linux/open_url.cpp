/*
 * Finds and starts the user's browser for an address. open_url_in_browser reads BROWSER from a
 * given environment list with environment_value and turns it into argument lists with
 * browser_commands. When BROWSER yields no command it falls back to xdg-open. It then tries each
 * list in order through spawn_detached, which starts the program with SpawnSetup's descriptor and
 * signal setup and reaps it on a detached thread. current_environment copies environ so a caller
 * can keep it before the process changes its own variables.
 */
#include "platform/linux/open_url.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/linux/spawn_setup.hpp"
#include "platform/path_text.hpp"

namespace velmarox {

// Copies each entry of environ in order; a null environ gives an empty list.
std::vector<std::string> current_environment() {
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    return environment;
}

std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name) {
    // The first entry whose text is the name followed by '=' wins; a bare NAME without '=' does
    // not match, while "NAME=" gives an empty value.
    for (const std::string_view variable : environment) {
        if (variable.size() > name.size() && variable.starts_with(name) && variable[name.size()] == '=')
            return variable.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::vector<std::vector<std::string>> browser_commands(std::string_view browser, std::string_view url) {
    constexpr std::string_view space = " \t\n\v\f\r";
    std::vector<std::vector<std::string>> commands;
    // The <= bound makes the text after the last colon, or an empty text, still count as one
    // entry; for "firefox %s:chromium" and address U this yields {firefox, U} and then {chromium,
    // U}.
    for (std::size_t start = 0; start <= browser.size();) {
        const std::size_t end = std::min(browser.find(':', start), browser.size());
        const std::string_view entry = browser.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> words;
        bool placed = false;
        for (std::size_t at = entry.find_first_not_of(space); at != std::string_view::npos;) {
            const std::size_t word_end = std::min(entry.find_first_of(space, at), entry.size());
            const std::string_view word = entry.substr(at, word_end - at);
            at = entry.find_first_not_of(space, word_end);
            std::string& out = words.emplace_back();
            for (std::size_t i = 0; i < word.size(); ++i) {
                // Only "%s" and "%%" are replaced; a lone "%" or "%x" stays as written, and "%%s"
                // gives "%s" because the second % is consumed as part of the pair.
                if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == '%')) {
                    const bool address = word[++i] == 's';
                    out += address ? url : "%";
                    placed = placed || address;
                } else {
                    out += word[i];
                }
            }
        }
        // An entry of only white space, such as the empty text before a leading colon, adds no
        // command.
        if (words.empty()) continue;
        if (!placed) words.emplace_back(url);
        commands.push_back(std::move(words));
    }
    return commands;
}

std::expected<void, int> spawn_detached(const std::vector<std::string>& command,
                                        const std::vector<std::string>& environment) {
    if (command.empty()) return std::unexpected(EINVAL);
    for (const auto& word : command)
        if (check_path_text(word)) return std::unexpected(EINVAL);
    // The browser outlives the program: whatever it inherited would stay open with it.
    SpawnSetup setup(ChildErrors::Inherited);
    // posix_spawnp takes mutable char pointers, so the words and variables are copied, and each
    // pointer array ends with a null.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (const int error =
            posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
        error != 0)
        return std::unexpected(error);
    // Nobody waits for the browser; this only keeps it from lingering as a zombie once it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
}

std::expected<void, int> open_url_in_browser(const std::string& url,
                                             const std::vector<std::string>& environment) {
    auto commands = browser_commands(environment_value(environment, "BROWSER").value_or(""), url);
    if (commands.empty()) commands.push_back({"xdg-open", url});
    std::expected<void, int> first_failure;
    for (const auto& command : commands) {
        const auto started = spawn_detached(command, environment);
        if (started) return started;
        if (first_failure) first_failure = started;
    }
    return first_failure;
}

}  // namespace velmarox
