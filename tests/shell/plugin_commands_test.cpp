/*
 * Checks the plugin command layer: how many commands the generated capability grants per plugin,
 * how route_plugin_command admits or refuses a command for a window and origin, and how the dialog
 * plugin's file and message options are read from JSON. Commands are named
 * plugin:<plugin>|<command>. Routing checks the capability's grant before it looks for the plugin
 * among those present, which here is only dialog. The option readers return either the parsed
 * options or an error text naming the argument key and the command.
 */
#include "plugin_commands.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <tuple>
#include <vector>

namespace velmarox {
namespace {

using nlohmann::json;

// Every test reads the same generated capability.
const CapabilitySource& capability() {
    return generated_context_source().capability;
}

// The plugins treated as present when routing; shell and window are granted but absent.
constexpr std::array<std::string_view, 1> plugins{"dialog"};

TEST(PluginCommands, CapabilityGrantsTheDeclaredCommandsPerPlugin) {
    std::map<std::string, int> per_plugin;
    for (const auto name : capability().commands) {
        ASSERT_TRUE(is_plugin_command(name)) << name;
        // Drops the plugin: prefix; the plugin name is the text up to the first |.
        const auto rest = name.substr(plugin_prefix.size());
        ASSERT_NE(rest.find('|'), std::string_view::npos) << name;
        ++per_plugin[std::string(rest.substr(0, rest.find('|')))];
    }
    // These counts add up to 91, the total checked below, so no command lies outside these
    // plugins.
    const std::map<std::string, int> expected{{"app", 4},   {"dialog", 5},  {"event", 4},     {"image", 5},
                                              {"menu", 22}, {"path", 8},    {"resources", 1}, {"shell", 1},
                                              {"tray", 11}, {"webview", 4}, {"window", 26}};
    EXPECT_EQ(per_plugin, expected);
    EXPECT_EQ(capability().commands.size(), 91U);
    // The grant applies only to the main window and the app's own origin.
    EXPECT_EQ(capability().window, "main");
    EXPECT_EQ(capability().origin, "app://localhost");
}

TEST(PluginCommands, RoutesOnlyGrantedCommandsOfPresentPlugins) {
    struct Case {
        std::string_view name;
        std::string_view window;
        std::string_view origin;
        std::string_view refusal;  // empty: routed to the dialog plugin
    };
    // A command outside the grant is refused by ACL even when its plugin is also absent, as
    // window|set_title shows, so the grant is checked first. Names, windows and origins must match
    // exactly: Open, another window or another origin is refused.
    const std::vector<Case> cases{
        {"plugin:dialog|open", "main", "app://localhost", ""},
        {"plugin:dialog|message", "main", "app://localhost", ""},
        {"plugin:shell|open", "main", "app://localhost", "plugin shell not found"},
        {"plugin:window|title", "main", "app://localhost", "plugin window not found"},
        {"plugin:window|set_title", "main", "app://localhost",
         "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:dialog|Open", "main", "app://localhost", "Command plugin:dialog|Open not allowed by ACL"},
        {"plugin:dialog|open", "main", "https://example.org",
         "Command plugin:dialog|open not allowed by ACL"},
        {"plugin:dialog|open", "other", "app://localhost", "Command plugin:dialog|open not allowed by ACL"},
        {"plugin:", "main", "app://localhost", "Command plugin: not allowed by ACL"},
    };
    for (const auto& c : cases) {
        // The inputs vary only by case; the plugin list alone decides whether a granted command
        // finds a handler.
        const auto routed = route_plugin_command(capability(), c.window, c.origin, c.name, plugins);
        if (c.refusal.empty()) {
            ASSERT_TRUE(routed.has_value()) << c.name;
            EXPECT_EQ(routed->plugin, "dialog");
            // The routed command is the text after |, e.g. plugin:dialog|open gives open.
            EXPECT_EQ(routed->command, c.name.substr(c.name.find('|') + 1));
        } else {
            ASSERT_FALSE(routed.has_value()) << c.name;
            EXPECT_EQ(routed.error(), c.refusal);
        }
    }
}

TEST(DialogOptions, FileDialogReadsEveryOptionAndDefaultsTheRest) {
    const auto full = read_file_dialog_options(
        json::parse(
            R"({"options":{"directory":true,"multiple":true,"title":"t","defaultPath":"/home/a b"}})"),
        "open");
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->directory);
    EXPECT_TRUE(full->multiple);
    EXPECT_EQ(full->title, "t");
    EXPECT_EQ(full->default_path, "/home/a b");
    // A missing or null options object, a null field, or a top-level array all leave every option
    // at its default.
    for (const auto* text : {R"({})", R"({"options":null})", R"({"options":{"title":null}})", R"([])"}) {
        const auto plain = read_file_dialog_options(json::parse(text), "open");
        ASSERT_TRUE(plain.has_value()) << text;
        // The defaults are false flags and an empty title and path.
        EXPECT_FALSE(plain->directory || plain->multiple || plain->title || plain->default_path) << text;
    }
}

// Errors name the argument key and the command; a bad field inside options is also prefixed with
// its own name, e.g. directory:.
TEST(DialogOptions, BadOptionsAreRefusedWithTheirKey) {
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases{
        {R"({"options":3})", "open",
         "invalid args `options` for command `open`: invalid type: integer `3`, expected a map"},
        {R"({"options":{"directory":"yes"}})", "open",
         "invalid args `options` for command `open`: directory: invalid type: string \"yes\", expected a "
         "boolean"},
        {R"({"options":{"title":1}})", "save",
         "invalid args `options` for command `save`: title: invalid type: integer `1`, expected a string"},
        {R"({"options":{"defaultPath":"/home/a\u0000/b"}})", "open",
         "invalid args `options` for command `open`: defaultPath: invalid value: string \"/home/a\\0/b\", "
         "expected a string without a NUL byte"},
    };
    // The cases use different command names, so each error must echo the one passed in.
    for (const auto& [text, command, error] : cases) {
        const auto options = read_file_dialog_options(json::parse(text), command);
        ASSERT_FALSE(options.has_value()) << text;
        EXPECT_EQ(options.error(), error);
    }
}

// message is the only required key, and kind accepts only info, warning or error.
TEST(DialogOptions, MessageDialogs) {
    const auto full = read_message_dialog_options(
        json::parse(R"({"message":"m","title":"t","kind":"warning","okLabel":"Go","cancelLabel":"Stop"})"),
        "ask");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->message, "m");
    EXPECT_EQ(full->title, "t");
    EXPECT_EQ(full->kind, MessageKind::Warning);
    EXPECT_EQ(full->ok_label, "Go");
    EXPECT_EQ(full->cancel_label, "Stop");

    // A NUL byte is refused in message and title alike, and the error shows it escaped as \0.
    const std::vector<std::pair<std::string_view, std::string_view>> refused{
        {R"({})", "invalid args `message` for command `ask`: command ask missing required key message"},
        {R"({"message":1})",
         "invalid args `message` for command `ask`: invalid type: integer `1`, expected a string"},
        {R"({"message":"m","kind":"fatal"})",
         "invalid args `kind` for command `ask`: invalid value: string \"fatal\", expected info, warning or "
         "error"},
        {R"({"message":"m","okLabel":false})",
         "invalid args `okLabel` for command `ask`: invalid type: boolean `false`, expected a string"},
        {R"({"message":"shown\u0000hidden"})",
         "invalid args `message` for command `ask`: invalid value: string \"shown\\0hidden\", expected a "
         "string without a NUL byte"},
        {R"({"message":"m","title":"t\u0000"})",
         "invalid args `title` for command `ask`: invalid value: string \"t\\0\", expected a string without a "
         "NUL byte"},
    };
    for (const auto& [text, error] : refused) {
        const auto options = read_message_dialog_options(json::parse(text), "ask");
        ASSERT_FALSE(options.has_value()) << text;
        EXPECT_EQ(options.error(), error);
    }
}

}  // namespace
}  // namespace velmarox
