/*
 * Drives the app through a fake accessibility bus that reports whether a screen reader runs, and
 * checks how speech, voice listing and diagnosis change. Each test makes a private home whose
 * config names voice test-en-male, starts a private speech service and the fake bus, then has the
 * bus serve while the app answers three commands in order: speak, list_voices and diagnose.
 * Answers come back in the order sent, so index 0 is speak, 1 is list_voices and 2 is diagnose.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fake_bus_service.hpp"
#include "support/invoke_runner.hpp"
#include "support/speech_service.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

using nlohmann::json;

// Introspection data for the one interface the fake exports; both of its properties are booleans.
constexpr const char* status_xml =
    "<node><interface name='org.a11y.Status'>"
    "<property name='IsEnabled' type='b' access='readwrite'/>"
    "<property name='ScreenReaderEnabled' type='b' access='readwrite'/>"
    "</interface></node>";

// A stand-in accessibility bus launcher that says whether a screen reader runs.
class FakeAccessibilityBus {
  public:
    // screen_reader_ is declared before service_, so it already holds its value when service_ is
    // built with this pointer.
    explicit FakeAccessibilityBus(bool screen_reader)
        : screen_reader_(screen_reader), service_(status_xml, "/org/a11y/bus", "org.a11y.Bus", vtable, this) {}

    InvokeRun serve_while(const std::vector<json>& commands, const InvokeOptions& options) {
        return service_.serve_while(commands, options);
    }

  private:
    // Answers every property read: ScreenReaderEnabled follows the constructor's flag, and any
    // other name, IsEnabled included, reads true.
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* name, GError**, gpointer self) {
        const bool enabled = static_cast<FakeAccessibilityBus*>(self)->screen_reader_;
        return g_variant_new_boolean(std::string_view(name) == "ScreenReaderEnabled" ? enabled : TRUE);
    }

    // Only property reads are served; no handler is given for method calls or property writes.
    static constexpr GDBusInterfaceVTable vtable{nullptr, &FakeAccessibilityBus::get_property, nullptr, {}};
    bool screen_reader_;
    FakeBusService service_;
};

// Builds one request of the form {"cmd": name, "args": args}.
json command(const std::string& name, const json& args) {
    return {{"cmd", name}, {"args", args}};
}

// Writes the app's config under the temporary home, pointing the library at that home and asking
// for voice test-en-male, then adds the bus and speech service addresses to the app's environment.
InvokeOptions options_for(const TempDir& home, const PrivateSpeechService& service) {
    std::filesystem::create_directories(home / ".config/net.velmarox.app");
    write_file(home / ".config/net.velmarox.app/config.json",
               json{{"library_root_path", home.str()}, {"voice_id", "test-en-male"}}.dump());
    auto options = home_only(home.str());
    // The app must use the same session bus as this test process to find the fake service.
    options.env["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    options.env["SPEECHD_ADDRESS"] = service.address();
    return options;
}

// Shared by both tests; the checks below index the answers by this order.
const std::vector<json> commands{command("speak", {{"req", {{"text", "read this"}}}}),
                                 command("list_voices", json::object()),
                                 command("diagnose", {{"req", json::object()}})};

// With a screen reader on, the configured voice is ignored: speech comes in test-en-female,
// list_voices is rejected and diagnosis reports only stop as supported.
TEST(ScreenReader, RunningAtStartUpKeepsTheDefaultVoiceAndHidesTheVoices) {
    TempDir home;
    PrivateSpeechService service;
    FakeAccessibilityBus bus(true);
    const auto run = bus.serve_while(commands, options_for(home, service));
    // Stderr is printed so that an app which stops early shows why fewer than three answers came.
    ASSERT_EQ(run.answers.size(), 3u) << run.stderr_text;
    EXPECT_EQ(run.answers[0], json({{"reply", nullptr}}));
    EXPECT_TRUE(service.wait_for_speech("test-en-female", "read this"));
    EXPECT_EQ(
        run.answers[1]["reject"],
        json({{"message", "Failed to list voices: Generic(\"Failed to get voices\")"}, {"name", "Generic"}}));
    const json& diagnosis = run.answers[2]["reply"];
    EXPECT_EQ(diagnosis["tts_feature"], json({{"is_speaking", false},
                                              {"pitch", false},
                                              {"rate", false},
                                              {"stop", true},
                                              {"utterance_callbacks", false},
                                              {"voice", false},
                                              {"get_voice", false},
                                              {"volume", false}}));
    // The voice list is empty and the one recorded error says voices could not be fetched.
    EXPECT_EQ(diagnosis["tts_voices"], json::array());
    EXPECT_EQ(diagnosis["error_messages"], json::array({"failed to get voices: UnsupportedFeature"}));
}

// With no screen reader, the configured test-en-male voice speaks and list_voices succeeds.
TEST(ScreenReader, NotRunningLeavesTheSynthesizerInCharge) {
    TempDir home;
    PrivateSpeechService service;
    FakeAccessibilityBus bus(false);
    const auto run = bus.serve_while(commands, options_for(home, service));
    ASSERT_EQ(run.answers.size(), 3u) << run.stderr_text;
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "read this"));
    // list_voices now replies, with three voices.
    EXPECT_EQ(run.answers[1]["reply"]["voices"].size(), 3u);
}

}  // namespace
}  // namespace velmarox::testing
