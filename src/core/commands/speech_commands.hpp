#pragma once
// Reading text aloud and listing voices: the commands speak and list_voices, and the voice
// records (VoiceInfo) that they and diagnose report.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_call.hpp"
#include "error/app_error.hpp"
#include "speech/speech_engine.hpp"

namespace velmarox {

struct VoiceInfo {
    std::string id;
    std::string name;
    std::optional<Gender> gender;
    std::string language;
};

// Switches to the voice whose id equals `voice_id` (when there is one; without an id, back to the
// engine's default voice), then speaks `text`, cutting off speech in progress.
AppResult<void> speak_with_voice(SpeechEngine& engine, std::string_view text,
                                 const std::optional<std::string>& voice_id);

// The engine's voices without the excluded system voices, in the engine's order.
AppResult<std::vector<EngineVoice>> list_usable_voices(SpeechEngine& engine);

std::vector<VoiceInfo> collect_voice_infos(const std::vector<EngineVoice>& voices);

// Writes "field":[{"id":..,"name":..,"gender":..,"language":..},...] into an open object.
void serialize_voice_infos(JsonWriter& out, std::string_view field, const std::vector<VoiceInfo>& voices);

Answer handle_speak(CommandCall& call);
Answer handle_list_voices(CommandCall& call);
Answer handle_greet_in_english(CommandCall& call);

}  // namespace velmarox
