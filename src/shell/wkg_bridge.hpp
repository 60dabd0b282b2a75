#pragma once
// The bridge between the page and the core on WebKitGTK: the page's invoke(cmd, args) arrives as
// a script message with reply in an isolated world, is routed to the dispatcher or to a plugin,
// and its one answer goes back as the resolution or rejection of the page's promise. Answers may
// come from worker threads; they are sent from the main loop.

#include <webkit2/webkit2.h>

#include "app_context.hpp"
#include "dispatch/app.hpp"
#include "dispatch/invocation.hpp"
#include "gtk_main_window.hpp"

namespace velmarox {

class Bridge {
  public:
    Bridge(App& app, const AppContext& context, GtkMainWindow& window)
        : app_(app), context_(context), window_(window) {}
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Registers the handler and injects the page scripts into the top frame of our origin.
    void attach(WebKitUserContentManager* manager);

  private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    void dispatch(const std::string& name, const std::string& args_text, AnswerChannel answer);

    App& app_;
    const AppContext& context_;
    GtkMainWindow& window_;
};

}  // namespace velmarox
