/*
 * Gathers everything under the speech engine's mutex, held until the reply is built, and collects
 * each failure as a message instead of rejecting: a failed voice list yields an empty tts_voices
 * array plus a message.
 */
#include "commands/diagnose_command.hpp"

#include <mutex>

#include "commands/speech_commands.hpp"
#include "platform/path_rules.hpp"
#include "text/utf8.hpp"

namespace velmarox {

Answer handle_diagnose(CommandCall& call) {
    auto tts = call.shared(call.app().state.tts.get(), "tt");
    if (!tts) return rejection(tts.error());
    // Only checks that the request is an empty DiagnoseRequest record.
    auto request = call.req([](const nlohmann::json& value) -> ReadResult<bool> {
        auto read = read_empty_record(value, "DiagnoseRequest");
        if (!read) return std::unexpected(read.error());
        return true;
    });
    if (!request) return rejection(request.error());

    std::vector<std::string> error_messages;
    std::lock_guard lock((*tts)->mutex);
    SpeechEngine& engine = *(*tts)->value;
    const SpeechFeatures features = engine.features();
    auto voices = engine.voices();
    if (!voices) error_messages.push_back("failed to get voices: " + voices.error().debug());
    // The same file start-up opens; whether it exists does not matter here.
    std::optional<std::string> database_path;
    if (auto folder = call.app().platform.app_config_dir()) {
        std::string path = native_path::join(*folder, "database.db");
        // A path that is not valid UTF-8 becomes null in the reply without an error message; only
        // an unresolvable folder adds one.
        if (is_valid_utf8(path)) database_path = std::move(path);
    } else {
        error_messages.emplace_back("failed to get app_config_dir: UnknownPath");
    }

    JsonWriter out;
    out.begin_object().key("tts_feature").raw(features_json(features));
    serialize_voice_infos(out, "tts_voices", voices ? collect_voice_infos(*voices) : std::vector<VoiceInfo>{});
    out.key("database_path").optional_string(database_path).key("version").string(VELMAROX_VERSION);
    // Messages keep the order they were met in: the voice failure comes before the folder failure.
    out.key("error_messages").begin_array();
    for (const auto& message : error_messages) out.string(message);
    out.end_array().end_object();
    return reply_json(std::move(out).take());
}

}  // namespace velmarox
