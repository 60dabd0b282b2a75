#pragma once
// The study-log commands: insert_study_log, fetch_study_logs, fetch_recent_study_log_summaries
// and fetch_rows_by_query. Each holds the pool's mutex for its whole body; insert_study_log also
// holds the settings' mutex, always taken after the pool's.

#include <optional>
#include <string_view>

#include "dispatch/command_call.hpp"

namespace velmarox {

// The part of `file_path` after the library folder and one separator (none added when the
// folder text already ends in one), compared byte for byte; nothing when it lies elsewhere.
std::optional<std::string_view> relative_to_library_root(std::string_view library_root,
                                                         std::string_view file_path);

Answer handle_insert_study_log(CommandCall& call);
Answer handle_fetch_study_logs(CommandCall& call);
Answer handle_fetch_recent_study_log_summaries(CommandCall& call);
Answer handle_fetch_rows_by_query(CommandCall& call);

}  // namespace velmarox
