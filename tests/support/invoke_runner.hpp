#pragma once
// Runs velmarox-invoke as a child process with a chosen environment, feeds it command lines and
// collects what it printed.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace velmarox::testing {

struct InvokeRun {
    std::vector<nlohmann::json> answers;  // one {"reply": ...} or {"reject": ...} per command
    std::vector<std::string> answer_lines;  // the same answers as the exact text printed
    std::vector<std::string> other_stdout_lines;
    std::string stderr_text;
    int exit_status = -1;
};

struct InvokeOptions {
    // Variables set for the child; a variable mapped to nullopt is removed from its environment.
    // Unless named here, SDL_AUDIODRIVER is "dummy" and SPEECHD_ADDRESS names a private
    // speech service (shared_speech_service in speech_service.hpp).
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::string> working_dir;
    // The longest file the child may write, as `ulimit -f` sets it.
    std::optional<std::uint64_t> file_size_limit;
};

// The environment a velmarox-invoke child gets: this process's, changed as `options` say.
std::vector<std::string> invoke_environment(const InvokeOptions& options);

// Each element of `commands` is one input line, e.g. {"cmd":"greet","args":{"name":"x"}}.
InvokeRun run_invoke(const std::vector<nlohmann::json>& commands, const InvokeOptions& options = {});

// A velmarox-invoke run driven one command at a time, for tests that change the world between
// two commands.
class InvokeSession {
  public:
    explicit InvokeSession(const InvokeOptions& options = {});
    ~InvokeSession();
    InvokeSession(const InvokeSession&) = delete;
    InvokeSession& operator=(const InvokeSession&) = delete;

    // Sends one command and waits for its answer, {"reply": ...} or {"reject": ...}; null when
    // the program ended without answering.
    nlohmann::json call(const nlohmann::json& command);
    // Ends the input and waits for the program to end; the run holds every answer given.
    InvokeRun finish();

  private:
    bool read_some();  // false once nothing more can come

    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;  // standard output not yet sorted into lines
    InvokeRun run_;
};

// Environment for a run confined to `home`: HOME set, XDG_CONFIG_HOME removed.
InvokeOptions home_only(const std::string& home);

}  // namespace velmarox::testing
