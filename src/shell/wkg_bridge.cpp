/*
 * Carries each page call from a WebKit script message to the core, and its one answer back to the
 * page's promise. on_message wraps the reply in a shared PendingReply, reads the cmd and args
 * strings, and hands them to dispatch. dispatch checks the web view's origin and parses the
 * arguments, then sends plugin commands to the dialog plugin and the rest to invoke_handler. Every
 * answer passes through an AnswerChannel that posts the send to the default main context, so the
 * reply is made on the main loop whichever thread answered.
 */
#include "wkg_bridge.hpp"

#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "bridge_scripts.hpp"
#include "dispatch/command_call.hpp"
#include "dispatch/invoke_handler.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "gtk_dialog_plugin.hpp"
#include "origin.hpp"
#include "plugin_commands.hpp"
#include "request/request_reader.hpp"

namespace velmarox {
namespace {

// Passed to route_plugin_command as the set of plugins present in this shell.
constexpr std::array<std::string_view, 1> present_plugins{dialog_plugin};

// The page's pending promise: the kept reply and the script context it came from.
class PendingReply {
  public:
    // Takes its own references on the reply and the script context, so both outlive the signal
    // handler that delivered them; the destructor drops both.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(Answer answer) {
        // answer.json is already JSON text, so it is spliced into an envelope: an ok answer of 42
        // becomes {"ok":true,"value":42}.
        const std::string_view head = answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
        std::string text;
        try {
            // Sized once, and the answer let go before the script engine takes its own copy: a
            // large reply is held twice at most on its way to the page.
            text.reserve(head.size() + answer.json.size() + 1);
            text.append(head).append(answer.json) += '}';
        } catch (const std::bad_alloc&) {
            // When the buffer cannot be had, the page still gets a rejection, built from a short
            // generic error.
            text = "{\"ok\":false,\"value\":" + reject(CommandError::generic("out of memory")).json + "}";
        }
        answer.json = std::string();
        // The string is created in the message's own script context and returned through the kept
        // reply, which settles the page's promise.
        GObjectPtr<JSCValue> value(jsc_value_new_string(context_, text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// Sends on the main loop whichever thread answers; a second answer is dropped.
AnswerChannel answer_channel(std::shared_ptr<PendingReply> pending) {
    return [pending = std::move(pending)](Answer answer) mutable {
        // pending is moved into the first Delivery, which leaves it null, so every later call
        // returns here.
        if (!pending) return;
        struct Delivery {
            std::shared_ptr<PendingReply> pending;
            Answer answer;
        };
        // Kept on the heap until the main context is done with it: the destroy notify below
        // deletes it, after the callback has sent the answer.
        auto* delivery = new Delivery{std::move(pending), std::move(answer)};
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean {
                auto* d = static_cast<Delivery*>(data);
                d->pending->send(std::move(d->answer));
                return G_SOURCE_REMOVE;
            },
            delivery, +[](gpointer data) { delete static_cast<Delivery*>(data); });
    };
}

// Gives a value only when message is an object and the property is a string. A missing, null or
// numeric property gives nullopt, which on_message turns into a rejection.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return std::nullopt;
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

}  // namespace

void Bridge::attach(WebKitUserContentManager* manager) {
    // The detail after "::" limits the connection to messages sent to this handler name.
    const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler_name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name,
                                                                           bridge_world_name);
    // Both scripts are injected only into top frames whose URI is the capability origin followed
    // by any path.
    const std::string allowed = std::string(context_.capability().origin) + "/*";
    const char* allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* isolated = webkit_user_script_new_for_world(
        std::string(isolated_world_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world_name, allow_list, nullptr);
    WebKitUserScript* page =
        webkit_user_script_new(std::string(page_world_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, isolated);
    webkit_user_content_manager_add_script(manager, page);
    webkit_user_script_unref(isolated);
    webkit_user_script_unref(page);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
    auto channel = answer_channel(std::make_shared<PendingReply>(reply, jsc_value_get_context(message)));
    const auto name = string_property(message, "cmd");
    const auto args = string_property(message, "args");
    if (!name || !args) {
        channel(reject_text("a call needs a command name and its arguments as JSON text"));
        // TRUE tells WebKit this handler answers the reply itself, through the channel that holds
        // it.
        return TRUE;
    }
    static_cast<Bridge*>(self)->dispatch(*name, *args, std::move(channel));
    return TRUE;
}

void Bridge::dispatch(const std::string& name, const std::string& args_text, AnswerChannel answer) {
    // The handler is not told which frame called; the scripts only reach our own top frame, and a
    // page that somehow got elsewhere is refused here as well.
    const char* uri = window_.web_view() != nullptr ? webkit_web_view_get_uri(window_.web_view()) : nullptr;
    // A missing web view or URI leaves an empty origin, which goes through the same comparison as
    // any other.
    const std::string_view origin = uri != nullptr ? origin_of(uri) : std::string_view{};
    if (origin != context_.capability().origin)
        return answer(reject_text("Command " + name + " not allowed from this page"));

    auto args = parse_arguments(args_text);
    if (!args) return answer(reject_text(args.error()));

    if (is_plugin_command(name)) {
        auto call =
            route_plugin_command(context_.capability(), window_.label(), origin, name, present_plugins);
        if (!call) return answer(reject_text(call.error()));
        // Plugin commands never reach invoke_handler: the dialog command gets the GTK window, the
        // parsed arguments and the answer channel.
        return run_dialog_command(window_.gtk_window(), call->command, *args, std::move(answer));
    }

    // answer is copied, not moved, because it is called again below when no handler takes the
    // name.
    Invocation invocation{name, std::move(*args), &window_, answer};
    if (!invoke_handler(app_, invocation)) answer(reject_text(not_found_text(name)));
}

}  // namespace velmarox
