#pragma once
// The library folder commands: load_library_files (scan the folder named in config.json) and
// reveal_library_directory (show that folder in the file manager; runs as a task).

#include "dispatch/command_call.hpp"

namespace velmarox {

Answer handle_load_library_files(CommandCall& call);
Answer handle_reveal_library_directory(CommandCall& call);

}  // namespace velmarox
