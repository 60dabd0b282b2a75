#include "devices/speechd_engine.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <thread>

#include "commands/speech_commands.hpp"
#include "support/speech_relay.hpp"
#include "support/speech_service.hpp"

namespace velmarox {
namespace {

using testing::PrivateSpeechService;
using testing::SpeechRelay;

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
    ASSERT_TRUE(speak_with_voice(*engine, "first", std::nullopt));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "first"))
        << ::testing::PrintToString(service.spoken());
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
        return std::find(two, lines.end(), "end") != lines.end();
    };
    for (int i = 0; i < 500 && !finished_two(service.spoken()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto lines = service.spoken();
    ASSERT_TRUE(finished_two(lines)) << ::testing::PrintToString(lines);
    const auto two = std::ranges::find_if(lines, [](const std::string& l) { return l.ends_with("|two"); });
    EXPECT_EQ(std::count(lines.begin(), two, "end"), 0) << ::testing::PrintToString(lines);
}

TEST(SpeechdEngine, ListsEachVoiceOnceWithWhatTheServiceKnows) {
    PrivateSpeechService service;
    auto engine = engine_of(service, SpeechPath::Synthesizer);
    auto voices = engine->voices();
    ASSERT_TRUE(voices) << voices.error().debug();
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
    EXPECT_FALSE(engine->voices());
    const SpeechFeatures features = engine->features();
    EXPECT_EQ(features_json(features),
              R"({"is_speaking":false,"pitch":false,"rate":false,"stop":true,"utterance_callbacks":false,)"
              R"("voice":false,"get_voice":false,"volume":false})");
    ASSERT_TRUE(speak_with_voice(*engine, "read", "test-en-male"));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "read"))
        << ::testing::PrintToString(service.spoken());
}

TEST(SpeechdEngine, ServiceVoiceListBecomesOneVoiceEach) {
    const std::vector<ServiceVoice> listed{
        {"Afrikaans", "af", "none"},
        {"Afrikaans", "af", "Annie"},
        {"English (America)", "en_us", "none"},
        {"English (America)", "en-us", "m3"},
        {"kid", "zh-hant-tw", "CHILD_MALE"},
        {"she", "pt-BR", "FEMALE2"},
    };
    const std::vector<EngineVoice> expected{
        {"Afrikaans", "Afrikaans", std::nullopt, "af"},
        {"English (America)", "English (America)", std::nullopt, "en-US"},
        {"kid", "kid", Gender::Male, "zh-Hant-TW"},
        {"she", "she", Gender::Female, "pt-BR"},
    };
    EXPECT_EQ(engine_voices(listed), expected);
}

// The connection attempt made while the service was silent is the one that gets through: it is
// neither repeated while it still waits, which would leave one stuck thread per call, nor given
// up on for good.
TEST(SpeechdEngine, SpeaksAgainOnceASilentServiceAnswersTheConnectionItLeftWaiting) {
    PrivateSpeechService service;
    SpeechRelay relay(service.address());
    auto engine = engine_at(relay.address(), SpeechPath::Synthesizer);
    relay.hold_replies();
    // The request on the open connection, the new connection, then that same connection again.
    for (const std::string text : {"one", "two", "three"}) {
        auto spoken = engine->speak(text, true);
        ASSERT_FALSE(spoken) << text;
        EXPECT_EQ(spoken.error().debug(), R"(Service("speech-dispatcher did not answer within 5 s"))")
            << text;
    }
    // The engine's connection, the voice listing's, and the one attempt since.
    EXPECT_EQ(relay.connections(), 3);
    relay.pass_replies();
    // The waiting connection completes as soon as its replies pass; until then a call fails at once.
    SpeechResult<void> spoken = std::unexpected(SpeechError::unsupported_feature());
    for (int i = 0; i < 200 && !spoken; ++i) {
        spoken = engine->speak("back", true);
        if (!spoken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(spoken) << spoken.error().debug();
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "back"))
        << ::testing::PrintToString(service.spoken());
}

TEST(SpeechdEngine, NoServiceIsAnErrorOfCreation) {
    ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/velmarox/speechd.sock", 1);
    auto engine = create_speechd_engine(SpeechPath::Synthesizer);
    ASSERT_FALSE(engine);
    EXPECT_TRUE(engine.error().debug().starts_with("Service(\"")) << engine.error().debug();
}

}  // namespace
}  // namespace velmarox
