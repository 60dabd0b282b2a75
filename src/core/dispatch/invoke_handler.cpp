#include "dispatch/invoke_handler.hpp"

#include <array>
#include <memory>
#include <new>

#include "commands/config_commands.hpp"
#include "commands/debug_commands.hpp"
#include "commands/diagnose_command.hpp"
#include "commands/dictionary_command.hpp"
#include "commands/speech_commands.hpp"
#include "commands/library_commands.hpp"
#include "commands/play_command.hpp"
#include "commands/study_log_commands.hpp"
#include "dispatch/command_call.hpp"

namespace velmarox {
namespace {

using Handler = Answer (*)(CommandCall&);

struct Command {
    std::string_view name;
    Handler handler;
    bool runs_as_task = false;
};

// Ordered by name length, as the names are matched: only names of a matching length are compared.
constexpr std::array commands{
    Command{"play", handle_play},
    Command{"greet", handle_greet},
    Command{"speak", handle_speak},
    Command{"diagnose", handle_diagnose},
    Command{"list_voices", handle_list_voices},
    Command{"load_config", handle_load_config},
    Command{"save_config", handle_save_config},
    Command{"return_error", handle_return_error},
    Command{"toggle_devtools", handle_toggle_devtools},
    Command{"greet_in_english", handle_greet_in_english},
    Command{"fetch_study_logs", handle_fetch_study_logs},
    Command{"insert_study_log", handle_insert_study_log},
    Command{"show_context_menu", handle_show_context_menu},
    Command{"load_library_files", handle_load_library_files},
    Command{"fetch_rows_by_query", handle_fetch_rows_by_query},
    Command{"search_in_dictionary", handle_search_in_dictionary},
    Command{"reveal_library_directory", handle_reveal_library_directory, true},
    Command{"fetch_recent_study_log_summaries", handle_fetch_recent_study_log_summaries},
};

// A body that runs out of memory fails like any other: the program goes on with the next call.
Answer run_body(Handler handler, CommandCall& call) {
    try {
        return handler(call);
    } catch (const std::bad_alloc&) {
        return reject(CommandError::generic("out of memory"));
    }
}

}  // namespace

std::string not_found_text(std::string_view name) {
    std::string out = "Command ";
    out += name;
    out += " not found";
    return out;
}

bool invoke_handler(App& app, Invocation& invocation) {
    const std::string_view name = invocation.name;
    const Command* command = nullptr;
    for (const auto& c : commands) {
        if (c.name.size() == name.size() && c.name == name) {
            command = &c;
            break;
        }
    }
    if (command == nullptr) return false;

    if (command->runs_as_task) {
        auto owned = std::make_shared<Invocation>(std::move(invocation));
        const Handler handler = command->handler;
        // Such a command waits on the outside world (the file manager): each gets a thread of its
        // own, so calls do not queue behind each other on the runtime's few workers.
        app.runtime.spawn_blocking([&app, owned, handler] {
            CommandCall call(app, *owned);
            owned->answer(run_body(handler, call));
        });
        return true;
    }
    CommandCall call(app, invocation);
    invocation.answer(run_body(command->handler, call));
    return true;
}

}  // namespace velmarox
