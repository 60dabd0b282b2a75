#include "invoke_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/speech_service.hpp"

extern char** environ;

namespace velmarox::testing {
namespace {

}  // namespace

std::vector<std::string> invoke_environment(const InvokeOptions& options) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Runs are independent of the machine's sound: no audio device, and a private speech
    // service, unless the test names its own.
    if (!options.env.contains("SDL_AUDIODRIVER")) vars["SDL_AUDIODRIVER"] = "dummy";
    if (!options.env.contains("SPEECHD_ADDRESS")) vars["SPEECHD_ADDRESS"] = shared_speech_service().address();
    for (const auto& [name, value] : options.env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

InvokeOptions home_only(const std::string& home) {
    InvokeOptions options;
    options.env["HOME"] = home;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    return options;
}

InvokeRun run_invoke(const std::vector<nlohmann::json>& commands, const InvokeOptions& options) {
    std::string input;
    for (const auto& c : commands) input += c.dump() + "\n";

    // Before the pipes exist: a speech service started here must not hold their ends open.
    const auto env_strings = invoke_environment(options);

    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<char*> envp;
    for (const auto& s : env_strings) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (options.working_dir && chdir(options.working_dir->c_str()) != 0) _exit(126);
        char* argv[] = {const_cast<char*>(VELMAROX_INVOKE_PATH), nullptr};
        execve(VELMAROX_INVOKE_PATH, argv, envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    std::string out_text;
    std::string err_text;
    std::size_t written = 0;
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    bool in_open = true;
    if (input.empty()) {
        close(in_pipe[1]);
        in_open = false;
    }
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        std::vector<pollfd> fds;
        if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
        if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
        if (in_open) fds.push_back({in_pipe[1], POLLOUT, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) break;
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == in_pipe[1]) {
                const ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 || written == input.size()) {
                    close(in_pipe[1]);
                    in_open = false;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (p.fd == out_pipe[0]) out_open = false;
                if (p.fd == err_pipe[0]) err_open = false;
                continue;
            }
            (p.fd == out_pipe[0] ? out_text : err_text).append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (in_open) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);

    InvokeRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.stderr_text = err_text;
    std::istringstream lines(out_text);
    std::string line;
    while (std::getline(lines, line)) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object() && parsed.size() == 1 &&
            (parsed.contains("reply") || parsed.contains("reject"))) {
            run.answers.push_back(std::move(parsed));
            run.answer_lines.push_back(line);
        } else {
            run.other_stdout_lines.push_back(line);
        }
    }
    return run;
}

}  // namespace velmarox::testing
