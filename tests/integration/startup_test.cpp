#include <gtest/gtest.h>

#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

TEST(Startup, FirstRunCreatesTheConfigFolderAndNamesTheDatabase) {
    TempDir home;
    const std::string folder = home.str() + "/.config/net.velmarox.app";
    const auto first = run_invoke({}, home_only(home.str()));
    EXPECT_EQ(first.exit_status, 0);
    EXPECT_NE(first.stderr_text.find("created missing directory: \"" + folder + "\"\n"), std::string::npos)
        << first.stderr_text;
    EXPECT_NE(first.stderr_text.find("database_url: sqlite://" + folder + "/database.db\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    const auto second = run_invoke({}, home_only(home.str()));
    EXPECT_EQ(second.stderr_text.find("created missing directory"), std::string::npos);
    EXPECT_NE(second.stderr_text.find("database_url: sqlite://" + folder + "/database.db\n"), std::string::npos);
}

// A link that leads nowhere has no readable metadata: the folder counts as missing, and creating
// it fails because the name is taken.
TEST(Startup, ConfigFolderBehindABrokenLinkCannotBeCreated) {
    TempDir home;
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_symlink(home / "nowhere", home / ".config/net.velmarox.app");
    const auto run = run_invoke({}, home_only(home.str()));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.stderr_text.find("failed to create app_config_dir: Os { code: 17, kind: AlreadyExists"),
              std::string::npos)
        << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("database_url: "), std::string::npos);
}

TEST(Startup, XdgConfigHomeWinsWhenAbsolute) {
    TempDir home;
    TempDir xdg;
    auto options = home_only(home.str());
    options.env["XDG_CONFIG_HOME"] = xdg.str();
    const auto run = run_invoke({}, options);
    EXPECT_TRUE(std::filesystem::is_directory(xdg / "net.velmarox.app"));
    options.env["XDG_CONFIG_HOME"] = "relative/dir";
    run_invoke({}, options);
    EXPECT_TRUE(std::filesystem::is_directory(home / ".config/net.velmarox.app"));
}

TEST(Startup, UnresolvableConfigFolderRunsOnDefaults) {
    InvokeOptions options;
    options.env["HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    const auto run = run_invoke({{{"cmd", "greet"}, {"args", {{"name", "x"}}}}}, options);
    EXPECT_NE(run.stderr_text.find("failed to find app_config_dir: set default config\n"), std::string::npos);
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_TRUE(run.answers[0].contains("reply"));
}

TEST(Dispatch, AnswersEveryLineThroughTheRunner) {
    TempDir home;
    const auto run = run_invoke(
        {
            {{"cmd", "no_such_command"}, {"args", nlohmann::json::object()}},
            {{"cmd", "greet"}, {"args", {{"name", 12}}}},
            {{"cmd", "greet"}, {"args", {{"name", "日本"}}}},
        },
        home_only(home.str()));
    ASSERT_EQ(run.answers.size(), 3u);
    EXPECT_EQ(run.answers[0]["reject"], "Command no_such_command not found");
    EXPECT_EQ(run.answers[1]["reject"],
              "invalid args `name` for command `greet`: invalid type: integer `12`, expected a string");
    EXPECT_EQ(run.answers[2]["reply"], "Hello, 日本! You've been greeted from C++!");
}

}  // namespace
}  // namespace velmarox::testing
