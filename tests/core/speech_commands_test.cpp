/*
 * Checks the JSON text the speech commands write. Voices are written as id, name, gender and
 * language, with an unknown gender as null and quotes escaped. Feature flags are written in a
 * fixed key order, and unset flags are written as false.
 */
#include <gtest/gtest.h>

#include "commands/speech_commands.hpp"

namespace velmarox {
namespace {

TEST(VoiceInfos, AreWrittenInFieldOrderWithNullForAnUnknownGender) {
    const std::vector<EngineVoice> voices{{"v1", "Voice \"1\"", Gender::Male, "en-US"},
                                          {"v2", "Voice 2", std::nullopt, "ja"},
                                          {"v3", "Voice 3", Gender::Female, "de"}};
    JsonWriter out;
    out.begin_object();
    // serialize_voice_infos writes a "voices" member into an object the caller has opened, so
    // begin_object and end_object must bracket the call.
    serialize_voice_infos(out, "voices", collect_voice_infos(voices));
    out.end_object();
    EXPECT_EQ(out.text(),
              R"({"voices":[{"id":"v1","name":"Voice \"1\"","gender":"Male","language":"en-US"},)"
              R"({"id":"v2","name":"Voice 2","gender":null,"language":"ja"},)"
              R"({"id":"v3","name":"Voice 3","gender":"Female","language":"de"}]})");
}

TEST(SpeechFeatures, AreWrittenInTheirFixedOrder) {
    EXPECT_EQ(features_json(SpeechFeatures{.is_speaking = true, .stop = true, .volume = true}),
              R"({"is_speaking":true,"pitch":false,"rate":false,"stop":true,"utterance_callbacks":false,)"
              R"("voice":false,"get_voice":false,"volume":true})");
}

}  // namespace
}  // namespace velmarox
