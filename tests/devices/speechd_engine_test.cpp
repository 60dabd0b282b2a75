/*
 * Tests the speech-dispatcher engine against a private speech service started for each test,
 * pointing the engine at it through SPEECHD_ADDRESS before each creation. Tests read the service's
 * log of spoken lines to check which voice said what, and whether an utterance reached its "end".
 * A parameterised suite puts a SpeechRelay between the engine and the service and makes it
 * misbehave in each listed way. It checks that every command returns within a time bound, and that
 * any failure is a Generic or Service error. Once the relay passes traffic again, every command
 * must work on the same engine, with no threads or descriptors left over.
 */
#include "devices/speechd_engine.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "commands/speech_commands.hpp"
#include "support/speech_relay.hpp"
#include "support/speech_service.hpp"

namespace velmarox {
namespace {

using testing::PrivateSpeechService;
using testing::RelayBehaviour;
using testing::SpeechRelay;

// Overwrites SPEECHD_ADDRESS for the whole process, so the address stays set for any later test
// until another call replaces it.
std::unique_ptr<SpeechEngine> engine_at(const std::string& address, SpeechPath path) {
    ::setenv("SPEECHD_ADDRESS", address.c_str(), 1);
    auto engine = create_speechd_engine(path);
    EXPECT_TRUE(engine.has_value()) << engine.error().debug();
    return std::move(*engine);
}

std::unique_ptr<SpeechEngine> engine_of(const PrivateSpeechService& service, SpeechPath path) {
    return engine_at(service.address(), path);
}

TEST(SpeechdEngine, SpeaksInTheVoiceOfTheSettingOrElseTheCurrentOne) {
    PrivateSpeechService service;
    auto engine = engine_of(service, SpeechPath::Synthesizer);
    // With no voice given, the service's current voice speaks, here test-en-female.
    ASSERT_TRUE(speak_with_voice(*engine, "first", std::nullopt));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "first"))
        << ::testing::PrintToString(service.spoken());
    // The text holds quotes, a semicolon and a dollar sign, and the service must receive it
    // exactly as written.
    ASSERT_TRUE(speak_with_voice(*engine, "it's $HOME; \"quoted\"", "test-en-male"));
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "it's $HOME; \"quoted\""));
    // An id no voice has leaves the voice switched to last.
    ASSERT_TRUE(speak_with_voice(*engine, "third", "no-such-voice"));
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "third"));
}

TEST(SpeechdEngine, SpeakingCutsOffTheUtteranceInProgress) {
    PrivateSpeechService service;
    auto engine = engine_of(service, SpeechPath::Synthesizer);
    ASSERT_TRUE(speak_with_voice(*engine, "one", std::nullopt));
    // Cut off while it is being said, not after a guessed delay that a busy machine overruns.
    ASSERT_TRUE(service.wait_for_speech("test-en-female", "one"));
    ASSERT_TRUE(speak_with_voice(*engine, "two", std::nullopt));
    // Each utterance writes its text, then "end" unless it was cut off.
    const auto finished_two = [](const std::vector<std::string>& lines) {
        const auto two =
            std::ranges::find_if(lines, [](const std::string& l) { return l.ends_with("|two"); });
        // Looks for "end" only after the line ending in "|two", so an "end" written for "one" is
        // not taken as two's.
        return std::find(two, lines.end(), "end") != lines.end();
    };
    // Polls up to 500 times at 10 ms, about 5 s in all, for "two" to finish.
    for (int i = 0; i < 500 && !finished_two(service.spoken()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto lines = service.spoken();
    ASSERT_TRUE(finished_two(lines)) << ::testing::PrintToString(lines);
    const auto two = std::ranges::find_if(lines, [](const std::string& l) { return l.ends_with("|two"); });
    // No "end" before two's line means "one" was cut off rather than finished before "two" began.
    EXPECT_EQ(std::count(lines.begin(), two, "end"), 0) << ::testing::PrintToString(lines);
}

TEST(SpeechdEngine, ListsEachVoiceOnceWithWhatTheServiceKnows) {
    PrivateSpeechService service;
    auto engine = engine_of(service, SpeechPath::Synthesizer);
    auto voices = engine->voices();
    ASSERT_TRUE(voices) << voices.error().debug();
    // Voices keep the service's order, with each name in both of the first two fields, and gender
    // and language as the service reports them.
    const std::vector<EngineVoice> expected{
        {"test-en-female", "test-en-female", Gender::Female, "en"},
        {"test-en-male", "test-en-male", Gender::Male, "en"},
        {"test-ja", "test-ja", Gender::Female, "ja"},
        {"com.apple.speech.synthesis.voice.Zarvox", "com.apple.speech.synthesis.voice.Zarvox", Gender::Male,
         "en"},
    };
    EXPECT_EQ(*voices, expected);
    EXPECT_TRUE(engine->features().voice);
}

TEST(SpeechdEngine, ScreenReaderPathKeepsTheDefaultVoiceAndOffersOnlyStop) {
    PrivateSpeechService service;
    auto engine = engine_of(service, SpeechPath::ScreenReader);
    // On the screen-reader path there is no voice list, and the only feature offered is stop.
    EXPECT_FALSE(engine->voices());
    const SpeechFeatures features = engine->features();
    EXPECT_EQ(features_json(features),
              R"({"is_speaking":false,"pitch":false,"rate":false,"stop":true,"utterance_callbacks":false,)"
              R"("voice":false,"get_voice":false,"volume":false})");
    // The voice asked for is ignored: the service's default test-en-female says the text.
    ASSERT_TRUE(speak_with_voice(*engine, "read", "test-en-male"));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "read"))
        << ::testing::PrintToString(service.spoken());
}

TEST(SpeechdEngine, ServiceVoiceListBecomesOneVoiceEach) {
    // Two names appear twice with different spellings of the language or a different third field,
    // and each must come out as a single voice.
    const std::vector<ServiceVoice> listed{
        {"Afrikaans", "af", "none"},
        {"Afrikaans", "af", "Annie"},
        {"English (America)", "en_us", "none"},
        {"English (America)", "en-us", "m3"},
        {"kid", "zh-hant-tw", "CHILD_MALE"},
        {"she", "pt-BR", "FEMALE2"},
    };
    // Of two entries with one name, the first is kept: Afrikaans keeps "none", which gives no
    // gender. Languages get hyphens, a title-case script and an upper-case region, so en_us
    // becomes en-US and zh-hant-tw becomes zh-Hant-TW. CHILD_MALE gives Male and FEMALE2 gives
    // Female.
    const std::vector<EngineVoice> expected{
        {"Afrikaans", "Afrikaans", std::nullopt, "af"},
        {"English (America)", "English (America)", std::nullopt, "en-US"},
        {"kid", "kid", Gender::Male, "zh-Hant-TW"},
        {"she", "she", Gender::Female, "pt-BR"},
    };
    EXPECT_EQ(engine_voices(listed), expected);
}

// What the process holds: a command must leave no thread or descriptor behind, whatever the
// service did to it.
int entries_in(const char* folder) {
    // While it reads, the iterator's own descriptor shows in /proc/self/fd. It does so in every
    // count alike, so comparisons between counts still hold.
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

using Clock = std::chrono::steady_clock;
// A command has 5 s in all; more than this means a wait without a bound.
constexpr auto answered_in_time = std::chrono::seconds(8);

// A label shown in failure messages, paired with a call that returns nothing or the error's debug
// text.
struct SpeechCommand {
    std::string name;
    std::function<std::expected<void, std::string>(SpeechEngine&)> run;
};

// Reduces any AppResult to its debug text, so every command's failure can be checked by its
// prefix.
std::expected<void, std::string> outcome(const AppResult<void>& result) {
    if (result) return {};
    return std::unexpected(result.error().debug());
}

const std::vector<SpeechCommand>& speech_commands() {
    // Built once, on the first call; both phases of the suite run these commands in this order.
    static const std::vector<SpeechCommand> commands{
        {"speak", [](SpeechEngine& e) { return outcome(speak_with_voice(e, "interrupting", std::nullopt)); }},
        {"speak in a voice",
         [](SpeechEngine& e) { return outcome(speak_with_voice(e, "in a voice", "test-en-male")); }},
        {"greet_in_english",
         [](SpeechEngine& e) -> std::expected<void, std::string> {
             // Runs after "speak in a voice" has switched to test-en-male, so in the pass-through
             // phase this text is awaited in that voice.
             if (auto spoken = e.speak("following", false); !spoken)
                 return std::unexpected(spoken.error().debug());
             return {};
         }},
        {"list_voices",
         [](SpeechEngine& e) -> std::expected<void, std::string> {
             if (auto voices = list_usable_voices(e); !voices) return std::unexpected(voices.error().debug());
             return {};
         }},
        {"diagnose",
         [](SpeechEngine& e) -> std::expected<void, std::string> {
             if (auto voices = e.voices(); !voices) return std::unexpected(voices.error().debug());
             return {};
         }},
    };
    return commands;
}

class MisbehavingService : public ::testing::TestWithParam<RelayBehaviour> {};

// Every command answers in time while the service misbehaves, each failure is the command's
// usual one, and every command works again once the service behaves, on the same engine.
TEST_P(MisbehavingService, EveryCommandAnswersInTimeAndSpeechComesBack) {
    PrivateSpeechService service;
    SpeechRelay relay(service.address());
    auto engine = engine_at(relay.address(), SpeechPath::Synthesizer);
    // The first listing goes through before any misbehaviour, so whatever the engine keeps open
    // from then on is in the baseline counts.
    ASSERT_TRUE(engine->voices());
    const int threads = entries_in("/proc/self/task");
    const int descriptors = entries_in("/proc/self/fd");

    relay.behave(GetParam());
    for (const auto& command : speech_commands()) {
        const auto started = Clock::now();
        const auto result = command.run(*engine);
        EXPECT_LT(Clock::now() - started, answered_in_time) << command.name;
        // Success is allowed while the service misbehaves; only the kind of a failure is checked.
        if (!result) {
            EXPECT_TRUE(result.error().starts_with("Generic(") || result.error().starts_with("Service("))
                << command.name << ": " << result.error();
        }
    }

    // Same engine and no new creation, so the engine itself must recover from whatever the relay
    // did.
    relay.behave(RelayBehaviour::Pass);
    for (const auto& command : speech_commands()) {
        const auto result = command.run(*engine);
        EXPECT_TRUE(result) << command.name << ": " << result.error();
    }
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "following"))
        << ::testing::PrintToString(service.spoken());

    // A listing still under way ends with its service's answer; the relay closes what clients closed.
    for (int i = 0;
         i < 300 && (entries_in("/proc/self/task") > threads || entries_in("/proc/self/fd") > descriptors);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(entries_in("/proc/self/task"), threads);
    EXPECT_LE(entries_in("/proc/self/fd"), descriptors);
}

// Start-up fails in time, with the service's error, unless the handshake came whole and alone.
TEST_P(MisbehavingService, StartUpFailsInTime) {
    PrivateSpeechService service;
    SpeechRelay relay(service.address());
    // The misbehaviour starts before creation, so the handshake itself meets it.
    relay.behave(GetParam());
    ::setenv("SPEECHD_ADDRESS", relay.address().c_str(), 1);
    const auto started = Clock::now();
    auto engine = create_speechd_engine(SpeechPath::Synthesizer);
    EXPECT_LT(Clock::now() - started, answered_in_time);
    ASSERT_FALSE(engine);
    // Creation must fail, and with a Service error, not a Generic one.
    EXPECT_TRUE(engine.error().debug().starts_with("Service(\"")) << engine.error().debug();
}

INSTANTIATE_TEST_SUITE_P(SpeechdEngine, MisbehavingService,
                         ::testing::Values(RelayBehaviour::Stall, RelayBehaviour::StallMidReply,
                                           RelayBehaviour::ExtraReply, RelayBehaviour::Garbage,
                                           RelayBehaviour::ByteAtATime, RelayBehaviour::Silent,
                                           RelayBehaviour::CloseMidReply, RelayBehaviour::Refuse),
                         [](const ::testing::TestParamInfo<RelayBehaviour>& behaviour) {
                             // Test names allow no spaces or punctuation, so every character that
                             // is not a letter or digit is dropped. The cast keeps isalnum defined
                             // for bytes above 127.
                             std::string name(relay_behaviour_name(behaviour.param));
                             std::erase_if(
                                 name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });

TEST(SpeechdEngine, NoServiceIsAnErrorOfCreation) {
    ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/velmarox/speechd.sock", 1);
    auto engine = create_speechd_engine(SpeechPath::Synthesizer);
    ASSERT_FALSE(engine);
    EXPECT_TRUE(engine.error().debug().starts_with("Service(\"")) << engine.error().debug();
}

}  // namespace
}  // namespace velmarox
