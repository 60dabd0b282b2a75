/*
 * Starts the velmarox-invoke binary as a child with three pipes, writes JSON command lines to its
 * input, collects its output and error text, and sorts the output lines into answers and other
 * lines. run_invoke does the whole run at once, writing and reading in one poll loop so that
 * neither side blocks on a full pipe. InvokeSession keeps the child and its pipe ends open across
 * calls and reads only until the next answer line appears. Both share start_invoke to create the
 * child, take_line to classify lines and exit_status_of to reap the child. In a session, finish
 * comes last; the destructor calls it if it has not run.
 */
#include "invoke_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/speech_service.hpp"

extern char** environ;

namespace velmarox::testing {

// Builds the child's environment from a copy of this process's, in three layers: the inherited
// variables, then the audio and speech defaults, then options.env, which can override or remove
// either. Keying by name keeps each variable once and returns them sorted by name.
std::vector<std::string> invoke_environment(const InvokeOptions& options) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        // Entries with no '=' are dropped; a name repeated in environ keeps its last value.
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Runs are independent of the machine's sound: no audio device, and a private speech
    // service, unless the test names its own.
    if (!options.env.contains("SDL_AUDIODRIVER")) vars["SDL_AUDIODRIVER"] = "dummy";
    // This call may start or restart the shared speech service process, so that cost is paid here.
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

namespace {

// The child's pid and the parent's ends of its three pipes; whoever takes a Child must close all
// three and reap the pid.
struct Child {
    pid_t pid;
    int in;   // its standard input
    int out;  // its standard output
    int err;  // its standard error
};

Child start_invoke(const InvokeOptions& options) {
    // Before the pipes exist: a speech service started here must not hold their ends open.
    const auto env_strings = invoke_environment(options);

    // All six ends are close-on-exec, so after execve the child keeps only the copies dup2 makes
    // on 0, 1 and 2, which do not carry the flag.
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // The pointers refer into env_strings, which outlives their use in the child's execve.
    std::vector<char*> envp;
    for (const auto& s : env_strings) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child never throws, so no parent state unwinds in it: a failed chdir or limit ends it
    // with 126, a failed execve with 127.
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (options.working_dir && chdir(options.working_dir->c_str()) != 0) _exit(126);
        if (options.file_size_limit) {
            rlimit limit{};
            // Only the soft limit changes; the hard limit read back is kept, and setrlimit fails
            // if the requested soft limit exceeds it.
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(*options.file_size_limit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        char* argv[] = {const_cast<char*>(VELMAROX_INVOKE_PATH), nullptr};
        execve(VELMAROX_INVOKE_PATH, argv, envp.data());
        _exit(127);
    }
    // The parent closes the child's ends, so that its reads see end of file once the child exits,
    // and the child sees end of input once the parent closes in.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

// Sorts one line of standard output into the answers or the other lines; true for an answer.
bool take_line(InvokeRun& run, const std::string& line) {
    // With exceptions off, a line that is not JSON comes back discarded. An answer is exactly a
    // one-key object keyed reply or reject: {"reply":1,"x":2} has size 2 and goes to the other
    // lines.
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object() && parsed.size() == 1 &&
        (parsed.contains("reply") || parsed.contains("reject"))) {
        run.answers.push_back(std::move(parsed));
        run.answer_lines.push_back(line);
        return true;
    }
    run.other_stdout_lines.push_back(line);
    return false;
}

// Blocks until the child ends. A normal exit gives its own code; a child killed by signal 9 gives
// 128 + 9 = 137.
int exit_status_of(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Builds all input first, then writes it as the child becomes ready while both output pipes are
// drained in the same loop. Writing everything before reading could deadlock once the child fills
// its output pipe.
InvokeRun run_invoke(const std::vector<nlohmann::json>& commands, const InvokeOptions& options) {
    std::string input;
    for (const auto& c : commands) input += c.dump() + "\n";
    const Child child = start_invoke(options);

    std::string out_text;
    std::string err_text;
    std::size_t written = 0;
    // Non-blocking, so a write takes only what fits in the pipe and the loop goes back to reading;
    // written tracks how far the input has gone.
    fcntl(child.in, F_SETFL, O_NONBLOCK);
    bool in_open = true;
    // With no commands, the child gets end of input at once.
    if (input.empty()) {
        close(child.in);
        in_open = false;
    }
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        std::vector<pollfd> fds;
        if (out_open) fds.push_back({child.out, POLLIN, 0});
        if (err_open) fds.push_back({child.err, POLLIN, 0});
        if (in_open) fds.push_back({child.in, POLLOUT, 0});
        // A failed poll ends the loop early; output gathered so far is kept and the child is still
        // waited for.
        if (poll(fds.data(), fds.size(), -1) < 0) break;
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == child.in) {
                const ssize_t n = write(child.in, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // A failed write stops the feeding, and the rest of the input is dropped.
                if (n < 0 || written == input.size()) {
                    close(child.in);
                    in_open = false;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            // Zero is end of file and negative an error; either way that stream is done. The loop
            // ends only when both output streams are done, whatever the state of the input.
            if (n <= 0) {
                if (p.fd == child.out) out_open = false;
                if (p.fd == child.err) err_open = false;
                continue;
            }
            (p.fd == child.out ? out_text : err_text).append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (in_open) close(child.in);
    close(child.out);
    close(child.err);

    InvokeRun run;
    // The child is reaped only after both of its output pipes are closed.
    run.exit_status = exit_status_of(child.pid);
    run.stderr_text = err_text;
    std::istringstream lines(out_text);
    // A last line without a newline is still taken.
    for (std::string line; std::getline(lines, line);) take_line(run, line);
    return run;
}

InvokeSession::InvokeSession(const InvokeOptions& options) {
    const Child child = start_invoke(options);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
    err_ = child.err;
}

InvokeSession::~InvokeSession() {
    if (pid_ > 0) finish();
}

// Sends one line, then reads until an answer appears; lines that are not answers go to
// run_.other_stdout_lines along the way. A short write counts as failure and gives null. The
// answer is returned and also kept in run_.answers.
nlohmann::json InvokeSession::call(const nlohmann::json& command) {
    const std::string line = command.dump() + "\n";
    if (in_ < 0 || write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
    while (out_ >= 0 || err_ >= 0) {
        // Lines already buffered by an earlier read are checked first, so an answer that arrived
        // with earlier output is not missed.
        for (auto end = out_text_.find('\n'); end != std::string::npos; end = out_text_.find('\n')) {
            const std::string answer = out_text_.substr(0, end);
            out_text_.erase(0, end + 1);
            if (take_line(run_, answer)) return run_.answers.back();
        }
        // read_some is false only once both streams are closed or poll fails; a partial line left
        // in out_text_ waits for finish.
        if (!read_some()) break;
    }
    return nullptr;
}

// Closing input ends the commands, and the loop then drains both streams until they close. The
// trailing text is sorted, even without a final newline, before the child is reaped. Setting pid_
// to -1 keeps the destructor from finishing again.
InvokeRun InvokeSession::finish() {
    if (in_ >= 0) close(std::exchange(in_, -1));
    while (read_some()) {
    }
    std::istringstream lines(out_text_);
    for (std::string line; std::getline(lines, line);) take_line(run_, line);
    out_text_.clear();
    run_.exit_status = exit_status_of(std::exchange(pid_, -1));
    return run_;
}

// Waits in poll without a timeout until a stream has data or closes, then reads once from each
// ready stream. Error text goes straight to run_.stderr_text; output waits in out_text_ to be
// split into lines.
bool InvokeSession::read_some() {
    std::vector<pollfd> fds;
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), -1) < 0) return false;
    for (const auto& p : fds) {
        if (p.revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(p.fd, buffer, sizeof buffer);
        // The reference picks the member to close before closing, while p.fd still matches out_.
        int& fd = p.fd == out_ ? out_ : err_;
        if (n <= 0) {
            close(std::exchange(fd, -1));
            continue;
        }
        (p.fd == out_ ? out_text_ : run_.stderr_text).append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace velmarox::testing
