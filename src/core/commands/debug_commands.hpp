#pragma once
// Commands that serve development and trouble-shooting: greet, toggle_devtools,
// show_context_menu, and return_error, which plays the first sentence of a fixed library and
// always fails so the interface's error handling can be exercised.

#include <string>
#include <string_view>

#include "dispatch/command_call.hpp"

namespace velmarox {

std::string greeting(std::string_view name);

Answer handle_greet(CommandCall& call);
Answer handle_toggle_devtools(CommandCall& call);
Answer handle_show_context_menu(CommandCall& call);
Answer handle_return_error(CommandCall& call);

}  // namespace velmarox
