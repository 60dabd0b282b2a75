/*
 * Builds the rejection texts a command call answers with and reads its "name" argument. find looks
 * up a key in the invocation's arguments, and each message names both the command and the key.
 * invalid_args wraps its text as a JSON string, so a missing name on a command called open is
 * rejected with "invalid args `name` for command `open`: command open missing required key name".
 */
#include "dispatch/command_call.hpp"

namespace velmarox {

const nlohmann::json* CommandCall::find(std::string_view key) const {
    const auto& args = invocation_.args;
    // Arguments that are not an object have no keys, so every lookup reports the key as missing.
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::string CommandCall::missing_key(std::string_view key) const {
    std::string out = "command ";
    out += invocation_.name;
    out += " missing required key ";
    out += key;
    return out;
}

Rejection CommandCall::invalid_args(std::string_view key, std::string_view inner) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += invocation_.name;
    text += "`: ";
    text += inner;
    return json_string(text);
}

Rejection CommandCall::not_managed(std::string_view key) const {
    std::string text = "state not managed for field `";
    text += key;
    text += "` on command `";
    text += invocation_.name;
    text += "`. ";
    text += "The object must be registered in the managed state during start-up before this command is used.";
    return json_string(text);
}

Extracted<std::string> CommandCall::name_argument() const {
    const nlohmann::json* member = find("name");
    if (member == nullptr) return std::unexpected(invalid_args("name", missing_key("name")));
    auto text = read_string(*member);
    if (!text) return std::unexpected(invalid_args("name", text.error()));
    return std::move(*text);
}

// The reply text is passed through as JSON that is already encoded; only the reject helpers encode
// their input.
Answer reply_json(std::string json_text) { return {true, std::move(json_text)}; }

Answer reject(const CommandError& error) { return {false, error.wire_json()}; }

Answer reject_text(std::string_view plain_text) { return {false, json_string(plain_text)}; }

}  // namespace velmarox
