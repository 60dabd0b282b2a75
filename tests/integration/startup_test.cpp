/*
 * Drives the program through run_invoke against a scratch home folder and checks start-up: where
 * the configuration folder is resolved and created, what gets logged to standard error, how
 * unusable settings fall back to defaults, and how the dispatcher answers good and bad calls. Each
 * test builds its own TempDir and environment through home_only, so no two runs share state.
 * Commands go in as JSON objects with cmd and args, and answers come back in the same order, each
 * holding either reply or reject.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

TEST(Startup, FirstRunCreatesTheConfigFolderAndNamesTheDatabase) {
    TempDir home;
    const std::string folder = home.str() + "/.config/net.velmarox.app";
    // On the first run the folder does not exist yet, so the creation message is expected along
    // with exit status 0.
    const auto first = run_invoke({}, home_only(home.str()));
    EXPECT_EQ(first.exit_status, 0);
    EXPECT_NE(first.stderr_text.find("created missing directory: \"" + folder + "\"\n"), std::string::npos)
        << first.stderr_text;
    EXPECT_NE(first.stderr_text.find("database_url: sqlite://" + folder + "/database.db\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A second run against the same home must not log creation again, but it still reports the
    // same database URL.
    const auto second = run_invoke({}, home_only(home.str()));
    EXPECT_EQ(second.stderr_text.find("created missing directory"), std::string::npos);
    EXPECT_NE(second.stderr_text.find("database_url: sqlite://" + folder + "/database.db\n"), std::string::npos);
}

// A link that leads nowhere has no readable metadata: the folder counts as missing, and creating
// it fails because the name is taken.
TEST(Startup, ConfigFolderBehindABrokenLinkCannotBeCreated) {
    TempDir home;
    std::filesystem::create_directories(home / ".config");
    // The link points at a path that was never created.
    std::filesystem::create_symlink(home / "nowhere", home / ".config/net.velmarox.app");
    const auto run = run_invoke({}, home_only(home.str()));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.stderr_text.find("failed to create app_config_dir: Os { code: 17, kind: AlreadyExists"),
              std::string::npos)
        << run.stderr_text;
    // No database_url line is logged, because start-up stops before it names the database.
    EXPECT_EQ(run.stderr_text.find("database_url: "), std::string::npos);
}

TEST(Startup, XdgConfigHomeWinsWhenAbsolute) {
    TempDir home;
    TempDir xdg;
    auto options = home_only(home.str());
    // An absolute XDG_CONFIG_HOME replaces $HOME/.config as the parent of the app folder.
    options.env["XDG_CONFIG_HOME"] = xdg.str();
    const auto run = run_invoke({}, options);
    EXPECT_TRUE(std::filesystem::is_directory(xdg / "net.velmarox.app"));
    // A relative XDG_CONFIG_HOME is passed over, so this run falls back to the home folder; only
    // the folder it leaves behind is checked.
    options.env["XDG_CONFIG_HOME"] = "relative/dir";
    run_invoke({}, options);
    EXPECT_TRUE(std::filesystem::is_directory(home / ".config/net.velmarox.app"));
}

TEST(Startup, UnresolvableConfigFolderRunsOnDefaults) {
    InvokeOptions options;
    // With both variables given as nullopt, no configuration folder can be found, and the program
    // is expected to keep going on defaults and still answer greet.
    options.env["HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    const auto run = run_invoke({{{"cmd", "greet"}, {"args", {{"name", "x"}}}}}, options);
    EXPECT_NE(run.stderr_text.find("failed to find app_config_dir: set default config\n"), std::string::npos);
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_TRUE(run.answers[0].contains("reply"));
}

// Neither may hold up the start: a FIFO waits for a writer, /dev/zero never ends.
TEST(Startup, SettingsFileThatIsNoRegularFileGivesTheDefaults) {
    // Each case turns config.json into something that is not a regular file; SCOPED_TRACE tags any
    // failure with the case name.
    const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> cases{
        {"FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero",
         [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TempDir home;
        const auto folder = home / ".config/net.velmarox.app";
        std::filesystem::create_directories(folder);
        make(folder / "config.json");
        const auto run = run_invoke({{{"cmd", "load_config"}, {"args", {{"req", nlohmann::json::object()}}}}},
                                    home_only(home.str()));
        ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
        // The defaults put the library folder at $HOME/velmarox and leave voice_id null.
        EXPECT_EQ(run.answers[0]["reply"]["config"],
                  nlohmann::json({{"library_root_path", home.str() + "/velmarox"}, {"voice_id", nullptr}}));
        EXPECT_NE(
            run.stderr_text.find("failed to open the config file from \"" + folder.string() +
                                 "/config.json\" because Io(Custom { kind: Other, error: \"not a regular "
                                 "file\" }). using default"),
            std::string::npos)
            << run.stderr_text;
    }
}

TEST(Dispatch, AnswersEveryLineThroughTheRunner) {
    TempDir home;
    // All three calls go through one run, so answers[i] belongs to the i-th command.
    const auto run = run_invoke(
        {
            {{"cmd", "no_such_command"}, {"args", nlohmann::json::object()}},
            {{"cmd", "greet"}, {"args", {{"name", 12}}}},
            {{"cmd", "greet"}, {"args", {{"name", "日本"}}}},
        },
        home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 3u);
    EXPECT_EQ(run.answers[0]["reject"], "Command no_such_command not found");
    // An integer name is refused with a type message, and greet itself never runs.
    EXPECT_EQ(run.answers[1]["reject"],
              "invalid args `name` for command `greet`: invalid type: integer `12`, expected a string");
    // The non-ASCII name comes back unchanged inside the greeting.
    EXPECT_EQ(run.answers[2]["reply"], "Hello, 日本! You've been greeted from C++!");
}

// The protocol's own examples, through the whole start-up and dispatcher.
TEST(Dispatch, RejectsBeforeTheBodyRuns) {
    TempDir home;
    // Builds one command object, moving args into it.
    const auto call = [](const char* name, nlohmann::json args) {
        return nlohmann::json{{"cmd", name}, {"args", std::move(args)}};
    };
    const std::string play_args = "invalid args `req` for command `play`: ";
    const std::string diagnose_args = "invalid args `req` for command `diagnose`: ";
    // Command names are matched case-sensitively, so "Play" is unknown. A missing req key is
    // refused. An array req is checked for length before the body runs: the empty array for
    // diagnose is accepted, while one element for diagnose and three for play are refused.
    const struct {
        nlohmann::json command;
        std::string rejection;  // empty: answered with a reply
    } cases[] = {
        {call("Play", {{"req", {"/l", "s"}}}), "Command Play not found"},
        {call("diagnose", nlohmann::json::object()), diagnose_args + "command diagnose missing required key req"},
        {call("diagnose", {{"req", nlohmann::json::array()}}), ""},
        {call("diagnose", {{"req", {1}}}), diagnose_args + "invalid length 1, expected fewer elements in array"},
        {call("play", {{"req", {"a", "b", "c"}}}), play_args + "invalid length 3, expected fewer elements in array"},
        {call("play", {{"library_path", "a"}, {"sentence_id", "b"}}), play_args + "command play missing required key req"},
    };
    std::vector<nlohmann::json> commands;
    for (const auto& c : cases) commands.push_back(c.command);
    // All cases run in one process, so answers line up with cases by index; the size check guards
    // the indexed loop below.
    const auto run = run_invoke(commands, home_only(home.str()));
    ASSERT_EQ(run.answers.size(), std::size(cases)) << run.stderr_text;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].rejection.empty()) {
            EXPECT_TRUE(run.answers[i].contains("reply")) << run.answers[i];
        } else {
            EXPECT_EQ(run.answers[i]["reject"], cases[i].rejection) << cases[i].command;
        }
    }
}

}  // namespace
}  // namespace velmarox::testing
