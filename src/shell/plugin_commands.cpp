/*
 * Checks and routes plugin commands and reads the dialog plugin's arguments from JSON.
 * route_plugin_command grants a name only to the capability's window and origin, then splits it
 * into plugin and command. The two option readers use member, read_flag and read_text, which treat
 * null like an absent key, build error texts through invalid_args and stop at the first bad key.
 */
#include "plugin_commands.hpp"

#include <algorithm>

namespace velmarox {
namespace {

using nlohmann::json;

const json* member(const json& object, std::string_view key) {
    // A non-object, a missing key and a null value all give nullptr, so callers treat null as
    // absent.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

ReadResult<bool> read_flag(const json& object, std::string_view key) {
    const json* value = member(object, key);
    // Absent or null reads as false; any non-boolean, such as 0 or "true", is an error.
    if (value == nullptr) return false;
    if (!value->is_boolean())
        return std::unexpected("invalid type: " + describe_value(*value) + ", expected a boolean");
    return value->get<bool>();
}

// GTK takes its texts and paths only up to a NUL byte: a text holding one would show, or open,
// less than it says.
ReadResult<std::string> whole_text(std::string text) {
    if (text.find('\0') == std::string::npos) return text;
    return std::unexpected("invalid value: " + describe_value(json(text)) +
                           ", expected a string without a NUL byte");
}

ReadResult<std::optional<std::string>> read_text(const json& object, std::string_view key) {
    auto text = read_optional_string(member(object, key));
    // Read errors and absent values pass through unchanged; only a present text is checked for NUL
    // bytes.
    if (!text || !*text) return text;
    auto whole = whole_text(std::move(**text));
    if (!whole) return std::unexpected(std::move(whole.error()));
    return std::optional(std::move(*whole));
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view inner) {
    // Key options, command open and inner text X give: invalid args `options` for command `open`:
    // X.
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(inner);
    return out;
}

}  // namespace

std::expected<PluginCall, std::string> route_plugin_command(const CapabilitySource& capability,
                                                            std::string_view window_label,
                                                            std::string_view origin, std::string_view name,
                                                            std::span<const std::string_view> plugins) {
    // All three must match; binary_search assumes capability.commands is sorted.
    const bool granted = window_label == capability.window && origin == capability.origin &&
                         std::ranges::binary_search(capability.commands, name);
    if (!granted) return std::unexpected("Command " + std::string(name) + " not allowed by ACL");
    // Every granted name has the form plugin:NAME|COMMAND.
    const std::string_view rest = name.substr(plugin_prefix.size());
    const auto bar = rest.find('|');
    // plugin:dialog|open leaves dialog|open, split at the bar into plugin dialog and command open;
    // both views point into name, which must outlive the call.
    const PluginCall call{rest.substr(0, bar), rest.substr(bar + 1)};
    if (std::ranges::find(plugins, call.plugin) == plugins.end())
        return std::unexpected("plugin " + std::string(call.plugin) + " not found");
    return call;
}

ReadResult<FileDialogOptions> read_file_dialog_options(const json& args, std::string_view command) {
    const json* options = member(args, "options");
    FileDialogOptions out;
    // No options, or null, gives the defaults: no title or path, files only, one pick.
    if (options == nullptr) return out;
    if (!options->is_object())
        return std::unexpected(invalid_args(
            "options", command, "invalid type: " + describe_value(*options) + ", expected a map"));
    // Each failure names the key inside options: a NUL byte in title gives invalid args `options`
    // for command `open`: title: invalid value: followed by the rest of whole_text's message.
    const auto fail = [command](std::string_view key, const std::string& inner) {
        return std::unexpected(invalid_args("options", command, std::string(key) + ": " + inner));
    };
    auto title = read_text(*options, "title");
    if (!title) return fail("title", title.error());
    auto default_path = read_text(*options, "defaultPath");
    if (!default_path) return fail("defaultPath", default_path.error());
    auto directory = read_flag(*options, "directory");
    if (!directory) return fail("directory", directory.error());
    auto multiple = read_flag(*options, "multiple");
    if (!multiple) return fail("multiple", multiple.error());
    // Fields are written only after every key has been read, and the first bad key is the one
    // reported.
    out.title = std::move(*title);
    out.default_path = std::move(*default_path);
    out.directory = *directory;
    out.multiple = *multiple;
    return out;
}

ReadResult<MessageDialogOptions> read_message_dialog_options(const json& args, std::string_view command) {
    MessageDialogOptions out;
    const json* message = member(args, "message");
    // A null message counts as missing, since member treats it as absent.
    if (message == nullptr)
        return std::unexpected(invalid_args(
            "message", command, "command " + std::string(command) + " missing required key message"));
    auto text = read_string(*message);
    // A present message must read as a string and hold no NUL byte.
    if (text) text = whole_text(std::move(*text));
    if (!text) return std::unexpected(invalid_args("message", command, text.error()));
    out.message = std::move(*text);
    for (auto [key, target] : {std::pair{"title", &out.title}, std::pair{"okLabel", &out.ok_label},
                               std::pair{"cancelLabel", &out.cancel_label}}) {
        // Title and labels come from the top level of args, not from an options map.
        auto value = read_text(args, key);
        if (!value) return std::unexpected(invalid_args(key, command, value.error()));
        *target = std::move(*value);
    }
    if (const json* kind = member(args, "kind")) {
        // A non-string kind becomes an empty name, which matches none of the three and is rejected
        // with its original value described.
        const auto name = kind->is_string() ? kind->get<std::string>() : std::string();
        if (name == "info")
            out.kind = MessageKind::Info;
        else if (name == "warning")
            out.kind = MessageKind::Warning;
        else if (name == "error")
            out.kind = MessageKind::Error;
        else
            return std::unexpected(invalid_args(
                "kind", command,
                "invalid value: " + describe_value(*kind) + ", expected info, warning or error"));
    }
    return out;
}

}  // namespace velmarox
