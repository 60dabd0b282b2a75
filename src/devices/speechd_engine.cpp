#include "devices/speechd_engine.hpp"

#include <fcntl.h>
#include <libspeechd.h>

#include <cctype>
#include <cstdlib>
#include <future>
#include <optional>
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

struct ModulesFree {
    void operator()(char** modules) const { free_spd_modules(modules); }
};

// libspeechd can start the service itself, but only at its default address: for an address the
// environment names, the service's own start fails, and slowly (20 s here).
bool may_start_service() {
    return std::getenv("SPEECHD_ADDRESS") == nullptr;
}

SpeechResult<Connection> connect(const char* connection_name) {
    char* error = nullptr;
    Connection connection(spd_open2("velmarox", connection_name, nullptr, SPD_MODE_THREADED, nullptr,
                                    may_start_service() ? 1 : 0, &error));
    if (!connection) {
        std::string message = error != nullptr ? error : "cannot connect to speech-dispatcher";
        std::free(error);
        return std::unexpected(SpeechError::service(message));
    }
    std::free(error);
    // libspeechd opens its socket without close-on-exec: a browser started later would hold the
    // connection open after the program ends.
    ::fcntl(connection->socket, F_SETFD, FD_CLOEXEC);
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

// Messages of this priority wait for the ones before them instead of being dropped while
// another client speaks; an interrupting speak cancels first.
constexpr SPDPriority message_priority = SPD_MESSAGE;

class SpeechdEngine final : public SpeechEngine {
  public:
    SpeechdEngine(Connection connection, SpeechPath path) : connection_(std::move(connection)), path_(path) {
        if (path_ == SpeechPath::Synthesizer)
            listing_ = std::async(std::launch::async, list_voices_once).share();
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
    // connection, since listing them takes seconds and they change only with the service.
    SpeechResult<std::vector<EngineVoice>> voices() override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        auto present = with_connection([](SPDConnection* connection) -> SpeechResult<void> {
            // A short list; the single-value queries read past a missing answer of a gone service.
            std::unique_ptr<char*, ModulesFree> modules(spd_list_modules(connection));
            if (!modules) return std::unexpected(SpeechError::service("speech-dispatcher does not answer"));
            return {};
        });
        if (!present) return std::unexpected(present.error());
        if (!listing_) listing_ = std::async(std::launch::async, list_voices_once).share();
        auto listed = listing_->get();
        if (!listed) listing_.reset();
        return listed;
    }

    SpeechResult<void> set_voice(const EngineVoice& voice) override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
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
            if (auto done = operation(connection_.get())) return done;
            lost_connection();
        }
        if (auto reconnected = reconnect(); !reconnected) return reconnected;
        auto done = operation(connection_.get());
        if (!done) lost_connection();
        return done;
    }

    SpeechResult<void> reconnect() {
        auto connection = connect("main");
        if (!connection) return std::unexpected(connection.error());
        // A new connection speaks in the service's default voice; the current voice carries over.
        if (voice_ && spd_set_synthesis_voice(connection->get(), voice_->c_str()) != 0)
            return std::unexpected(SpeechError::service("speech-dispatcher refused the voice " + *voice_));
        connection_ = std::move(*connection);
        return {};
    }

    // A restarted service may offer other voices.
    void lost_connection() {
        connection_.reset();
        listing_.reset();
    }

    Connection connection_;
    SpeechPath path_;
    std::optional<std::string> voice_;  // nullopt: the service's default voice
    std::optional<std::shared_future<SpeechResult<std::vector<EngineVoice>>>> listing_;
};

}  // namespace

SpeechResult<std::unique_ptr<SpeechEngine>> create_speechd_engine(SpeechPath path) {
    auto connection = connect("main");
    if (!connection) return std::unexpected(connection.error());
    return std::make_unique<SpeechdEngine>(std::move(*connection), path);
}

}  // namespace velmarox
