#include <gtest/gtest.h>

#include <optional>

#include "support/invoke_runner.hpp"
#include "support/locked_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

using nlohmann::json;

json command(const std::string& name, const json& args) {
    return {{"cmd", name}, {"args", args}};
}

json save(const json& req) {
    return command("save_config", {{"req", req}});
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(SettingsThroughInvoke, LoadWithoutAFileGivesTheDefault) {
    TempDir home;
    const auto run = run_invoke({command("load_config", {{"req", json::object()}})}, home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(
        run.answers[0],
        json({{"reply",
               {{"config", {{"library_root_path", home.str() + "/velmarox"}, {"voice_id", nullptr}}}}}}));
    // Once at start-up, once for the command; the file is still not written.
    const std::string file = home.str() + "/.config/net.velmarox.app/config.json";
    EXPECT_EQ(count_of(run.stderr_text, "failed to open the config file from \"" + file + "\" because Io("),
              2u)
        << run.stderr_text;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SettingsThroughInvoke, SavedSettingsLoadBackInObjectAndArrayForms) {
    TempDir home;
    const std::string folder = home.str() + "/.config/net.velmarox.app";
    const auto run = run_invoke(
        {
            save({{"config", {{"library_root_path", "/lib/\"日本\""}, {"voice_id", "v1"}}}}),
            command("load_config", json::object()),
            save(json::array({json::array({"/other", nullptr})})),
            command("load_config", json::object()),
        },
        home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 4u);
    EXPECT_EQ(run.answers[0], json({{"reply", json::object()}}));
    EXPECT_EQ(run.answers[1]["reply"]["config"],
              json({{"library_root_path", "/lib/\"日本\""}, {"voice_id", "v1"}}));
    EXPECT_EQ(run.answers[2], json({{"reply", json::object()}}));
    EXPECT_EQ(run.answers[3]["reply"]["config"],
              json({{"library_root_path", "/other"}, {"voice_id", nullptr}}));
    EXPECT_EQ(read_file(folder + "/config.json"),
              "{\n  \"library_root_path\": \"/other\",\n  \"voice_id\": null\n}");

    // The next start reads the saved file without a fallback message.
    const auto next = run_invoke({command("load_config", json::object())}, home_only(home.str()));
    EXPECT_EQ(next.stderr_text.find("failed to open the config file"), std::string::npos) << next.stderr_text;
    EXPECT_EQ(next.answers[0]["reply"]["config"]["library_root_path"], "/other");
}

TEST(SettingsThroughInvoke, UnwritableFileIsAGenericErrorAndServingGoesOn) {
    TempDir home;
    const std::string file = home.str() + "/.config/net.velmarox.app/config.json";
    // A folder in the file's place stops the write even for root, unlike file permissions.
    std::filesystem::create_directories(file);
    const auto run = run_invoke(
        {save({{"config", {{"library_root_path", "/new"}}}}), command("load_config", json::object())},
        home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(
        run.answers[0]["reject"],
        json({{"name", "Generic"},
              {"message", "failed to save settings into Some(\"" + file +
                              "\"): Io(Os { code: 21, kind: IsADirectory, message: \"Is a directory\" })"}}));
    EXPECT_EQ(run.answers[1]["reply"]["config"]["library_root_path"], home.str() + "/velmarox");
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// The program must not be ended by the size limit mid-write: the save fails, the file keeps its
// old bytes on both ways of writing it (a new file renamed over it, or in place where its folder
// takes no new file), nothing is left beside it, and the program goes on serving.
TEST(SettingsThroughInvoke, ASaveUnderAFileSizeLimitFailsAndLeavesTheFileAsItWas) {
    const std::string old_text = "{\n  \"library_root_path\": \"/kept\",\n  \"voice_id\": \"v\"\n}";
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "beside the file");
        TempDir home;
        const auto config_folder = home / ".config/net.velmarox.app";
        std::filesystem::create_directories(config_folder);
        // In place: the settings live in a locked folder the settings file links to, since the
        // configuration folder itself must take the study log's files.
        const auto settings_folder = in_place ? home / "locked" : config_folder;
        const auto settings = settings_folder / (in_place ? "settings.json" : "config.json");
        std::filesystem::create_directories(settings_folder);
        write_file(settings, old_text);
        if (in_place) std::filesystem::create_symlink(settings, config_folder / "config.json");
        std::optional<LockedFolder> locked;
        if (in_place) {
            locked.emplace(settings_folder);
            if (!locked->locked()) continue;  // this file system cannot lock a folder
        }

        InvokeOptions options = home_only(home.str());
        options.file_size_limit = 256 * 1024;
        const auto run = run_invoke({save({{"config", {{"library_root_path", std::string(1 << 20, 'x')}}}}),
                                     command("load_config", json::object())},
                                    options);
        ASSERT_EQ(run.answers.size(), 2u) << run.stderr_text;
        EXPECT_EQ(run.answers[0]["reject"]["name"], "Generic");
        const std::string message = run.answers[0]["reject"]["message"];
        EXPECT_NE(message.find("FileTooLarge"), std::string::npos) << message;
        EXPECT_EQ(run.answers[1]["reply"]["config"],
                  json({{"library_root_path", "/kept"}, {"voice_id", "v"}}));
        EXPECT_EQ(run.exit_status, 0);
        locked.reset();
        EXPECT_EQ(read_file(settings), old_text);
        for (const auto& entry : std::filesystem::directory_iterator(settings_folder))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".config.json.tmp")) << entry.path();
        if (in_place) {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings_folder), {}), 1);
        }
    }
}

TEST(SettingsThroughInvoke, UnresolvableFolderIsAShellError) {
    InvokeOptions options;
    options.env["HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    const auto run = run_invoke(
        {command("load_config", json::object()), save({{"config", json::array({"/x", nullptr})}})}, options);
    const json shell = {{"reject", {{"message", "unknown path"}, {"name", "Shell"}}}};
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.answers[0], shell);
    EXPECT_EQ(run.answers[1], shell);
}

}  // namespace
}  // namespace velmarox::testing
