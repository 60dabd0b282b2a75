/*
 * Drives the program's play, speak and return_error commands through run_invoke, which sends a
 * list of JSON commands to one run and gives back one answer per command, in order, along with
 * stderr, other stdout lines and the exit status. Each test makes a private home in a TempDir and,
 * where a library folder matters, writes a settings file under .config/net.velmarox.app. play and
 * speak wrap their fields in the req object that every request uses, so malformed requests are
 * written out by hand where a test needs them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "support/invoke_runner.hpp"
#include "support/speech_service.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Every play test reads this one archive; tests copy it into the home when a path relative to the
// library folder must resolve.
const std::string fixture = VELMAROX_FIXTURES_DIR "/sound/sound.velmarox.zip";
// The rejection play gets once the player has ended, as in the test without audio output.
const json closed_channel = {{"message", "sending on a closed channel"}, {"name", "Shell"}};

// Both fields go into req unchanged, so empty, relative or oddly cased values reach the program as
// written.
json play(const std::string& library_path, const std::string& sentence_id) {
    return {{"cmd", "play"},
            {"args", {{"req", {{"library_path", library_path}, {"sentence_id", sentence_id}}}}}};
}

// Builds a speak command whose req holds only the text.
json speak(const std::string& text) {
    return {{"cmd", "speak"}, {"args", {{"req", {{"text", text}}}}}};
}

TEST(Play, ReadsTheClipNamedAfterTheSentenceAndRepliesAtOnce) {
    TempDir home;
    auto options = home_only(home.str());
    // SDL's disk driver writes the mixed audio to the file set next, so the plays need no sound
    // device.
    options.env["SDL_AUDIODRIVER"] = "disk";
    options.env["SDL_DISKAUDIOFILE"] = (home / "out.raw").string();
    options.env["SDL_DISKAUDIODELAY"] = "5";
    std::filesystem::create_directories(home / "lib");
    std::filesystem::copy_file(fixture, home / "lib/sound.velmarox.zip");
    const auto config = home / ".config/net.velmarox.app/config.json";
    std::filesystem::create_directories(config.parent_path());
    // library_root_path points at home/lib, so the bare name in the second play resolves to the
    // copy made just above.
    write_file(config, json({{"library_root_path", (home / "lib").string()}, {"voice_id", nullptr}}).dump());
    const auto run = run_invoke(
        {
            play(fixture, "s001"),               // a WAV stored under ".mp3"
            play("sound.velmarox.zip", "s002"),  // relative to the library folder
            play(fixture, "clips/s003"),         // the folder part belongs to the name
            play(fixture, "S001"),               // names are compared exactly
            play(fixture, ""),                   // looks for ".mp3"
            play(home.str() + "/missing.velmarox.zip", "s001"),
        },
        options);
    // stderr is printed on failure to show why fewer answers came back.
    ASSERT_EQ(run.answers.size(), 6u) << run.stderr_text;
    // The first three plays find their clip and reply with an empty object.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.answers[i], json({{"reply", json::object()}})) << i;
    // Plays four and five name entries the archive lacks: S001 differs only in case, and the empty
    // id names an entry made of the extension alone.
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(run.answers[i]["reject"]["name"], "Generic");
        EXPECT_TRUE(
            run.answers[i]["reject"]["message"].get<std::string>().starts_with("Failed to get content: Zip("))
            << run.answers[i];
    }
    // The missing archive fails when it is opened; code 2 is the OS not-found error number.
    EXPECT_TRUE(run.answers[5]["reject"]["message"].get<std::string>().starts_with(
        "Failed to get content: Io(Os { code: 2"))
        << run.answers[5];
}

// The first request sends req as a one-element array, which is checked for its length; the second
// leaves out library_path.
TEST(Play, RequestNeedsBothTexts) {
    TempDir home;
    const auto run = run_invoke({{{"cmd", "play"}, {"args", {{"req", json::array({fixture})}}}},
                                 {{"cmd", "play"}, {"args", {{"req", {{"sentence_id", "s001"}}}}}}},
                                home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 2u);
    // A bad-arguments rejection is a plain string, not the name and message object that a failed
    // play gives.
    EXPECT_EQ(run.answers[0]["reject"],
              "invalid args `req` for command `play`: invalid length 1, expected struct PlayRequest with 2 "
              "elements");
    EXPECT_EQ(run.answers[1]["reject"],
              "invalid args `req` for command `play`: missing field `library_path`");
}

// The first play names a clip the player cannot decode; 2000 good plays follow so that, if that
// failure ended the player, some of their replies would turn into rejections.
TEST(Play, ClipNoDecoderTakesLeavesThePlayerForLaterPlays) {
    TempDir home;
    std::vector<json> commands{play(fixture, "bad")};
    // The player looks at the clip on its own thread, some time after the first reply: an
    // ended player would show in some of the later replies.
    for (int i = 0; i < 2000; ++i) commands.push_back(play(fixture, "s001"));
    const auto run = run_invoke(commands, home_only(home.str()));
    ASSERT_EQ(run.answers.size(), commands.size()) << run.stderr_text;
    EXPECT_TRUE(std::ranges::all_of(run.answers, [](const json& a) { return a == json({{"reply", json::object()}}); }))
        << run.stderr_text;
    // The decode failure shows only on stderr, since the reply for bad was sent before the player
    // looked at the clip.
    EXPECT_NE(run.stderr_text.find("player: cannot play the clip: "), std::string::npos) << run.stderr_text;
}

// Opening a FIFO blocks until a writer comes and /dev/zero never ends, so reading either as an
// archive could hang; both must be refused with the same error.
TEST(Play, ArchivePathThatIsNoPlainFileIsRefusedAtOnce) {
    TempDir home;
    const std::string fifo = (home / "fifo.velmarox.zip").string();
    // mkfifo returns 0 on success; mode 0600 keeps the FIFO to the test user.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const json refused = {{"reject",
                           {{"message", R"(Failed to get content: Io(Custom { kind: Other, error: "not a regular file" }))"},
                            {"name", "Generic"}}}};
    for (const std::string& path : {fifo, "/dev/zero"s}) {
        SCOPED_TRACE(path);
        // The run goes on its own thread so a hang shows as a missed 20 second wait instead of
        // stalling the whole test binary.
        auto run = std::async(std::launch::async, [&] { return run_invoke({play(path, "s001")}, home_only(home.str())); });
        if (run.wait_for(20s) != std::future_status::ready) {
            // Lets a play that waits for a writer go on, so the test ends.
            const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            ADD_FAILURE() << "play waited on the special file";
            ::close(writer);
        }
        // get still waits for the run to end and yields its answers whether or not it had to be
        // freed.
        const auto answers = run.get().answers;
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], refused);
    }
}

// library_root_path is relative and the run's working directory is the home, so rel resolves to
// home/rel.
TEST(Play, RelativeLibraryFolderPlaysAndRecordsTheLibrariesItsScanLists) {
    TempDir home;
    std::filesystem::create_directories(home / "rel");
    std::filesystem::copy_file(fixture, home / "rel/z.velmarox.zip");
    const auto config = home / ".config/net.velmarox.app/config.json";
    std::filesystem::create_directories(config.parent_path());
    write_file(config, json({{"library_root_path", "rel"}, {"voice_id", nullptr}}).dump());
    auto options = home_only(home.str());
    options.working_dir = home.str();

    // load_library_files scans the library folder; the path it lists is absolute although the
    // setting was relative.
    const auto scan = run_invoke({{{"cmd", "load_library_files"}, {"args", {{"req", json::object()}}}}}, options);
    ASSERT_EQ(scan.answers.size(), 1u) << scan.stderr_text;
    const json& libraries = scan.answers[0]["reply"]["library_with_metas"];
    ASSERT_EQ(libraries.size(), 1u) << scan.answers[0];
    const std::string listed = libraries[0]["path"];
    EXPECT_EQ(listed, (home / "rel/z.velmarox.zip").string());

    // A study log for the listed archive, with file_path given in its absolute form.
    const json finished = {{"file_path", listed}, {"sentence_id", "s001"}, {"hint_count", 0},
                           {"audio_count", 1},    {"duration_ms", 900},   {"created_at", 1}};
    const auto run = run_invoke(
        {
            play(listed, "s001"),
            play("z.velmarox.zip", "s002"),  // relative to the library folder
            {{"cmd", "insert_study_log"}, {"args", {{"req", finished}}}},
            {{"cmd", "fetch_rows_by_query"},
             {"args", {{"req", {{"sql", "select file_path from study_logs"}, {"params", json::array()}}}}}},
        },
        options);
    ASSERT_EQ(run.answers.size(), 4u) << run.stderr_text;
    // The absolute listed path and the bare name relative to the library folder both play.
    EXPECT_EQ(run.answers[0], json({{"reply", json::object()}}));
    EXPECT_EQ(run.answers[1], json({{"reply", json::object()}}));
    // insert_study_log replies null, unlike play's empty object.
    EXPECT_EQ(run.answers[2], json({{"reply", nullptr}}));
    // The stored file_path comes back as the name relative to the library folder, though it was
    // inserted absolute.
    EXPECT_EQ(run.answers[3]["reply"], json::array({{{"file_path", "z.velmarox.zip"}}}));
}

TEST(Play, WithoutAudioOutputPlayFailsWhileSpeakWorks) {
    TempDir home;
    PrivateSpeechService service;
    auto options = home_only(home.str());
    // No SDL driver has this name, so audio output cannot open and the player ends, leaving play
    // to send on a closed channel.
    options.env["SDL_AUDIODRIVER"] = "no-such-driver";
    options.env["SPEECHD_ADDRESS"] = service.address();
    const auto run = run_invoke(
        {{{"cmd", "list_voices"}, {"args", json::object()}}, play(fixture, "s001"), speak("still speaking")},
        options);
    ASSERT_EQ(run.answers.size(), 3u) << run.stderr_text;
    // play is rejected with the Shell error while the speak after it still reaches the service.
    EXPECT_EQ(run.answers[1], json({{"reject", closed_channel}}));
    EXPECT_EQ(run.answers[2], json({{"reply", nullptr}}));
    // test-en-female is the voice used when no voice_id is set.
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "still speaking"));
    // The cause of the ended player shows only on stderr.
    EXPECT_NE(run.stderr_text.find("player: no audio output: "), std::string::npos) << run.stderr_text;
}

TEST(Speak, UsesTheVoiceOfTheSettingsAndKeepsTheCurrentOneForAnUnknownId) {
    TempDir home;
    PrivateSpeechService service;
    const auto config = home / ".config/net.velmarox.app/config.json";
    std::filesystem::create_directories(config.parent_path());
    // voice_id selects test-en-male for the first run.
    write_file(config, R"({"library_root_path": "/lib", "voice_id": "test-en-male"})");
    auto options = home_only(home.str());
    options.env["SPEECHD_ADDRESS"] = service.address();
    const auto first = run_invoke({speak("in the male voice")}, options);
    ASSERT_EQ(first.answers.size(), 1u) << first.stderr_text;
    EXPECT_EQ(first.answers[0], json({{"reply", nullptr}}));
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "in the male voice"));

    // An id the service does not have: speech goes on in the default voice instead of failing.
    write_file(config, R"({"library_root_path": "/lib", "voice_id": "no-such-voice"})");
    // An empty text still replies null.
    const auto second = run_invoke({speak("")}, options);
    EXPECT_EQ(second.answers.at(0), json({{"reply", nullptr}}));
    const auto third = run_invoke(
        {speak("in the default voice"), {{"cmd", "speak"}, {"args", {{"req", "hello"}}}}}, options);
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "in the default voice"));
    EXPECT_EQ(third.answers.at(1)["reject"],
              "invalid args `req` for command `speak`: invalid type: string \"hello\", expected struct "
              "SpeakRequest");
}

// Without the archive under home/velmarox, return_error fails on reading the library; with it, it
// plays and still rejects with done.
TEST(ReturnError, PlaysTheFirstSentenceAndAlwaysFails) {
    TempDir home;
    const auto run_without =
        run_invoke({{{"cmd", "return_error"}, {"args", {{"req", json::object()}}}}}, home_only(home.str()));
    ASSERT_EQ(run_without.answers.size(), 1u) << run_without.stderr_text;
    EXPECT_EQ(run_without.answers[0]["reject"]["name"], "Generic");
    EXPECT_TRUE(run_without.answers[0]["reject"]["message"].get<std::string>().starts_with(
        "Failed to get library: Io("))
        << run_without.answers[0];

    std::filesystem::create_directories(home / "velmarox");
    // This file name in the default library folder home/velmarox is what return_error reads.
    std::filesystem::copy_file(fixture, home / "velmarox/velmarox-tovik-1-01.velmarox.zip");
    const auto run =
        run_invoke({{{"cmd", "return_error"}, {"args", {{"req", json::object()}}}}}, home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    EXPECT_EQ(run.answers[0], json({{"reject", {{"message", "done"}, {"name", "Generic"}}}}));
    // Besides the answers, the run writes just this one line to stdout.
    EXPECT_EQ(run.other_stdout_lines, std::vector<std::string>{"return error was called"});
}

}  // namespace
}  // namespace velmarox::testing
