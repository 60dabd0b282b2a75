#include "devices/speechd_engine.hpp"

#include <libspeechd.h>

#include <cctype>
#include <cstdlib>
#include <future>
#include <string>
#include <unordered_set>

namespace velmarox {
namespace {

struct ConnectionClose {
    void operator()(SPDConnection* connection) const { spd_close(connection); }
};
using Connection = std::unique_ptr<SPDConnection, ConnectionClose>;

struct VoicesFree {
    void operator()(SPDVoice** voices) const { free_spd_voices(voices); }
};

SpeechResult<Connection> connect(const char* connection_name) {
    char* error = nullptr;
    Connection connection(spd_open2("velmarox", connection_name, nullptr, SPD_MODE_THREADED, nullptr, 1, &error));
    if (!connection) {
        std::string message = error != nullptr ? error : "cannot connect to speech-dispatcher";
        std::free(error);
        return std::unexpected(SpeechError::service(message));
    }
    std::free(error);
    return connection;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// speech-dispatcher names a voice's kind (MALE1, FEMALE2, CHILD_FEMALE...) in the variant field
// when the output module declares one; anything else says nothing of the gender.
std::optional<Gender> gender_of_variant(std::string_view variant) {
    const std::string kind = lower(variant);
    for (const std::string_view prefix : {"female", "child_female"})
        if (kind.starts_with(prefix)) return Gender::Female;
    for (const std::string_view prefix : {"male", "child_male"})
        if (kind.starts_with(prefix)) return Gender::Male;
    return std::nullopt;
}

}  // namespace

std::string bcp47_language(std::string_view language) {
    std::string out;
    std::size_t start = 0;
    bool first = true;
    while (start <= language.size()) {
        std::size_t end = language.find_first_of("-_", start);
        if (end == std::string_view::npos) end = language.size();
        std::string part = lower(language.substr(start, end - start));
        if (!first) {
            out += '-';
            if (part.size() == 2) {
                for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else if (part.size() == 4) {
                part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            }
        }
        out += part;
        first = false;
        start = end + 1;
    }
    return out;
}

std::vector<EngineVoice> engine_voices(std::span<const ServiceVoice> listed) {
    std::vector<EngineVoice> voices;
    std::unordered_set<std::string_view> seen;
    for (const ServiceVoice& voice : listed) {
        if (!seen.insert(voice.name).second) continue;
        voices.push_back(EngineVoice{std::string(voice.name), std::string(voice.name),
                                     gender_of_variant(voice.variant), bcp47_language(voice.language)});
    }
    return voices;
}

namespace {

// Listing runs on a connection of its own, so speaking is not held up while it lasts.
SpeechResult<std::vector<EngineVoice>> list_voices_once() {
    auto connection = connect("voices");
    if (!connection) return std::unexpected(connection.error());
    std::unique_ptr<SPDVoice*, VoicesFree> listed(spd_list_synthesis_voices(connection->get()));
    if (!listed) return std::unexpected(SpeechError::service("speech-dispatcher could not list its voices"));
    std::vector<ServiceVoice> entries;
    for (SPDVoice** voice = listed.get(); *voice != nullptr; ++voice) {
        if ((*voice)->name == nullptr) continue;
        const auto text = [](const char* field) { return std::string_view(field != nullptr ? field : ""); };
        entries.push_back(ServiceVoice{(*voice)->name, text((*voice)->language), text((*voice)->variant)});
    }
    return engine_voices(entries);
}

class SpeechdEngine final : public SpeechEngine {
public:
    SpeechdEngine(Connection connection, SpeechPath path) : connection_(std::move(connection)), path_(path) {
        if (path_ == SpeechPath::Synthesizer) voices_ = std::async(std::launch::async, list_voices_once).share();
    }

    SpeechFeatures features() const override {
        if (path_ == SpeechPath::ScreenReader) return SpeechFeatures{.stop = true};
        // The service has no query for the current voice.
        return SpeechFeatures{.is_speaking = true, .pitch = true, .rate = true, .stop = true,
                              .utterance_callbacks = true, .voice = true, .get_voice = false, .volume = true};
    }

    SpeechResult<std::vector<EngineVoice>> voices() override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        return voices_.get();
    }

    SpeechResult<void> set_voice(const EngineVoice& voice) override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        if (spd_set_synthesis_voice(connection_.get(), voice.id.c_str()) != 0)
            return std::unexpected(SpeechError::service("speech-dispatcher refused the voice " + voice.id));
        return {};
    }

    SpeechResult<void> speak(std::string_view text, bool interrupt) override {
        if (interrupt && spd_cancel(connection_.get()) != 0)
            return std::unexpected(SpeechError::service("speech-dispatcher could not cancel the speech"));
        // The service refuses an empty message; there is simply nothing to say.
        if (text.empty()) return {};
        if (spd_say(connection_.get(), SPD_TEXT, std::string(text).c_str()) < 0)
            return std::unexpected(SpeechError::service("speech-dispatcher did not take the text"));
        return {};
    }

private:
    Connection connection_;
    SpeechPath path_;
    std::shared_future<SpeechResult<std::vector<EngineVoice>>> voices_;
};

}  // namespace

SpeechResult<std::unique_ptr<SpeechEngine>> create_speechd_engine(SpeechPath path) {
    auto connection = connect("main");
    if (!connection) return std::unexpected(connection.error());
    return std::make_unique<SpeechdEngine>(std::move(*connection), path);
}

}  // namespace velmarox
