#pragma once
// The dialog plugin on GTK: file and folder pickers (native, portal-aware) and message boxes.
// Each dialog is shown without blocking the main loop; its answer is sent when the user closes
// it, so other commands go on being served meanwhile.

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "dispatch/invocation.hpp"

namespace velmarox {

// `command` is one of open, save, ask, confirm, message. Answers: open gives a path, a list of
// paths (multiple) or null on cancel; save a path or null; ask and confirm true or false;
// message null.
void run_dialog_command(GtkWindow* parent, std::string_view command, const nlohmann::json& args,
                        AnswerChannel answer);

}  // namespace velmarox
