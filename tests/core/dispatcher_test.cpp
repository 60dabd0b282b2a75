/*
 * Drives invoke_handler through a real App wired to inert platform and window doubles, checking
 * how command names are matched, how arguments are validated, how devtools are toggled and how the
 * context menu is reused. Dispatch builds the App from its own platform and a one-thread runtime.
 * Each call wraps a name, JSON arguments and the fake window into an Invocation whose reply
 * callback stores the Answer. FakeWindow keeps the devtools state in a public optional and counts
 * menu creations and popups, so tests can set or inspect them directly.
 */
#include <gtest/gtest.h>

#include "dispatch/invoke_handler.hpp"

namespace velmarox {
namespace {

// Reports no directories and no screen reader, and every action succeeds without doing anything.
class FakePlatform final : public Platform {
public:
    std::optional<std::string> app_config_dir() const override { return std::nullopt; }
    std::optional<std::string> profile_dir() const override { return std::nullopt; }
    std::expected<void, int> open_url(const std::string&) const override { return {}; }
    bool screen_reader_running() const override { return false; }
    std::expected<void, std::string> reveal_path(const std::string&) const override { return {}; }
};

class FakeMenu final : public ContextMenu {};

class FakeWindow final : public Window {
public:
    std::string label() const override { return "main"; }
    std::optional<bool> devtools_open() const override { return open; }
    void set_devtools_open(bool value) override { open = value; }
    std::expected<std::unique_ptr<ContextMenu>, std::string> create_menu(
        std::span<const std::string_view> items) override {
        ++menus_created;
        created_items.assign(items.begin(), items.end());
        return std::make_unique<FakeMenu>();
    }
    std::expected<void, std::string> popup_at_pointer(ContextMenu&) override {
        ++popups;
        return {};
    }
    // These counters and the item list let tests check how often the handler built and showed a
    // menu, and with which entries.
    std::optional<bool> open = false;
    int menus_created = 0;
    int popups = 0;
    std::vector<std::string_view> created_items;
};

struct Dispatch {
    FakePlatform platform;
    AsyncRuntime runtime{1};
    App app{platform, runtime};
    FakeWindow window;

    // Returns nullopt when invoke_handler reports that no command matched the name. Otherwise it
    // returns whatever Answer the reply callback had stored by the time invoke_handler returned,
    // which stays empty if no reply was sent.
    std::optional<Answer> call(const std::string& name, const nlohmann::json& args) {
        std::optional<Answer> answer;
        Invocation invocation{name, args, &window, [&](Answer a) { answer = std::move(a); }};
        if (!invoke_handler(app, invocation)) return std::nullopt;
        return answer;
    }
};

TEST(Dispatcher, MatchesNamesExactly) {
    Dispatch d;
    EXPECT_FALSE(d.call("Greet", {{"name", "x"}}).has_value());
    EXPECT_FALSE(d.call("gree", {{"name", "x"}}).has_value());
    EXPECT_FALSE(d.call("", {}).has_value());
    EXPECT_EQ(not_found_text("Play"), "Command Play not found");
    const auto answer = d.call("greet", {{"name", "World"}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json, R"("Hello, World! You've been greeted from C++!")");
}

TEST(Dispatcher, RejectsMissingOrMistypedTextArguments) {
    Dispatch d;
    // Error replies are JSON strings that name the argument and the command, followed by the
    // decoder's reason. An empty but present name is still accepted.
    EXPECT_EQ(d.call("greet", nlohmann::json::object())->json,
              R"("invalid args `name` for command `greet`: command greet missing required key name")");
    EXPECT_EQ(d.call("greet", {{"name", 3}})->json,
              R"("invalid args `name` for command `greet`: invalid type: integer `3`, expected a string")");
    EXPECT_EQ(d.call("greet", {{"name", ""}})->json, R"("Hello, ! You've been greeted from C++!")");
}

TEST(Dispatcher, TogglesDevtoolsOfTheMainWindow) {
    Dispatch d;
    EXPECT_EQ(d.call("toggle_devtools", {})->json,
              R"({"message":"failend to find main webview","name":"Generic"})");
    // Until find_window is set, the handler finds no main window and answers with a Generic error.
    // This lookup returns the fake only for the label main.
    d.app.find_window = [&](std::string_view label) -> Window* { return label == "main" ? &d.window : nullptr; };
    EXPECT_EQ(d.call("toggle_devtools", {})->json, "null");
    EXPECT_EQ(d.window.open, true);
    d.call("toggle_devtools", {});
    EXPECT_EQ(d.window.open, false);
    d.window.open = std::nullopt;  // unknown counts as closed
    d.call("toggle_devtools", {});
    EXPECT_EQ(d.window.open, true);
}

TEST(Dispatcher, ContextMenuIsCreatedOnceAndShownEveryTime) {
    Dispatch d;
    EXPECT_EQ(d.call("show_context_menu", {})->json, "null");
    EXPECT_EQ(d.call("show_context_menu", {})->json, "null");
    EXPECT_EQ(d.window.menus_created, 1);
    EXPECT_EQ(d.window.popups, 2);
    EXPECT_EQ(d.window.created_items, (std::vector<std::string_view>{"item1", "item2"}));
}

}  // namespace
}  // namespace velmarox
