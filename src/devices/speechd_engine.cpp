#include "devices/speechd_engine.hpp"

#include <cctype>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "devices/speechd_connection.hpp"

namespace velmarox {
namespace {

using namespace std::chrono_literals;

// A reply to a request comes in milliseconds; starting the service itself takes about a second.
constexpr SpeechLimit answer_limit = 5s;
// Listing the voices takes seconds where a synthesizer offers thousands (3 s for espeak-ng's).
constexpr SpeechLimit listing_limit = 30s;

struct VoicesFree {
    void operator()(SPDVoice** voices) const { free_spd_voices(voices); }
};

struct ModulesFree {
    void operator()(char** modules) const { free_spd_modules(modules); }
};

// libspeechd takes C strings: whatever follows a NUL would silently go unsaid.
SpeechResult<void> whole_text(std::string_view text, std::string_view what) {
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(SpeechError::service("speech-dispatcher cannot take a " + std::string(what) +
                                                    " holding a NUL character"));
    return {};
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
    SpeechdOpener opener("voices");
    auto connection = opener.open(answer_limit);
    if (!connection) return std::unexpected(connection.error());
    auto listing = [](SPDConnection* listed_on) -> SpeechResult<std::vector<EngineVoice>> {
        std::unique_ptr<SPDVoice*, VoicesFree> listed(spd_list_synthesis_voices(listed_on));
        if (!listed)
            return std::unexpected(SpeechError::service("speech-dispatcher could not list its voices"));
        std::vector<ServiceVoice> entries;
        for (SPDVoice** voice = listed.get(); *voice != nullptr; ++voice) {
            if ((*voice)->name == nullptr) continue;
            const auto text = [](const char* field) {
                return std::string_view(field != nullptr ? field : "");
            };
            entries.push_back(
                ServiceVoice{(*voice)->name, text((*voice)->language), text((*voice)->variant)});
        }
        return engine_voices(entries);
    };
    return watched(**connection, listing_limit, listing).result;
}

using VoiceListing = std::shared_future<SpeechResult<std::vector<EngineVoice>>>;

// On a thread left to itself: a listing that is no longer wanted is not waited for.
VoiceListing start_listing() {
    std::promise<SpeechResult<std::vector<EngineVoice>>> promise;
    VoiceListing listing = promise.get_future().share();
    std::thread([promise = std::move(promise)]() mutable { promise.set_value(list_voices_once()); }).detach();
    return listing;
}

// Messages of this priority wait for the ones before them instead of being dropped while
// another client speaks; an interrupting speak cancels first.
constexpr SPDPriority message_priority = SPD_MESSAGE;

class SpeechdEngine final : public SpeechEngine {
  public:
    SpeechdEngine(SpeechdConnection connection, SpeechPath path)
        : connection_(std::move(connection)), path_(path) {
        if (path_ == SpeechPath::Synthesizer) listing_ = start_listing();
    }

    SpeechFeatures features() const override {
        if (path_ == SpeechPath::ScreenReader) return SpeechFeatures{.stop = true};
        // The service has no query for the current voice.
        return SpeechFeatures{.is_speaking = true,
                              .pitch = true,
                              .rate = true,
                              .stop = true,
                              .utterance_callbacks = true,
                              .voice = true,
                              .get_voice = false,
                              .volume = true};
    }

    // The service is asked each time whether it is there; its voices are listed once per
    // connection, since listing them takes seconds and they change only with the service. A
    // listing still under way after the limit fails this call and goes on for the next.
    SpeechResult<std::vector<EngineVoice>> voices() override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        auto present = with_connection([](SPDConnection* connection) -> SpeechResult<void> {
            // A short list; the single-value queries read past a missing answer of a gone service.
            std::unique_ptr<char*, ModulesFree> modules(spd_list_modules(connection));
            if (!modules) return std::unexpected(SpeechError::service("speech-dispatcher does not answer"));
            return {};
        });
        if (!present) return std::unexpected(present.error());
        if (!listing_) listing_ = start_listing();
        if (listing_->wait_for(answer_limit) != std::future_status::ready)
            return std::unexpected(SpeechError::service("speech-dispatcher is still listing its voices"));
        auto listed = listing_->get();
        if (!listed) listing_.reset();
        return listed;
    }

    SpeechResult<void> set_voice(const EngineVoice& voice) override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        if (auto whole = whole_text(voice.id, "voice name"); !whole) return whole;
        auto switched = with_connection([&voice](SPDConnection* connection) -> SpeechResult<void> {
            if (spd_set_synthesis_voice(connection, voice.id.c_str()) != 0)
                return std::unexpected(
                    SpeechError::service("speech-dispatcher refused the voice " + voice.id));
            return {};
        });
        if (switched) voice_ = voice.id;
        return switched;
    }

    void use_default_voice() override {
        if (!voice_) return;
        // The service has no way back to its default voice; a new connection starts with it.
        voice_.reset();
        connection_.reset();
    }

    SpeechResult<void> speak(std::string_view text, bool interrupt) override {
        if (auto whole = whole_text(text, "text"); !whole) return whole;
        return with_connection([text, interrupt](SPDConnection* connection) -> SpeechResult<void> {
            if (interrupt && spd_cancel(connection) != 0)
                return std::unexpected(SpeechError::service("speech-dispatcher could not cancel the speech"));
            // The service refuses an empty message; there is simply nothing to say.
            if (text.empty()) return {};
            if (spd_say(connection, message_priority, std::string(text).c_str()) < 0)
                return std::unexpected(SpeechError::service("speech-dispatcher did not take the text"));
            return {};
        });
    }

  private:
    // Runs `operation` on the connection, reconnecting once when it fails: the service may have
    // restarted since the last call, and a connection to the old one stays broken for good.
    template <class Operation>
    SpeechResult<void> with_connection(Operation operation) {
        if (connection_) {
            auto done = watched(*connection_, answer_limit, operation);
            if (done.result) return done.result;
            lost_connection();
            // A service that let the request go unanswered would let the retry wait as long.
            if (!done.answered) return done.result;
        }
        if (auto reconnected = reconnect(); !reconnected) return reconnected;
        auto done = watched(*connection_, answer_limit, operation);
        if (!done.result) lost_connection();
        return done.result;
    }

    SpeechResult<void> reconnect() {
        auto connection = opener_.open(answer_limit);
        if (!connection) return std::unexpected(connection.error());
        // A new connection speaks in the service's default voice; the current voice carries over.
        if (voice_) {
            auto switched =
                watched(**connection, answer_limit, [this](SPDConnection* fresh) -> SpeechResult<void> {
                    if (spd_set_synthesis_voice(fresh, voice_->c_str()) != 0)
                        return std::unexpected(
                            SpeechError::service("speech-dispatcher refused the voice " + *voice_));
                    return {};
                });
            if (!switched.result) return switched.result;
        }
        connection_ = std::move(*connection);
        return {};
    }

    // A restarted service may offer other voices.
    void lost_connection() {
        connection_.reset();
        listing_.reset();
    }

    SpeechdConnection connection_;
    SpeechPath path_;
    SpeechdOpener opener_{"main"};
    std::optional<std::string> voice_;  // nullopt: the service's default voice
    std::optional<VoiceListing> listing_;
};

}  // namespace

SpeechResult<std::unique_ptr<SpeechEngine>> create_speechd_engine(SpeechPath path) {
    auto connection = SpeechdOpener("main").open(answer_limit);
    if (!connection) return std::unexpected(connection.error());
    return std::make_unique<SpeechdEngine>(std::move(*connection), path);
}

}  // namespace velmarox
