#pragma once
// Plugin commands ("plugin:NAME|COMMAND"): the capability check that every one passes before it
// runs, the routing to a plugin the program has, and the arguments of the dialog plugin.
// Nothing here touches the toolkit; the dialogs themselves live in gtk_dialog_plugin.cpp.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "request/request_reader.hpp"

namespace velmarox {

inline constexpr std::string_view plugin_prefix = "plugin:";

inline bool is_plugin_command(std::string_view name) {
    return name.starts_with(plugin_prefix);
}

struct PluginCall {
    std::string_view plugin;   // "dialog"
    std::string_view command;  // "open"
};

// The call, or the plain rejection text: "Command X not allowed by ACL" when the window and origin
// are not granted the command, "plugin NAME not found" when the program has no such plugin.
std::expected<PluginCall, std::string> route_plugin_command(const CapabilitySource& capability,
                                                            std::string_view window_label,
                                                            std::string_view origin, std::string_view name,
                                                            std::span<const std::string_view> plugins);

// The dialog plugin, the only plugin the program has.
inline constexpr std::string_view dialog_plugin = "dialog";

struct FileDialogOptions {
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    bool directory = false;  // pick folders instead of files
    bool multiple = false;
};

// {options: {title, defaultPath, directory, multiple}}; every member may be absent or null.
// Rejection texts name `command` ("open", "save").
ReadResult<FileDialogOptions> read_file_dialog_options(const nlohmann::json& args, std::string_view command);

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
    std::string message;
    std::optional<std::string> title;
    MessageKind kind = MessageKind::Info;
    std::optional<std::string> ok_label;
    std::optional<std::string> cancel_label;
};

// {message, title, kind ("info", "warning", "error"), okLabel, cancelLabel}; only message is required.
ReadResult<MessageDialogOptions> read_message_dialog_options(const nlohmann::json& args,
                                                             std::string_view command);

}  // namespace velmarox
