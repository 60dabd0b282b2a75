#pragma once
// The speech engine backed by speech-dispatcher, the desktop speech service that screen readers
// use too. With a screen reader running the engine speaks in the service's default voice and
// offers neither voice listing nor voice switching, so the screen reader's choice stands.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/speech_engine.hpp"

namespace velmarox {

enum class SpeechPath { Synthesizer, ScreenReader };

// Connects to the service (starting the desktop's own when SPEECHD_ADDRESS names none) and, on
// the synthesizer path, starts listing the voices in the background: the service takes seconds to
// list them. A connection the service dropped, or that went out of step with it, is made anew at
// the next call. No command waits for the service longer than 5 s in all, whatever it does.
SpeechResult<std::unique_ptr<SpeechEngine>> create_speechd_engine(SpeechPath path);

// One entry of the service's voice list.
struct ServiceVoice {
    std::string_view name;
    std::string_view language;
    std::string_view variant;
};

// The service lists every voice once per variant; each voice is kept once, as first listed, with
// the gender its kind names (MALE1, CHILD_FEMALE, ...) when the output module declares one.
std::vector<EngineVoice> engine_voices(std::span<const ServiceVoice> listed);

// A language tag in its canonical case and with hyphens: en_us -> en-US, zh-hant-tw -> zh-Hant-TW.
std::string bcp47_language(std::string_view language);

}  // namespace velmarox
