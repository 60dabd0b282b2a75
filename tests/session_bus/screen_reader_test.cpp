#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/invoke_runner.hpp"
#include "support/speech_service.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

using nlohmann::json;

constexpr const char* status_xml =
    "<node><interface name='org.a11y.Status'>"
    "<property name='IsEnabled' type='b' access='readwrite'/>"
    "<property name='ScreenReaderEnabled' type='b' access='readwrite'/>"
    "</interface></node>";

// A stand-in accessibility bus launcher on the test's session bus that says whether a screen
// reader runs; it answers while `serve_while` runs velmarox-invoke on another thread.
class FakeAccessibilityBus {
  public:
    explicit FakeAccessibilityBus(bool screen_reader)
        : screen_reader_(screen_reader), context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (connection_ == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(status_xml, nullptr);
        static const GDBusInterfaceVTable vtable{nullptr, &FakeAccessibilityBus::get_property, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/a11y/bus", node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.a11y.Bus", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        if (owned == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_variant_unref(owned);
    }

    ~FakeAccessibilityBus() {
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    InvokeRun serve_while(const std::vector<json>& commands, const InvokeOptions& options) {
        std::atomic<bool> done = false;
        InvokeRun run;
        std::thread invoke([&] {
            run = run_invoke(commands, options);
            done = true;
            g_main_context_wakeup(context_);
        });
        while (!done) g_main_context_iteration(context_, TRUE);
        invoke.join();
        return run;
    }

  private:
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* name, GError**, gpointer self) {
        const bool enabled = static_cast<FakeAccessibilityBus*>(self)->screen_reader_;
        return g_variant_new_boolean(std::string_view(name) == "ScreenReaderEnabled" ? enabled : TRUE);
    }

    bool screen_reader_;
    GMainContext* context_;
    GDBusConnection* connection_ = nullptr;
};

json command(const std::string& name, const json& args) {
    return {{"cmd", name}, {"args", args}};
}

InvokeOptions options_for(const TempDir& home, const PrivateSpeechService& service) {
    std::filesystem::create_directories(home / ".config/net.velmarox.app");
    write_file(home / ".config/net.velmarox.app/config.json",
               json{{"library_root_path", home.str()}, {"voice_id", "test-en-male"}}.dump());
    auto options = home_only(home.str());
    options.env["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    options.env["SPEECHD_ADDRESS"] = service.address();
    return options;
}

const std::vector<json> commands{command("speak", {{"req", {{"text", "read this"}}}}),
                                 command("list_voices", json::object()),
                                 command("diagnose", {{"req", json::object()}})};

TEST(ScreenReader, RunningAtStartUpKeepsTheDefaultVoiceAndHidesTheVoices) {
    TempDir home;
    PrivateSpeechService service;
    FakeAccessibilityBus bus(true);
    const auto run = bus.serve_while(commands, options_for(home, service));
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
    EXPECT_EQ(diagnosis["tts_voices"], json::array());
    EXPECT_EQ(diagnosis["error_messages"], json::array({"failed to get voices: UnsupportedFeature"}));
}

TEST(ScreenReader, NotRunningLeavesTheSynthesizerInCharge) {
    TempDir home;
    PrivateSpeechService service;
    FakeAccessibilityBus bus(false);
    const auto run = bus.serve_while(commands, options_for(home, service));
    ASSERT_EQ(run.answers.size(), 3u) << run.stderr_text;
    EXPECT_TRUE(service.wait_for_speech("test-en-male", "read this"));
    EXPECT_EQ(run.answers[1]["reply"]["voices"].size(), 3u);
}

}  // namespace
}  // namespace velmarox::testing
