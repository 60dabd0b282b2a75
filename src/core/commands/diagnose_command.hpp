#pragma once
// diagnose: what the diagnosis page shows about the environment (the speech engine's features
// and every voice, where the database lies, the version) and the failures met gathering it.

#include "dispatch/command_call.hpp"

namespace velmarox {

Answer handle_diagnose(CommandCall& call);

}  // namespace velmarox
