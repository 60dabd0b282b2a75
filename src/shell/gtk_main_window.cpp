/*
 * Builds the GTK toplevel for the window "main" from its configuration and holds the single web
 * view in it, which set_web_view can replace. Developer tools and pop-up menus act on that view:
 * create_menu builds a GtkContextMenu that popup_at_pointer later places under the pointer.
 * Destroying the toplevel quits the GTK main loop.
 */
#include "gtk_main_window.hpp"

#include "platform/linux/glib_ptr.hpp"

namespace velmarox {
namespace {

class GtkContextMenu final : public ContextMenu {
  public:
    // g_object_ref_sink takes the floating reference of a new menu, so the menu lives until the
    // destructor unrefs it; copying is deleted so that single unref happens once.
    explicit GtkContextMenu(GtkWidget* menu) : menu_(GTK_MENU(g_object_ref_sink(menu))) {}
    ~GtkContextMenu() override { g_object_unref(menu_); }
    GtkContextMenu(const GtkContextMenu&) = delete;
    GtkContextMenu& operator=(const GtkContextMenu&) = delete;
    GtkMenu* menu() const { return menu_; }

  private:
    GtkMenu* menu_;
};

void set_icon(GtkWindow* window, std::string_view png) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    // Writing and closing must both succeed for a pixbuf; it stays owned by the loader, and
    // gtk_window_set_icon keeps its own reference.
    const bool loaded = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                                png.size(), nullptr) &&
                        gdk_pixbuf_loader_close(loader.get(), nullptr);
    // The icon is decoration: a window without it is still the window.
    if (GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
        gtk_window_set_icon(window, pixbuf);
}

}  // namespace

// config_ keeps a reference, so the configuration must outlive the window.
GtkMainWindow::GtkMainWindow(const WindowConfig& config, std::string_view icon_png)
    : config_(config), window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    GtkWindow* window = gtk_window();
    gtk_window_set_title(window, std::string(config.title).c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    set_icon(window, icon_png);
    // Destroying the toplevel, by the user or through the page's close request, ends gtk_main.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
}

void GtkMainWindow::set_web_view(WebKitWebView* view) {
    // The toplevel holds one child, so the old view is destroyed before the new one is added; a
    // view added after show needs its own show, while one added earlier is shown by show_all.
    if (view_ != nullptr) gtk_widget_destroy(GTK_WIDGET(view_));
    view_ = view;
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    if (gtk_widget_get_visible(window_)) gtk_widget_show(GTK_WIDGET(view));
}

void GtkMainWindow::show() {
    // A window configured hidden stays unshown, and so does its view.
    if (!config_.visible) return;
    gtk_widget_show_all(window_);
    if (config_.focused) gtk_window_present(gtk_window());
}

std::optional<bool> GtkMainWindow::devtools_open() const {
    // nullopt tells the caller there is no view yet.
    if (view_ == nullptr) return std::nullopt;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    // A detached inspector has its own view while it is shown.
    return webkit_web_inspector_is_attached(inspector) ||
           webkit_web_inspector_get_web_view(inspector) != nullptr;
}

void GtkMainWindow::set_devtools_open(bool open) {
    if (view_ == nullptr) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (open)
        webkit_web_inspector_show(inspector);
    else
        webkit_web_inspector_close(inspector);
}

std::expected<std::unique_ptr<ContextMenu>, std::string> GtkMainWindow::create_menu(
    std::span<const std::string_view> items) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto item : items)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(std::string(item).c_str()));
    gtk_widget_show_all(menu);
    return std::make_unique<GtkContextMenu>(menu);
}

std::expected<void, std::string> GtkMainWindow::popup_at_pointer(ContextMenu& menu) {
    // The view's GdkWindow is preferred; a widget not yet realised, or a seat without a pointer,
    // gives an error text instead of a menu.
    GtkWidget* anchor = view_ != nullptr ? GTK_WIDGET(view_) : window_;
    GdkWindow* surface = gtk_widget_get_window(anchor);
    if (surface == nullptr) return std::unexpected("the window is not on screen");
    // A command is not a GDK event, so there is no trigger event: place the menu at the pointer.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::unexpected("no pointer device to show the menu at");
    int x = 0;
    int y = 0;
    gdk_window_get_device_position(surface, pointer, &x, &y, nullptr);
    // A 1 by 1 rectangle at the pointer, in coordinates of surface, anchors the menu's top left
    // corner there.
    const GdkRectangle at{x, y, 1, 1};
    // menu must come from create_menu, since it is taken as a GtkContextMenu.
    gtk_menu_popup_at_rect(static_cast<GtkContextMenu&>(menu).menu(), surface, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    return {};
}

}  // namespace velmarox
