#pragma once
// The settings commands: load_config re-reads config.json and puts what it read in force;
// save_config writes the learner's settings and puts them in force once the file is written.
// Both resolve the configuration folder anew on every call.

#include "config/config.hpp"
#include "dispatch/command_call.hpp"

namespace velmarox {

struct SaveCondigRequest {
    ConfigImpl config;
};

ReadResult<SaveCondigRequest> read_save_condig_request(const nlohmann::json& value);

// config.json in the configuration folder, resolved anew; the shell's "unknown path" when the
// folder cannot be resolved.
CommandResult<std::string> config_file_path(const App& app);

Answer handle_load_config(CommandCall& call);
Answer handle_save_config(CommandCall& call);

}  // namespace velmarox
