#pragma once
// The speech engine as the commands see it: a text-to-speech facade over the platform's speech
// service. Its voices, what it supports (SpeechFeatures), switching the voice and speaking. The
// backends live in the devices layer.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarox {

enum class Gender { Male, Female };

// One voice as the engine lists it.
struct EngineVoice {
    std::string id;
    std::string name;
    std::optional<Gender> gender;
    std::string language;  // a BCP 47 tag

    friend bool operator==(const EngineVoice&, const EngineVoice&) = default;
};

struct SpeechFeatures {
    bool is_speaking = false;
    bool pitch = false;
    bool rate = false;
    bool stop = false;
    bool utterance_callbacks = false;
    bool voice = false;
    bool get_voice = false;
    bool volume = false;
};

// A failure of the speech engine, shown only through its debug form.
class SpeechError {
  public:
    // The operation is not offered on this engine (e.g. listing voices through a screen reader).
    static SpeechError unsupported_feature() { return SpeechError(true, {}); }
    // The speech service failed; `message` says how.
    static SpeechError service(std::string message) { return SpeechError(false, std::move(message)); }

    // UnsupportedFeature, or Service("...") with the message in quoted form.
    std::string debug() const;

  private:
    SpeechError(bool unsupported, std::string message)
        : unsupported_(unsupported), message_(std::move(message)) {}
    bool unsupported_;
    std::string message_;
};

template <class T>
using SpeechResult = std::expected<T, SpeechError>;

class SpeechEngine {
  public:
    virtual ~SpeechEngine() = default;
    virtual SpeechFeatures features() const = 0;
    // Every voice, in the engine's order.
    virtual SpeechResult<std::vector<EngineVoice>> voices() = 0;
    // Later speech uses `voice` until it is switched again.
    virtual SpeechResult<void> set_voice(const EngineVoice& voice) = 0;
    // Later speech uses the engine's own default voice again.
    virtual void use_default_voice() = 0;
    // Returns once the service has taken the text; with `interrupt`, speech in progress or
    // waiting is cut off first.
    virtual SpeechResult<void> speak(std::string_view text, bool interrupt) = 0;
};

// {"is_speaking":..,"pitch":..,...} in the fixed key order.
std::string features_json(const SpeechFeatures& features);

}  // namespace velmarox
