#pragma once
// The library folder commands: load_library_files (scan the folder named in config.json) and
// reveal_library_directory (show that folder in the file manager; runs as a task).

#include <string>

#include "dispatch/command_call.hpp"
#include "runtime/worker_pool.hpp"

namespace velmarox {

Answer handle_load_library_files(CommandCall& call);
// load_library_files' answer for the library folder `root`, its files loaded on `pool`.
Answer library_list_answer(const std::string& root, WorkerPool& pool);
Answer handle_reveal_library_directory(CommandCall& call);

}  // namespace velmarox
