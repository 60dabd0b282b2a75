/*
 * Exercises the save_config and load_config commands through invoke_handler, as the page reaches
 * them. Settings builds an App over a temporary folder with /before and v0 in force. call runs a
 * command and captures its one answer; in_force reads the record under the config mutex; file
 * names the settings file. Each test checks the reply, the record in force and the file on disk
 * together.
 */
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "dispatch/invoke_handler.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using nlohmann::json;
using testing::TempDir;

// A Platform whose settings folder is whatever folder holds, so a test can point it anywhere or
// set it to nullopt; the other members do nothing.
class FolderPlatform final : public Platform {
public:
    std::optional<std::string> app_config_dir() const override { return folder; }
    std::optional<std::string> profile_dir() const override { return std::nullopt; }
    std::expected<void, std::string> reveal_path(const std::string&) const override { return {}; }
    std::expected<void, int> open_url(const std::string&) const override { return {}; }
    bool screen_reader_running() const override { return false; }
    std::optional<std::string> folder;
};

struct Settings {
    TempDir dir;
    FolderPlatform platform;
    // Declared before app, so platform and runtime already exist when app is built from them.
    AsyncRuntime runtime{1};
    App app{platform, runtime};

    Settings() {
        // Points the platform at a subfolder of the temporary folder that nothing has created yet.
        platform.folder = (dir / "net.velmarox.app").string();
        app.state.config =
            std::make_unique<Guarded<std::unique_ptr<Config>>>(std::make_unique<ConfigImpl>("/before", "v0"));
    }

    Answer call(const std::string& name, const json& args) {
        std::optional<Answer> answer;
        // No window is passed. A command that has not answered by the time invoke_handler returns
        // leaves answer empty, and call then returns a default Answer.
        Invocation invocation{name, args, nullptr, [&](Answer a) { answer = std::move(a); }};
        EXPECT_TRUE(invoke_handler(app, invocation));
        return answer.value_or(Answer{});
    }

    ConfigImpl in_force() {
        std::lock_guard lock(app.state.config->mutex);
        // Both fields are copied out while the lock is held, so the comparison afterwards works on
        // a snapshot.
        const Config& c = *app.state.config->value;
        return {c.library_root_path(), c.voice_id()};
    }

    std::string file() const { return *platform.folder + "/config.json"; }
};

TEST(SaveConfig, MalformedRequestsAreRejectedAndChangeNothing) {
    const json good = {{"library_root_path", "/l"}};
    // Each case pairs bad arguments with the inner text of the refusal; the command wraps every
    // one as invalid args `req` for command `save_config`: followed by that text.
    const struct {
        json args;
        std::string_view inner;
    } cases[] = {
        {json::object(), "command save_config missing required key req"},
        {{{"req", json::object()}}, "missing field `config`"},
        {{{"req", {{"config", {{"voice_id", "v"}}}}}}, "missing field `library_root_path`"},
        {{{"req", {{"config", "x"}}}}, "invalid type: string \"x\", expected struct ConfigImpl"},
        {{{"req", {{"config", json::array({"/l"})}}}},
         "invalid length 1, expected struct ConfigImpl with 2 elements"},
        {{{"req", {{"config", json::array({"/l", nullptr, 3})}}}},
         "invalid length 3, expected fewer elements in array"},
        {{{"req", {{"config", {{"library_root_path", "/l"}, {"voice_id", false}}}}}},
         "invalid type: boolean `false`, expected a string"},
        {{{"req", json::array()}}, "invalid length 0, expected struct SaveCondigRequest with 1 element"},
        {{{"req", json::array({good, good})}}, "invalid length 2, expected fewer elements in array"},
        {{{"req", 5}}, "invalid type: integer `5`, expected struct SaveCondigRequest"},
    };
    // One Settings serves every case, so a case that wrongly changed the record or wrote the file
    // would show in the checks after the loop.
    Settings s;
    for (const auto& c : cases) {
        const Answer answer = s.call("save_config", c.args);
        EXPECT_FALSE(answer.ok) << c.args.dump();
        // The reply's value is a single JSON string, so it is parsed before being compared with
        // the expected message.
        EXPECT_EQ(json::parse(answer.json),
                  "invalid args `req` for command `save_config`: " + std::string(c.inner));
    }
    EXPECT_EQ(s.in_force(), ConfigImpl("/before", "v0"));
    EXPECT_FALSE(std::filesystem::exists(s.file()));
}

TEST(SaveConfig, PutsTheSavedRecordInForceInEveryForm) {
    // The object form and the two-element array form are both accepted, for config and for req
    // itself. Extra keys are ignored, and a missing or null voice_id gives no voice.
    const struct {
        json req;
        ConfigImpl expected;
    } cases[] = {
        {{{"config", {{"library_root_path", "/a"}, {"voice_id", "v"}, {"extra", 1}}}, {"other", 2}},
         {"/a", "v"}},
        {{{"config", {{"library_root_path", "/b"}}}}, {"/b", std::nullopt}},
        {{{"config", json::array({"/c", nullptr})}}, {"/c", std::nullopt}},
        {json::array({json::array({"/d", "w"})}), {"/d", "w"}},
        {json::array({{{"library_root_path", "/e"}, {"voice_id", nullptr}}}), {"/e", std::nullopt}},
    };
    Settings s;
    for (const auto& c : cases) {
        // Each save overwrites the previous case's file, so every case checks both the record in
        // force and what reading the file back gives.
        const Answer answer = s.call("save_config", {{"req", c.req}});
        EXPECT_TRUE(answer.ok) << c.req.dump() << " " << answer.json;
        EXPECT_EQ(answer.json, "{}");
        EXPECT_EQ(s.in_force(), c.expected) << c.req.dump();
        EXPECT_EQ(load_config_file(s.file()), c.expected) << c.req.dump();
    }
}

TEST(SaveConfig, FailedWriteKeepsTheSettingsInForce) {
    Settings s;
    std::filesystem::create_directories(s.file());  // config.json is a folder: not even root can write it
    // Saving onto a folder fails, and the reply is a Generic error whose message carries the path
    // and the IO error.
    const Answer answer = s.call("save_config", {{"req", {{"config", {{"library_root_path", "/new"}}}}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(
        json::parse(answer.json),
        json({{"name", "Generic"},
              {"message", "failed to save settings into Some(\"" + s.file() +
                              "\"): Io(Os { code: 21, kind: IsADirectory, message: \"Is a directory\" })"}}));
    EXPECT_EQ(s.in_force(), ConfigImpl("/before", "v0"));

    // A folder name that is not Unicode text has no text form to show.
    s.platform.folder = s.dir.str() + "/\xFF";
    std::filesystem::create_directories(s.file());
    EXPECT_EQ(json::parse(s.call("save_config", {{"req", {{"config", json::array({"/x", nullptr})}}}}).json)["message"],
              "failed to save settings into None: Io(Os { code: 21, kind: IsADirectory, message: \"Is a directory\" })");

    // The next command is served normally.
    ::testing::internal::CaptureStderr();
    // Stderr is captured to keep the load's own message out of the output; the load fails to read
    // a folder and still answers ok.
    EXPECT_TRUE(s.call("load_config", json::object()).ok);
    ::testing::internal::GetCapturedStderr();
}

TEST(SaveConfig, SettingsTheNextLoadCouldNotReadAreRefusedAndChangeNothing) {
    Settings s;
    // A file is saved first, so the refused save can be shown to leave it byte for byte.
    ASSERT_TRUE(ConfigImpl("/saved", "v1").save(s.file()));
    const std::string before = testing::read_file(s.file());
    // 5 << 20 is 5 MiB of voice text, past the 4194304-byte bound the message names.
    const ConfigImpl huge("/l", std::string(5 << 20, 'v'));
    const Answer answer =
        s.call("save_config",
               {{"req", {{"config", {{"library_root_path", "/l"}, {"voice_id", *huge.voice_id()}}}}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(json::parse(answer.json),
              json({{"name", "Generic"},
                    {"message", "failed to save settings into Some(\"" + s.file() +
                                    "\"): Json(\"the settings take " +
                                    std::to_string(config_file_text(huge).size()) +
                                    " bytes, more than the 4194304 a settings file may hold\")"}}));
    EXPECT_EQ(testing::read_file(s.file()), before);
    EXPECT_EQ(s.in_force(), ConfigImpl("/before", "v0"));
    // The next load still reads the earlier file, showing nothing was written.
    EXPECT_EQ(s.call("load_config", json::object()).json,
              R"({"config":{"library_root_path":"/saved","voice_id":"v1"}})");
}

TEST(LoadConfig, RepliesWithTheFileAndPutsItInForce) {
    Settings s;
    ASSERT_TRUE(ConfigImpl("C:\\l", std::nullopt).save(s.file()));
    Answer answer = s.call("load_config", {{"req", json::object()}});
    EXPECT_EQ(answer.json, R"({"config":{"library_root_path":"C:\\l","voice_id":null}})");
    EXPECT_EQ(s.in_force(), ConfigImpl("C:\\l", std::nullopt));

    // A file broken outside the program puts the default in force.
    testing::write_file(s.file(), "{");
    ::testing::internal::CaptureStderr();
    // A load with no req key at all is served too.
    answer = s.call("load_config", json::object());
    // rfind from position 0 gives 0 only when the captured text starts with the message.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("failed to open the config file from ", 0), 0u);
    EXPECT_EQ(answer.json, "{\"config\":" + config_compact_json(default_config()) + "}");
    EXPECT_EQ(s.in_force(), default_config());
}

TEST(SettingsCommands, UnresolvableFolderIsAShellErrorAndChangesNothing) {
    Settings s;
    s.platform.folder = std::nullopt;
    // Compared as raw text, so the key order, message then name, is part of what is checked.
    const std::string unknown = R"({"message":"unknown path","name":"Shell"})";
    EXPECT_EQ(s.call("load_config", json::object()).json, unknown);
    EXPECT_EQ(s.call("save_config", {{"req", {{"config", json::array({"/x", nullptr})}}}}).json, unknown);
    EXPECT_EQ(s.in_force(), ConfigImpl("/before", "v0"));
}

}  // namespace
}  // namespace velmarox
