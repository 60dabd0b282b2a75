/*
 * Checks that reveal_library_directory asks a file manager on the session bus to show the library
 * folder. FakeFileManager records the URIs it is sent while serve_while runs the program on
 * another thread. The last test runs the dispatcher in-process against SlowFileManager, which
 * holds every call for two seconds, to show that reveals overlap and do not block the async
 * runtime. ScopedEnv gives that in-process test the same environment that with_library_root
 * prepares for the separate program.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "dispatch/app.hpp"
#include "dispatch/invoke_handler.hpp"
#include "fake_bus_service.hpp"
#include "platform/platform.hpp"
#include "runtime/async_runtime.hpp"
#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* show_items_xml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

// A stand-in file manager that records every ShowItems call.
class FakeFileManager {
public:
    // When own_name is false the bus name is not requested, so calls to the file manager name
    // reach no one.
    explicit FakeFileManager(bool own_name)
        : service_(show_items_xml, "/org/freedesktop/FileManager1", own_name ? "org.freedesktop.FileManager1" : "",
                   vtable, this) {}

    InvokeRun serve_while(const std::vector<json>& commands, const InvokeOptions& options) {
        return service_.serve_while(commands, options);
    }

    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeFileManager*>(self);
        GVariantIter* uris = nullptr;
        const gchar* startup_id = nullptr;
        // The &s formats borrow strings from parameters, so each URI is copied into shown_ while
        // parameters is still alive.
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        const gchar* uri = nullptr;
        {
            std::lock_guard lock(fake->mutex_);
            while (g_variant_iter_next(uris, "&s", &uri)) fake->shown_.emplace_back(uri);
        }
        g_variant_iter_free(uris);
        // ShowItems returns nothing, so the reply is empty.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Only method calls are handled; properties are neither read nor written.
    static constexpr GDBusInterfaceVTable vtable{&FakeFileManager::on_call, nullptr, nullptr, {}};
    std::mutex mutex_;
    std::vector<std::string> shown_;
    // Declared last, so the service is built after the fields its calls touch and destroyed before
    // them.
    FakeBusService service_;
};

const json reveal_command = {{"cmd", "reveal_library_directory"}, {"args", {{"req", json::object()}}}};

InvokeOptions with_library_root(const TempDir& home, const std::string& library_root) {
    fs::create_directories(home / ".config/net.velmarox.app");
    write_file(home / ".config/net.velmarox.app/config.json",
               json{{"library_root_path", library_root}, {"voice_id", nullptr}}.dump());
    auto options = home_only(home.str());
    // The program is pointed at the same session bus the test's services are connected to.
    options.env["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return options;
}

TEST(RevealLibraryDirectory, AsksTheFileManagerToShowTheFolder) {
    TempDir home;
    const fs::path folder = home / "my lib 日本";
    fs::create_directories(folder);
    write_file(home / "file.velmarox.yaml", "");
    FakeFileManager file_manager(true);
    const auto run = file_manager.serve_while({reveal_command}, with_library_root(home, folder.string()));
    ASSERT_EQ(run.answers.size(), 1u) << run.stderr_text;
    EXPECT_EQ(run.answers[0], json({{"reply", json::object()}}));

    // A path naming a file is shown too, under its full name.
    fs::create_directories(home / "sub");
    // The sub/.. in the path is expected to be resolved away in the URI that is shown.
    const auto file_run = file_manager.serve_while(
        {reveal_command}, with_library_root(home, (home / "sub/../file.velmarox.yaml").string()));
    ASSERT_EQ(file_run.answers.size(), 1u);
    EXPECT_EQ(file_run.answers[0], json({{"reply", json::object()}}));
    // The space and the non-ASCII bytes of the folder name are percent-encoded in the file URI.
    EXPECT_EQ(file_manager.shown(),
              (std::vector<std::string>{"file://" + home.str() + "/my%20lib%20%E6%97%A5%E6%9C%AC",
                                        "file://" + home.str() + "/file.velmarox.yaml"}));
}

TEST(RevealLibraryDirectory, FailsWithoutAFileManager) {
    TempDir home;
    FakeFileManager nobody(false);
    // Nobody owns the file manager name, so the call fails and its reject names the missing
    // service.
    const auto run = nobody.serve_while({reveal_command}, with_library_root(home, home.str()));
    ASSERT_EQ(run.answers.size(), 1u);
    const json& reject = run.answers[0]["reject"];
    EXPECT_EQ(reject["name"], "Generic");
    const std::string message = reject["message"];
    EXPECT_TRUE(message.starts_with("failed to reveal library directory: ")) << message;
    EXPECT_NE(message.find("org.freedesktop.FileManager1"), std::string::npos) << message;
}

TEST(RevealLibraryDirectory, ReportsAMissingFolderAndCreatesNothing) {
    TempDir home;
    const fs::path missing = home / "missing/lib";
    FakeFileManager file_manager(true);
    const auto run = file_manager.serve_while({reveal_command}, with_library_root(home, missing.string()));
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(run.answers[0]["reject"],
              json({{"message", "failed to reveal library directory: Os { code: 2, kind: NotFound, message: \"No such "
                                "file or directory\" }"},
                    {"name", "Generic"}}));
    // Reporting the missing folder must not create any part of it.
    EXPECT_FALSE(fs::exists(home / "missing"));
    EXPECT_TRUE(file_manager.shown().empty());
}

// A file manager that answers each ShowItems two seconds after it came, and counts how many it
// holds at once.
class SlowFileManager {
  public:
    SlowFileManager()
        : service_(show_items_xml, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", vtable,
                   this) {}

    // Iterates the service's main context until `done` holds.
    void serve_until(const std::function<bool()>& done) { service_.serve_until(done); }
    int most_held_at_once() const { return most_held_; }
    int answered() const { return answered_; }

  private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<SlowFileManager*>(self);
        // held_ counts calls not yet answered; most_held_ keeps its peak.
        fake->most_held_ = std::max(fake->most_held_, ++fake->held_);
        GSource* later = g_timeout_source_new(2000);
        g_source_set_callback(
            later,
            [](gpointer data) -> gboolean {
                // The pair is allocated for each call and freed here, once the delayed reply has
                // been sent.
                auto* pending = static_cast<std::pair<SlowFileManager*, GDBusMethodInvocation*>*>(data);
                --pending->first->held_;
                ++pending->first->answered_;
                g_dbus_method_invocation_return_value(pending->second, nullptr);
                delete pending;
                return G_SOURCE_REMOVE;
            },
            new std::pair<SlowFileManager*, GDBusMethodInvocation*>(fake, invocation), nullptr);
        // on_call runs on the service's thread-default context, so the delayed reply is attached
        // to that same context and fires while it is iterated.
        g_source_attach(later, g_main_context_get_thread_default());
        g_source_unref(later);
    }

    static constexpr GDBusInterfaceVTable vtable{&SlowFileManager::on_call, nullptr, nullptr, {}};
    int held_ = 0;
    int most_held_ = 0;
    // Atomic because the runtime task reads it from another thread.
    std::atomic<int> answered_ = 0;
    FakeBusService service_;
};

// This process's environment as `options` say, while it lives: the platform reads it in-process.
class ScopedEnv {
  public:
    // Each old value, or its absence, is saved before being replaced, so the destructor can
    // restore it or unset it.
    explicit ScopedEnv(const InvokeOptions& options) {
        for (const auto& [name, value] : options.env) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(RevealLibraryDirectory, RevealsDoNotWaitForEachOtherNorForTheRuntime) {
    TempDir home;
    fs::create_directories(home / "lib");
    const auto options = with_library_root(home, (home / "lib").string());
    // The environment must already be set when the platform and app are built below.
    const ScopedEnv env(options);
    SlowFileManager file_manager;
    const auto platform = make_platform();
    AsyncRuntime runtime;
    App app(*platform, runtime);

    std::mutex mutex;
    std::vector<std::string> answers;
    for (int i = 0; i < 3; ++i) {
        Invocation reveal{"reveal_library_directory", {{"req", json::object()}}, nullptr, [&](Answer answer) {
                              std::lock_guard lock(mutex);
                              answers.push_back(answer.json);
                          }};
        // Each reveal is handed to the dispatcher, which must accept it; answers arrive later
        // through the callback.
        ASSERT_TRUE(invoke_handler(app, reveal));
    }
    std::atomic<int> answered_when_runtime_ran = -1;
    // The task records how many replies had been sent when the runtime got to it. A 0 shows the
    // runtime was not held up by the two-second reveals.
    runtime.spawn([&] { answered_when_runtime_ran = file_manager.answered(); });

    // This thread iterates the service's context so the delayed replies get sent.
    file_manager.serve_until([&] {
        std::lock_guard lock(mutex);
        return answers.size() == 3;
    });
    EXPECT_EQ(answers, std::vector<std::string>(3, "{}"));
    // All three calls were held at the same time, so no reveal waited for another to finish.
    EXPECT_EQ(file_manager.most_held_at_once(), 3);
    EXPECT_EQ(answered_when_runtime_ran, 0);
}

}  // namespace
}  // namespace velmarox::testing
