#pragma once
// The command dispatcher: matches a command name, takes the command's arguments in order, runs
// its body and answers exactly once.

#include <string>
#include <string_view>

#include "dispatch/app.hpp"
#include "dispatch/invocation.hpp"

namespace velmarox {

// Returns false for a name that is not one of the program's commands; the caller then rejects
// it with not_found_text. Otherwise the invocation has been answered, or handed to a task that
// will answer it.
bool invoke_handler(App& app, Invocation& invocation);

std::string not_found_text(std::string_view name);

}  // namespace velmarox
