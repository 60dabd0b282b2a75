/*
 * Checks the speech, diagnose and dictionary-lookup commands against a PrivateSpeechService and,
 * where replies must be held back, a SpeechRelay that stands between the program and a service.
 * One-shot runs use run_invoke; tests that change the service while the program lives use
 * InvokeSession, whose call sends one command and returns its answer, so the service can be
 * stopped, restarted or silenced between calls. Spoken text is checked on the service side with
 * wait_for_speech and the voice id it was said in. Browser tests point BROWSER at a script that
 * records what it was started with.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/invoke_runner.hpp"
#include "support/speech_relay.hpp"
#include "support/speech_service.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

using nlohmann::json;
using namespace std::string_literals;

json command(const std::string& name, const json& args) {
    return {{"cmd", name}, {"args", args}};
}

// Adds the service's address as SPEECHD_ADDRESS to the home-only options, so speech goes to this
// test's own service.
InvokeOptions with_service(const TempDir& home, const PrivateSpeechService& service) {
    auto options = home_only(home.str());
    options.env["SPEECHD_ADDRESS"] = service.address();
    return options;
}

// The fourth voice diagnose reports, which list_voices leaves out.
const std::string zarvox = "com.apple.speech.synthesis.voice.Zarvox";

TEST(SpeechCommands, ListVoicesHidesExcludedVoicesThatDiagnoseShows) {
    TempDir home;
    const auto run =
        run_invoke({command("list_voices", json::object()), command("diagnose", {{"req", json::object()}})},
                   home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 2u) << run.stderr_text;
    // list_voices gives the three test voices, each with id, name, gender and language.
    const json voices = run.answers[0]["reply"]["voices"];
    EXPECT_EQ(
        voices,
        json::parse(R"([{"id":"test-en-female","name":"test-en-female","gender":"Female","language":"en"},)"
                    R"({"id":"test-en-male","name":"test-en-male","gender":"Male","language":"en"},)"
                    R"({"id":"test-ja","name":"test-ja","gender":"Female","language":"ja"}])"));
    const json diagnosis = run.answers[1]["reply"];
    // diagnose lists all four, with the hidden voice last.
    ASSERT_EQ(diagnosis["tts_voices"].size(), 4u);
    EXPECT_EQ(diagnosis["tts_voices"][3]["id"], zarvox);
}

TEST(SpeechCommands, DiagnoseReportsFeaturesDatabaseAndVersion) {
    TempDir home;
    // diagnose takes req as an empty array as well as an empty object.
    const auto run = run_invoke({command("diagnose", {{"req", json::array()}})}, home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    const json& reply = run.answers[0]["reply"];
    // get_voice is reported false while every other listed speech feature is true.
    EXPECT_EQ(reply["tts_feature"],
              json::parse(R"({"get_voice":false,"is_speaking":true,"pitch":true,"rate":true,"stop":true,)"
                          R"("utterance_callbacks":true,"voice":true,"volume":true})"));
    // The database lives in the same config folder as the settings file.
    EXPECT_EQ(reply["database_path"], home.str() + "/.config/net.velmarox.app/database.db");
    EXPECT_EQ(reply["version"], "0.38.0");
    // An empty error list means the config folder and the voices were both found.
    EXPECT_EQ(reply["error_messages"], json::array());
}

TEST(SpeechCommands, DiagnoseWithoutConfigFolderNamesTheFailure) {
    InvokeOptions options;
    // With neither HOME nor XDG_CONFIG_HOME the config folder cannot be found; diagnose still
    // replies, leaves database_path null and lists the failure, while voices still come from the
    // service.
    options.env["HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    const auto run = run_invoke({command("diagnose", {{"req", json::object()}})}, options);
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    const json& reply = run.answers[0]["reply"];
    EXPECT_TRUE(reply["database_path"].is_null());
    EXPECT_EQ(reply["error_messages"], json::array({"failed to get app_config_dir: UnknownPath"}));
    EXPECT_EQ(reply["tts_voices"].size(), 4u);
}

TEST(SpeechCommands, GreetInEnglishSpeaksTheGreeting) {
    TempDir home;
    PrivateSpeechService service;
    const auto run =
        run_invoke({command("greet_in_english", {{"name", "Ann"}})}, with_service(home, service));
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    EXPECT_EQ(run.answers[0]["reply"], nullptr);
    // The greeting wraps the name in the text shown and is said in the default voice.
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "Hello, Ann! You've been greeted from C++!"));
}

TEST(SpeechCommands, SpeechComesBackWithItsService) {
    TempDir home;
    PrivateSpeechService service;
    InvokeSession app(with_service(home, service));
    const json diagnose = command("diagnose", {{"req", json::object()}});
    const json speak = command("speak", {{"req", {{"text", "back again"}}}});
    ASSERT_EQ(app.call(diagnose)["reply"]["tts_voices"].size(), 4u);

    // stop takes the service away while the program keeps running.
    service.stop();
    const json gone = app.call(diagnose)["reply"];
    // With the service gone, diagnose still replies, but with no voices and one error message.
    EXPECT_EQ(gone["tts_voices"], json::array());
    ASSERT_EQ(gone["error_messages"].size(), 1u) << gone;
    EXPECT_TRUE(gone["error_messages"][0].get<std::string>().starts_with("failed to get voices: Service(\""))
        << gone;
    // list_voices and speak are rejected instead of ending the program.
    EXPECT_EQ(app.call(command("list_voices", json::object()))["reject"]["name"], "Generic");
    const json silent = app.call(speak)["reject"];
    EXPECT_TRUE(silent["message"].get<std::string>().starts_with("Failed to speak: ")) << silent;

    // After start, speak works again in the same running program, so speech must reconnect by
    // itself.
    service.start();
    EXPECT_EQ(app.call(speak), json({{"reply", nullptr}}));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "back again"))
        << ::testing::PrintToString(service.spoken());
    const json back = app.call(diagnose)["reply"];
    EXPECT_EQ(back["tts_voices"].size(), 4u);
    EXPECT_EQ(back["error_messages"], json::array());
}

TEST(SpeechCommands, GreetingsInARowAreAllSpoken) {
    TempDir home;
    PrivateSpeechService service;
    const auto run = run_invoke(
        {command("greet_in_english", {{"name", "A"}}), command("greet_in_english", {{"name", "B"}}),
         command("greet_in_english", {{"name", "C"}})},
        with_service(home, service));
    ASSERT_EQ(run.answers.size(), 3u) << run.stderr_text;
    // Each of the three greetings must reach the service, not only the last one.
    for (const std::string name : {"A", "B", "C"})
        EXPECT_TRUE(
            service.wait_for_speech("test-en-female", "Hello, " + name + "! You've been greeted from C++!"))
            << name << ": " << ::testing::PrintToString(service.spoken());
}

TEST(SpeechCommands, ClearedVoiceSpeaksInTheDefaultVoiceAgain) {
    TempDir home;
    PrivateSpeechService service;
    // Saves settings with the given voice; passing nullptr clears voice_id.
    const auto settings = [](const json& voice) {
        return command("save_config",
                       {{"req", {{"config", {{"library_root_path", "/l"}, {"voice_id", voice}}}}}});
    };
    const auto speak = [](const std::string& text) { return command("speak", {{"req", {{"text", text}}}}); };
    InvokeSession app(with_service(home, service));
    ASSERT_EQ(app.call(settings("test-en-male")), json({{"reply", json::object()}}));
    ASSERT_EQ(app.call(speak("chosen")), json({{"reply", nullptr}}));
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "chosen"))
        << ::testing::PrintToString(service.spoken());
    // Clearing the voice in the same session makes the next speech use test-en-female again.
    ASSERT_EQ(app.call(settings(nullptr)), json({{"reply", json::object()}}));
    ASSERT_EQ(app.call(speak("cleared")), json({{"reply", nullptr}}));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "cleared"))
        << ::testing::PrintToString(service.spoken());
}

TEST(SpeechCommands, WithoutAudioOutputTheProgramStillRuns) {
    TempDir home;
    auto options = home_only(home.str());
    // Audio output cannot open, yet list_voices still replies, so a missing output does not end
    // the start.
    options.env["SDL_AUDIODRIVER"] = "no-such-driver";
    const auto run = run_invoke({command("list_voices", json::object())}, options);
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    EXPECT_TRUE(run.answers[0].contains("reply"));
}

TEST(SpeechCommands, NoAnsweringSpeechServiceEndsTheStart) {
    TempDir home;
    // The relay forwards to the shared service, but hold_replies keeps the service's answers back,
    // so the program's connection is taken and never answered.
    SpeechRelay silent(shared_speech_service().address());
    silent.hold_replies();
    const struct {
        std::string service;
        std::string address;
        std::string cause;
    } cases[] = {
        {"none", "unix_socket:" + home.str() + "/no-service.sock", ""},
        {"one that takes the connection and never answers", silent.address(),
         "speech-dispatcher did not answer in time"},
    };
    for (const auto& c : cases) {
        auto options = home_only(home.str());
        options.env["SPEECHD_ADDRESS"] = c.address;
        const auto run = run_invoke({command("greet", {{"name", "x"}})}, options);
        // The run ends with a failure exit before answering any command.
        EXPECT_NE(run.exit_status, 0) << c.service;
        EXPECT_TRUE(run.answers.empty()) << c.service;
        EXPECT_NE(run.stderr_text.find("failed to initialize tts: Service(\"" + c.cause), std::string::npos)
            << c.service << ": " << run.stderr_text;
    }
}

// A service stuck on its output holds a speech command for a few seconds at most, and nothing
// else; speech comes back on a new connection once the service answers again.
TEST(SpeechCommands, AServiceThatStopsAnsweringFailsOnlyTheSpeechCommand) {
    TempDir home;
    PrivateSpeechService service;
    SpeechRelay relay(service.address());
    auto options = home_only(home.str());
    options.env["SPEECHD_ADDRESS"] = relay.address();
    const auto speak = [](const std::string& text) { return command("speak", {{"req", {{"text", text}}}}); };
    InvokeSession app(options);
    // A first speech through the relay shows the path works before replies are held.
    ASSERT_EQ(app.call(speak("before")), json({{"reply", nullptr}}));

    // From here the relay holds replies, so the next speak waits for an answer that does not come.
    relay.hold_replies();
    // The timeout comes back nested inside the Generic speak error.
    EXPECT_EQ(app.call(speak("unanswered"))["reject"],
              json({{"message",
                     "Failed to speak: Generic(\"TTS speak error: Service(\\\"speech-dispatcher did "
                     "not answer in time\\\")\")"},
                    {"name", "Generic"}}));
    // A command that needs no speech still replies while speech is stuck.
    EXPECT_TRUE(app.call(command("load_config", json::object())).contains("reply"));

    // pass_replies lets answers through again.
    relay.pass_replies();
    EXPECT_EQ(app.call(speak("after")), json({{"reply", nullptr}}));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "after"))
        << ::testing::PrintToString(service.spoken());
}

// The service reads C strings: a text cut at its NUL would be said in part and reported spoken.
TEST(SpeechCommands, TextsHoldingANulAreRefusedWhole) {
    TempDir home;
    PrivateSpeechService service;
    // speak nests this Service error inside its speak error, while greet_in_english reports it
    // directly.
    const std::string refused =
        R"(Service(\"speech-dispatcher cannot take a text holding a NUL character\"))";
    const struct {
        json command;
        std::string message;
    } cases[] = {
        {command("speak", {{"req", {{"text", "visible\0hidden"s}}}}),
         "Failed to speak: Generic(\"TTS speak error: " + refused + "\")"},
        {command("greet_in_english", {{"name", "visible\0hidden"s}}),
         "Failed to speak: Service(\"speech-dispatcher cannot take a text holding a NUL character\")"},
    };
    InvokeSession app(with_service(home, service));
    for (const auto& c : cases)
        EXPECT_EQ(app.call(c.command), json({{"reject", {{"message", c.message}, {"name", "Generic"}}}}))
            << c.command;
    // A later speak still works, so the refusals left speech usable.
    ASSERT_EQ(app.call(command("speak", {{"req", {{"text", "after"}}}})), json({{"reply", nullptr}}));
    ASSERT_TRUE(service.wait_for_speech("test-en-female", "after"));
    // No spoken line holds visible, so no part of a refused text reached the service.
    for (const auto& line : service.spoken()) EXPECT_EQ(line.find("visible"), std::string::npos) << line;
}

TEST(DictionaryLookup, StartsTheBrowserWithTheSearchAddress) {
    TempDir home;
    const auto script = home / "browser.sh";
    const auto record = home / "arguments.txt";
    // The script writes its argument count, then each argument on its own line, to arguments.txt.
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + record.string() + "\n");
    ::chmod(script.c_str(), 0755);
    auto options = home_only(home.str());
    options.env["BROWSER"] = script.string();
    const auto run =
        run_invoke({command("search_in_dictionary", {{"req", {{"text", "look up?"}}}})}, options);
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    EXPECT_EQ(run.answers[0]["reply"], nullptr);
    // The browser may start after the reply, so the test polls up to 200 times at 10 ms, about two
    // seconds, for the record.
    for (int i = 0; i < 200 && read_file(record).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string recorded = read_file(record);
    // Exactly one argument was given, an https address.
    EXPECT_TRUE(recorded.starts_with("1\nhttps://")) << recorded;
    // The text is percent-encoded in the query: the space as %20 and the question mark as %3F.
    EXPECT_TRUE(recorded.ends_with("/search?q=look%20up%3F\n")) << recorded;
}

// The browser outlives the program; a descriptor it inherits (the speech service's connection,
// the database) would stay open with it.
TEST(DictionaryLookup, BrowserStartsWithOnlyTheStandardStreams) {
    TempDir home;
    const auto script = home / "browser.py";
    const auto record = home / "descriptors.txt";
    // The script writes its open descriptors to a .part file and renames it into place, so the
    // test never reads a half-written record.
    write_file(script,
               "#!/usr/bin/python3\n"
               "import os\n"
               "def is_open(fd):\n"
               "    try:\n"
               "        os.fstat(fd)\n"
               "        return True\n"
               "    except OSError:\n"
               "        return False\n"
               "# The listing's own descriptor is closed again once it is done.\n"
               "listed = sorted(int(name) for name in os.listdir('/proc/self/fd'))\n"
               "inherited = ' '.join(str(fd) for fd in listed if is_open(fd))\n"
               "open('" +
                   record.string() +
                   ".part', 'w').write(inherited)\n"
                   "os.rename('" +
                   record.string() + ".part', '" + record.string() + "')\n");
    ::chmod(script.c_str(), 0755);
    auto options = home_only(home.str());
    options.env["BROWSER"] = script.string();
    // Opened stores and the speech connection exist by the time a word is looked up.
    const auto run = run_invoke({command("fetch_study_logs", {{"req", {{"days", 5}}}}),
                                 command("search_in_dictionary", {{"req", {{"text", "word"}}}})},
                                options);
    ASSERT_EQ(run.answers.size(), 2u) << run.stderr_text;
    EXPECT_EQ(run.answers[1]["reply"], nullptr) << run.answers[1];
    // Polls up to 500 times at 10 ms, about five seconds, for the renamed record file.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Only stdin, stdout and stderr, descriptors 0, 1 and 2, reached the browser.
    EXPECT_EQ(read_file(record), "0 1 2");
}

TEST(DictionaryLookup, MissingBrowserIsACommandError) {
    TempDir home;
    auto options = home_only(home.str());
    options.env["BROWSER"] = home.str() + "/no-such-browser";
    // The first lookup uses the one-element array form of the request; the second sends an empty
    // array to check the length.
    const auto run = run_invoke({command("search_in_dictionary", {{"req", json::array({"word"})}}),
                                 command("search_in_dictionary", {{"req", json::array()}})},
                                options);
    ASSERT_EQ(run.answers.size(), 2u) << run.stderr_text;
    const json error = run.answers[0]["reject"];
    EXPECT_EQ(error["name"], "Generic");
    // rfind from position 0 checks that the message starts with the OS not-found error.
    EXPECT_EQ(error["message"].get<std::string>().rfind(
                  "failed to open the link in the default browser: Os { code: 2", 0),
              0u)
        << error;
    // Argument errors are plain string rejections, unlike the Generic object for a missing
    // browser.
    EXPECT_EQ(run.answers[1]["reject"],
              "invalid args `req` for command `search_in_dictionary`: invalid length 0, expected struct "
              "SearchInDictionaryRequest with 1 element");
}

}  // namespace
}  // namespace velmarox::testing
