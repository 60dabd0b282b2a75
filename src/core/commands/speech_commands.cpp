/*
 * Helpers shared with diagnose sit beside four commands: speak chooses the voice from the settings
 * and speaks, list_voices filters out novelty voices, and greet_in_english speaks in whatever
 * voice is current. Each command holds the speech engine's mutex for the whole call, so engine
 * calls from these commands run one at a time.
 */
#include "commands/speech_commands.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>

#include "commands/debug_commands.hpp"

namespace velmarox {
namespace {

// Each excluded voice id is this prefix followed by one suffix, e.g. the prefix then Alex.
constexpr std::string_view excluded_prefix = "com.apple.speech.synthesis.voice.";
// Novelty voices of another platform's synthesizer, useless for reading sentences.
constexpr std::array<std::string_view, 24> excluded_suffixes{
    "Agnes",   "Albert",   "Alex",     "BadNews",  "Bahh",     "Bells",      "Boing",   "Bruce",
    "Bubbles", "Cellos",   "Deranged", "Fred",     "GoodNews", "Hysterical", "Junior",  "Kathy",
    "Organ",   "Princess", "Ralph",    "Trinoids", "Vicki",    "Victoria",   "Whisper", "Zarvox"};

struct SpeakRequest {
    std::string text;
};

ReadResult<SpeakRequest> read_speak_request(const nlohmann::json& value) {
    auto text = read_text_record(value, "SpeakRequest");
    if (!text) return std::unexpected(text.error());
    return SpeakRequest{std::move(*text)};
}

}  // namespace

AppResult<void> speak_with_voice(SpeechEngine& engine, std::string_view text,
                                 const std::optional<std::string>& voice_id) {
    if (!voice_id) {
        // A learner who clears the voice expects the default one back, not the last one chosen.
        engine.use_default_voice();
    } else if (auto voices = engine.voices()) {
        // A voice list that cannot be had leaves the current voice, as an unknown id does.
        const auto found = std::ranges::find(*voices, *voice_id, &EngineVoice::id);
        if (found != voices->end()) {
            if (auto switched = engine.set_voice(*found); !switched)
                return std::unexpected(AppError::generic("TTS set_voice error: " + switched.error().debug()));
        }
    }
    // Passes true, where greet_in_english passes false and follows what is being said.
    if (auto spoken = engine.speak(text, true); !spoken)
        return std::unexpected(AppError::generic("TTS speak error: " + spoken.error().debug()));
    return {};
}

AppResult<std::vector<EngineVoice>> list_usable_voices(SpeechEngine& engine) {
    // Rebuilt on every call: 24 full ids, each the prefix plus one suffix.
    std::unordered_set<std::string> excluded;
    for (const auto suffix : excluded_suffixes)
        excluded.insert(std::string(excluded_prefix) + std::string(suffix));
    auto voices = engine.voices();
    // The engine's own error detail is dropped from this message.
    if (!voices) return std::unexpected(AppError::generic("Failed to get voices"));
    // Only exact id matches are removed; voices with any other id stay, in the engine's order.
    std::erase_if(*voices, [&](const EngineVoice& voice) { return excluded.contains(voice.id); });
    return std::move(*voices);
}

std::vector<VoiceInfo> collect_voice_infos(const std::vector<EngineVoice>& voices) {
    std::vector<VoiceInfo> infos;
    infos.reserve(voices.size());
    for (const auto& voice : voices)
        infos.push_back(VoiceInfo{voice.id, voice.name, voice.gender, voice.language});
    return infos;
}

// Writes the field, then an array of objects with id, name, gender and language; a voice whose
// gender is unknown gets null.
void serialize_voice_infos(JsonWriter& out, std::string_view field, const std::vector<VoiceInfo>& voices) {
    out.key(field).begin_array();
    for (const auto& voice : voices) {
        out.begin_object().key("id").string(voice.id).key("name").string(voice.name).key("gender");
        if (voice.gender) {
            // Any gender value other than Male is written as Female.
            out.string(*voice.gender == Gender::Male ? "Male" : "Female");
        } else {
            out.null();
        }
        out.key("language").string(voice.language).end_object();
    }
    out.end_array();
}

Answer handle_speak(CommandCall& call) {
    auto& state = call.app().state;
    auto tts = call.shared(state.tts.get(), "tts");
    if (!tts) return rejection(tts.error());
    auto config = call.shared(state.config.get(), "config");
    if (!config) return rejection(config.error());
    auto request = call.req(read_speak_request);
    if (!request) return rejection(request.error());

    // The engine mutex is taken before the settings mutex; another command that takes both must
    // keep this order or the two can deadlock.
    std::lock_guard engine_lock((*tts)->mutex);
    std::lock_guard config_lock((*config)->mutex);
    // The voice id is read while the settings mutex is held, so a save cannot swap the settings
    // mid-call.
    auto spoken = speak_with_voice(*(*tts)->value, request->text, (*config)->value->voice_id());
    if (!spoken) return reject(CommandError::generic("Failed to speak: " + spoken.error().debug()));
    return reply_json("null");
}

Answer handle_list_voices(CommandCall& call) {
    auto tts = call.shared(call.app().state.tts.get(), "tt");
    if (!tts) return rejection(tts.error());
    std::lock_guard lock((*tts)->mutex);
    // The mutex stays held while the list is read and filtered.
    auto voices = list_usable_voices(*(*tts)->value);
    if (!voices) return reject(CommandError::generic("Failed to list voices: " + voices.error().debug()));
    JsonWriter out;
    out.begin_object();
    serialize_voice_infos(out, "voices", collect_voice_infos(*voices));
    out.end_object();
    return reply_json(std::move(out).take());
}

Answer handle_greet_in_english(CommandCall& call) {
    auto tts = call.shared(call.app().state.tts.get(), "tts");
    if (!tts) return rejection(tts.error());
    auto name = call.name_argument();
    if (!name) return rejection(name.error());
    std::lock_guard lock((*tts)->mutex);
    // Follows whatever is being said, in the current voice.
    if (auto spoken = (*tts)->value->speak(greeting(*name), false); !spoken)
        return reject(CommandError::generic("Failed to speak: " + spoken.error().debug()));
    return reply_json("null");
}

}  // namespace velmarox
