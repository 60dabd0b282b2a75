/*
 * Runs the dialog plugin's commands on GTK: run_dialog_command reads a command's options and opens
 * either a native file chooser or a message dialog. Each show function moves the answer channel
 * into a heap PendingDialog, connects a response handler and returns at once. The handler takes
 * that state back, turns the user's choice into reply JSON, answers and frees it.
 */
#include "gtk_dialog_plugin.hpp"

#include <memory>

#include "dispatch/command_call.hpp"
#include "dispatch/invoke_handler.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "json/json_writer.hpp"
#include "plugin_commands.hpp"

namespace velmarox {
namespace {

// Lives from showing the dialog to its response.
struct PendingDialog {
    AnswerChannel answer;
    // Set only for open with multiple, so the handler sends the list of all chosen paths rather
    // than one filename.
    bool multiple = false;
    bool yes_no = false;  // ask and confirm answer true or false
};

// A chooser that accepted without a file (it should not) answers as if cancelled.
std::string path_json(char* filename) {
    // Takes over the g_malloc'd string GTK returned, so the name is freed here in both branches; a
    // null name becomes the JSON literal null.
    GCharPtr owned(filename);
    return owned ? json_string(owned.get()) : "null";
}

void on_file_response(GtkNativeDialog* dialog, int response, gpointer data) {
    // Frees the state created by the show function when the handler returns, and owned takes over
    // the reference the chooser was created with.
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    GObjectPtr<GtkNativeDialog> owned(dialog);
    // Cancel, closing the chooser or any response other than accept answers null.
    if (response != GTK_RESPONSE_ACCEPT) {
        pending->answer(reply_json("null"));
        return;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (!pending->multiple) {
        pending->answer(reply_json(path_json(gtk_file_chooser_get_filename(chooser))));
        return;
    }
    std::string list = "[";
    // Each name in the list is newly allocated and freed by path_json, so g_slist_free below frees
    // only the list nodes; chosen files /a and /b give ["/a","/b"].
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = names; it != nullptr; it = it->next) {
        if (it != names) list += ',';
        list += path_json(static_cast<char*>(it->data));
    }
    g_slist_free(names);
    pending->answer(reply_json(list + "]"));
}

void show_file_dialog(GtkWindow* parent, bool save, const FileDialogOptions& options, AnswerChannel answer) {
    // Save wins over directory: save with directory true still opens a save chooser.
    const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = options.title ? options.title->c_str() : nullptr;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title, parent, action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // A save chooser names one file, so multiple is ignored for it; the same rule sets the pending
    // flag below.
    gtk_file_chooser_set_select_multiple(chooser, !save && options.multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options.default_path) {
        const std::string& path = *options.default_path;
        // A directory only sets the folder. For save, a file path such as /home/u/report.txt is
        // split into folder /home/u and suggested name report.txt; otherwise the chooser
        // preselects that file.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (save) {
            GCharPtr folder(g_path_get_dirname(path.c_str()));
            GCharPtr name(g_path_get_basename(path.c_str()));
            gtk_file_chooser_set_current_folder(chooser, folder.get());
            gtk_file_chooser_set_current_name(chooser, name.get());
        } else {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }
    auto* pending = new PendingDialog{std::move(answer), !save && options.multiple, false};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    // The choice is already in response, so the dialog can go before the answer is sent.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Message answers null whatever was pressed; for ask and confirm only the accept button gives
    // true, and the other button or any other response, such as closing the window, gives false.
    if (!pending->yes_no)
        pending->answer(reply_json("null"));
    else
        pending->answer(reply_json(response == GTK_RESPONSE_ACCEPT ? "true" : "false"));
}

void show_message_dialog(GtkWindow* parent, std::string_view command, const MessageDialogOptions& options,
                         AnswerChannel answer) {
    const GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                                     : GTK_MESSAGE_INFO;
    // The "%s" format keeps a percent sign in the message from being read as a format directive.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", options.message.c_str());
    if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
    const bool yes_no = command != "message";
    // Default labels: ask shows Yes and No, confirm OK and Cancel, message only OK; given labels
    // replace them.
    const char* ok = options.ok_label ? options.ok_label->c_str() : command == "ask" ? "_Yes" : "_OK";
    if (yes_no) {
        const char* cancel = options.cancel_label ? options.cancel_label->c_str()
                             : command == "ask"   ? "_No"
                                                  : "_Cancel";
        // Cancel is added before OK so OK comes last, and the default response lets Enter accept.
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_REJECT);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto* pending = new PendingDialog{std::move(answer), false, yes_no};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
}

}  // namespace

void run_dialog_command(GtkWindow* parent, std::string_view command, const nlohmann::json& args,
                        AnswerChannel answer) {
    if (command == "open" || command == "save") {
        auto options = read_file_dialog_options(args, command);
        if (!options) return answer(reject_text(options.error()));
        return show_file_dialog(parent, command == "save", *options, std::move(answer));
    }
    if (command == "ask" || command == "confirm" || command == "message") {
        auto options = read_message_dialog_options(args, command);
        if (!options) return answer(reject_text(options.error()));
        return show_message_dialog(parent, command, *options, std::move(answer));
    }
    // Any other command is not found, named in full as plugin:dialog|COMMAND.
    answer(reject_text(not_found_text(std::string(plugin_prefix) + std::string(dialog_plugin) + "|" +
                                      std::string(command))));
}

}  // namespace velmarox
