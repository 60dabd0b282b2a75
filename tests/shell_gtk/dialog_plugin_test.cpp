// The dialog plugin's answers with real GTK dialogs: each test opens one, plays the user's part
// on it and checks the JSON the page would get. Needs a display; tests/e2e/run.sh runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/linux/glib_ptr.hpp"
#include "gtk_dialog_plugin.hpp"
#include "json/json_writer.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using nlohmann::json;

class DialogPluginTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    // Runs the main loop until `done` holds or `seconds` have passed.
    static void spin_until(const std::function<bool()>& done, int seconds) {
        const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    }

    // Opens the dialog, waits for it to be on screen, lets `act` answer it, and gives the answer.
    Answer run(std::string_view command, const json& args, const std::function<void(GtkWindow*)>& act) {
        std::optional<Answer> answer;
        run_dialog_command(nullptr, command, args, [&](Answer a) { answer = std::move(a); });
        GtkWindow* dialog = nullptr;
        spin_until([&] { return answer.has_value() || (dialog = shown_dialog()) != nullptr; }, 10);
        if (dialog != nullptr) {
            settle(dialog);
            act(dialog);
        }
        spin_until([&] { return answer.has_value(); }, 10);
        EXPECT_TRUE(answer.has_value()) << "no answer for " << command;
        return answer.value_or(Answer{false, "no answer"});
    }

    // A file chooser loads its folder in the background; the user sees it before pressing a button.
    static void settle(GtkWindow* dialog) {
        if (!GTK_IS_FILE_CHOOSER(dialog)) return;
        spin_until(
            [dialog] {
                return GCharPtr(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) != nullptr;
            },
            3);
        const gint64 idle_until = g_get_monotonic_time() + G_USEC_PER_SEC / 5;
        spin_until([idle_until] { return g_get_monotonic_time() >= idle_until; }, 1);
    }

    static void select_all_files(GtkWidget* widget) {
        if (GTK_IS_TREE_VIEW(widget))
            gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget)));
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer) { select_all_files(child); }, nullptr);
    }

    static GtkWindow* shown_dialog() {
        GList* windows = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* it = windows; it != nullptr; it = it->next)
            if (GTK_IS_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
                found = GTK_WINDOW(it->data);
        g_list_free(windows);
        return found;
    }

    // Presses the dialog's button for `response`, as the user would; the dialog does what its own
    // button does (a folder picker with nothing selected picks the folder it shows).
    static void respond(GtkWindow* dialog, int response) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        if (button != nullptr)
            gtk_button_clicked(GTK_BUTTON(button));
        else
            gtk_dialog_response(GTK_DIALOG(dialog), response);
    }

    testing::TempDir dir_;
};

TEST_F(DialogPluginTest, FolderPickerGivesTheFolderOrNullOnCancel) {
    const json args{{"options", {{"directory", true}, {"multiple", false}, {"defaultPath", dir_.str()}}}};
    const Answer picked = run("open", args, [](GtkWindow* dialog) { respond(dialog, GTK_RESPONSE_ACCEPT); });
    EXPECT_EQ(picked.ok, true);
    EXPECT_EQ(picked.json, json_string(dir_.str()));

    const Answer cancelled =
        run("open", args, [](GtkWindow* dialog) { respond(dialog, GTK_RESPONSE_CANCEL); });
    EXPECT_EQ(cancelled.ok, true);
    EXPECT_EQ(cancelled.json, "null");

    const Answer closed =
        run("open", args, [](GtkWindow* dialog) { respond(dialog, GTK_RESPONSE_DELETE_EVENT); });
    EXPECT_EQ(closed.json, "null");
}

TEST_F(DialogPluginTest, PickerShowsTheRequestedTitle) {
    const json args{
        {"options",
         {{"directory", true}, {"title", "Choose the library folder"}, {"defaultPath", dir_.str()}}}};
    std::string title;
    run("open", args, [&](GtkWindow* dialog) {
        title = gtk_window_get_title(dialog);
        respond(dialog, GTK_RESPONSE_CANCEL);
    });
    EXPECT_EQ(title, "Choose the library folder");
}

TEST_F(DialogPluginTest, MultipleFilesComeAsAList) {
    const std::string a = (dir_ / "a.velmarox.yaml").string();
    const std::string b = (dir_ / "b.velmarox.zip").string();
    testing::write_file(a, "a");
    testing::write_file(b, "b");
    const json args{{"options", {{"multiple", true}, {"defaultPath", dir_.str()}}}};
    const Answer picked = run("open", args, [&](GtkWindow* dialog) {
        // Choosing a file moves the cursor, which drops the rest of the selection: select the
        // folder's files at once, as a user's Ctrl+A would.
        select_all_files(GTK_WIDGET(dialog));
        respond(dialog, GTK_RESPONSE_ACCEPT);
    });
    ASSERT_TRUE(picked.ok);
    auto paths = json::parse(picked.json).get<std::vector<std::string>>();
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{a, b}));
}

TEST_F(DialogPluginTest, SaveGivesTheChosenPath) {
    const std::string target = (dir_ / "notes.txt").string();
    const Answer saved = run("save", json{{"options", {{"defaultPath", target}}}},
                             [](GtkWindow* dialog) { respond(dialog, GTK_RESPONSE_ACCEPT); });
    EXPECT_EQ(saved.json, json_string(target));
}

TEST_F(DialogPluginTest, MessageBoxesAnswerWithTheButtonPressed) {
    struct Case {
        std::string_view command;
        int response;
        std::string_view answer;
    };
    const Case cases[] = {
        {"ask", GTK_RESPONSE_ACCEPT, "true"},     {"ask", GTK_RESPONSE_REJECT, "false"},
        {"confirm", GTK_RESPONSE_ACCEPT, "true"}, {"confirm", GTK_RESPONSE_DELETE_EVENT, "false"},
        {"message", GTK_RESPONSE_ACCEPT, "null"},
    };
    for (const auto& c : cases) {
        std::string shown;
        const Answer answer = run(c.command, json{{"message", "Delete the log?"}, {"title", "Velmarox"}},
                                  [&](GtkWindow* dialog) {
                                      shown = gtk_window_get_title(dialog);
                                      respond(dialog, c.response);
                                  });
        EXPECT_TRUE(answer.ok) << c.command;
        EXPECT_EQ(answer.json, c.answer) << c.command << " " << c.response;
        EXPECT_EQ(shown, "Velmarox");
    }
}

TEST_F(DialogPluginTest, BadArgumentsAreRejectedWithoutADialog) {
    const Answer answer = run("message", json::object(), [](GtkWindow* dialog) { respond(dialog, 0); });
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json,
              json_string("invalid args `message` for command `message`: command message missing "
                          "required key message"));
    EXPECT_EQ(shown_dialog(), nullptr);
}

}  // namespace
}  // namespace velmarox
