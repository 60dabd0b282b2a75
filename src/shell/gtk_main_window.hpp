#pragma once
// The window "main" on GTK 3: a toplevel holding the web view, and what commands may ask of it
// (developer tools, the pop-up menu).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_context.hpp"
#include "dispatch/window.hpp"

namespace velmarox {

class GtkMainWindow final : public Window {
  public:
    // Closing the window ends the event loop, after which the shell ends the process.
    GtkMainWindow(const WindowConfig& config, std::string_view icon_png);
    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    std::string label() const override { return std::string(config_.label); }
    std::optional<bool> devtools_open() const override;
    void set_devtools_open(bool open) override;
    std::expected<std::unique_ptr<ContextMenu>, std::string> create_menu(
        std::span<const std::string_view> items) override;
    std::expected<void, std::string> popup_at_pointer(ContextMenu& menu) override;

    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
    WebKitWebView* web_view() const { return view_; }
    // Puts `view` in the window in place of the current one.
    void set_web_view(WebKitWebView* view);
    void show();

  private:
    const WindowConfig& config_;
    GtkWidget* window_;  // a toplevel: GTK owns it
    WebKitWebView* view_ = nullptr;
};

}  // namespace velmarox
