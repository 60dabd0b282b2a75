#include "devices/speechd_engine.hpp"

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "devices/ssip_client.hpp"

namespace velmarox {
namespace {

// The service reads C strings: whatever follows a NUL would silently go unsaid.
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

// Listing what a connection to the service offers, on a connection of its own.
SpeechResult<std::vector<EngineVoice>> list_voices_once(const SpeechAddress& address,
                                                        const SpeechDeadline& deadline) {
    auto connection = SsipConnection::open(address, "voices", deadline);
    if (!connection) return std::unexpected(connection.error());
    auto listed = connection->request("LIST SYNTHESIS_VOICES", deadline);
    if (!listed) return std::unexpected(listed.error());
    std::vector<ServiceVoice> entries;
    // Every line but the closing one: name, language and variant, separated by tabs.
    for (std::size_t i = 0; i + 1 < listed->lines.size(); ++i) {
        const std::string_view line = listed->lines[i];
        const std::size_t first = line.find('\t');
        if (first == std::string_view::npos || first == 0) continue;
        const std::size_t second = line.find('\t', first + 1);
        const std::string_view rest = line.substr(first + 1);
        entries.push_back(
            ServiceVoice{line.substr(0, first),
                         rest.substr(0, second == std::string_view::npos ? rest.size() : second - first - 1),
                         second == std::string_view::npos ? "" : line.substr(second + 1)});
    }
    return engine_voices(entries);
}

using VoiceList = SpeechResult<std::vector<EngineVoice>>;

// The voice listing under way, at most one at a time: the service takes seconds to list
// thousands of voices, longer than a command may wait, so the listing goes on beside the
// commands, on a thread and connection of its own, and a later command takes its outcome.
class VoiceListing {
  public:
    // Starts a listing unless one is under way or its outcome waits to be taken (false then);
    // fails when no thread can be had.
    SpeechResult<bool> start(const SpeechAddress& address) {
        if (thread_.joinable()) {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->done || shared_->outcome) return false;
        }
        if (thread_.joinable()) thread_.join();  // done: it is returning
        auto shared = std::make_shared<Shared>();
        try {
            thread_ = std::jthread([shared, address](const std::stop_token& stop) {
                VoiceList outcome = std::unexpected(SpeechError::service("out of memory"));
                try {
                    outcome = list_voices_once(address, {SpeechClock::now() + listing_limit, stop});
                } catch (const std::bad_alloc&) {
                }
                std::lock_guard lock(shared->mutex);
                shared->outcome = std::move(outcome);
                shared->done = true;
                shared->finished.notify_all();
            });
        } catch (const std::system_error& error) {
            return std::unexpected(
                SpeechError::service(std::string("cannot list the voices: ") + error.what()));
        }
        shared_ = std::move(shared);
        return true;
    }

    // The outcome of the listing started last, once it has come (waiting until `until` at
    // most); nullopt while it goes on, or when none was started since the last was taken.
    std::optional<VoiceList> take(SpeechClock::time_point until) {
        if (!shared_) return std::nullopt;
        std::unique_lock lock(shared_->mutex);
        shared_->finished.wait_until(lock, until, [this] { return shared_->done; });
        return std::exchange(shared_->outcome, std::nullopt);
    }

  private:
    // A listing longer than this is given up; the next command that needs the voices starts
    // another.
    static constexpr auto listing_limit = std::chrono::seconds(30);

    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::optional<VoiceList> outcome;
    };
    std::shared_ptr<Shared> shared_;
    std::jthread thread_;  // last: stopped and joined first, before what it uses goes
};

// Each command has 5 s for the service, split so that no command can take longer whatever the
// service does: a command waits for the voice list at most `voices_wait`, and for connecting and
// speaking at most `speak_wait`. Switching the voice waits for nothing of its own: the switch
// goes to the service with the next text.
constexpr auto voices_wait = std::chrono::seconds(2);
constexpr auto speak_wait = std::chrono::seconds(3);
// Start-up is no command; connecting may include starting the service (about 1 s).
constexpr auto start_wait = std::chrono::seconds(5);

SpeechDeadline deadline_in(SpeechClock::duration wait) {
    return {SpeechClock::now() + wait};
}

// The service reads one line per command: a voice name must not end it early.
SpeechResult<void> one_line(std::string_view text, std::string_view what) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return std::unexpected(SpeechError::service("speech-dispatcher cannot take a " + std::string(what) +
                                                    " holding a line break"));
    return {};
}

class SpeechdEngine final : public SpeechEngine {
  public:
    SpeechdEngine(SpeechAddress address, SsipConnection connection, SpeechPath path)
        : address_(std::move(address)), connection_(std::move(connection)), path_(path) {
        // A listing that cannot start now is started by the first command that needs it.
        if (path_ == SpeechPath::Synthesizer) (void)listing_.start(address_);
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

    // The voices are listed once per connection, since listing them takes seconds and they
    // change only with the service; whether the service is still there is checked each time.
    SpeechResult<std::vector<EngineVoice>> voices() override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        const SpeechDeadline deadline = deadline_in(voices_wait);
        if (auto connected = ensure_connection(deadline); !connected)
            return std::unexpected(connected.error());
        if (voices_) return *voices_;
        auto started = listing_.start(address_);
        if (!started) return std::unexpected(started.error());
        auto listed = listing_.take(deadline.at);
        // A listing that failed before this call may have met a service that has recovered since.
        if (listed && !*listed && !*started) {
            started = listing_.start(address_);
            if (!started) return std::unexpected(started.error());
            listed = listing_.take(deadline.at);
        }
        if (!listed)
            return std::unexpected(SpeechError::service("speech-dispatcher is still listing its voices"));
        if (*listed) voices_ = **listed;
        return std::move(*listed);
    }

    SpeechResult<void> set_voice(const EngineVoice& voice) override {
        if (path_ == SpeechPath::ScreenReader) return std::unexpected(SpeechError::unsupported_feature());
        if (auto whole = whole_text(voice.id, "voice name"); !whole) return whole;
        if (auto line = one_line(voice.id, "voice name"); !line) return line;
        if (voice_ != voice.id) {
            voice_ = voice.id;
            voice_sent_ = false;
        }
        return {};
    }

    void use_default_voice() override {
        if (!voice_) return;
        // The service has no way back to its default voice; a new connection starts with it.
        voice_.reset();
        connection_.reset();
    }

    SpeechResult<void> speak(std::string_view text, bool interrupt) override {
        if (auto whole = whole_text(text, "text"); !whole) return whole;
        const SpeechDeadline deadline = deadline_in(speak_wait);
        auto spoken = [&]() -> SpeechResult<void> {
            if (auto connected = ensure_connection(deadline); !connected) return connected;
            if (auto voice = send_voice(deadline); !voice) return voice;
            if (interrupt) {
                if (auto cancelled = connection_->request("CANCEL self", deadline); !cancelled)
                    return std::unexpected(cancelled.error());
            }
            // The service refuses an empty message; there is simply nothing to say.
            if (text.empty()) return {};
            return connection_->say(text, deadline);
        }();
        if (!spoken && connection_ && !connection_->usable()) lost_connection();
        return spoken;
    }

  private:
    // A connection that is closed, out of step or spent is made anew; a restarted service may
    // offer other voices, so they are listed again.
    SpeechResult<void> ensure_connection(const SpeechDeadline& deadline) {
        if (connection_ && !connection_->usable()) lost_connection();
        if (connection_) return {};
        auto connection = SsipConnection::open(address_, "main", deadline);
        if (!connection) return std::unexpected(connection.error());
        connection_ = std::move(*connection);
        // A new connection speaks in the service's default voice; the current voice carries over.
        voice_sent_ = !voice_;
        if (path_ == SpeechPath::Synthesizer && !voices_) (void)listing_.start(address_);
        return {};
    }

    SpeechResult<void> send_voice(const SpeechDeadline& deadline) {
        if (voice_sent_ || !voice_) return {};
        auto switched = connection_->request("SET self SYNTHESIS_VOICE " + *voice_, deadline);
        if (!switched) return std::unexpected(switched.error());
        voice_sent_ = true;
        return {};
    }

    void lost_connection() {
        connection_.reset();
        voices_.reset();
    }

    SpeechAddress address_;
    std::optional<SsipConnection> connection_;
    SpeechPath path_;
    std::optional<std::string> voice_;  // nullopt: the service's default voice
    bool voice_sent_ = true;            // whether the connection speaks in voice_ already
    std::optional<std::vector<EngineVoice>> voices_;
    VoiceListing listing_;  // last: its thread is stopped before the rest goes
};

}  // namespace

SpeechResult<std::unique_ptr<SpeechEngine>> create_speechd_engine(SpeechPath path) {
    auto address = speech_address_from_environment();
    if (!address) return std::unexpected(address.error());
    auto connection = SsipConnection::open(*address, "main", deadline_in(start_wait));
    if (!connection) return std::unexpected(connection.error());
    return std::make_unique<SpeechdEngine>(std::move(*address), std::move(*connection), path);
}

}  // namespace velmarox
