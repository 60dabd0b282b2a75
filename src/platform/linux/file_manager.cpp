/*
 * Asks the desktop's file manager to show one file: the path text is checked, turned into a file
 * URI, and sent to ShowItems on the session bus in a blocking call. Each GLib step that fails
 * turns its GError into message text through failure(), which owns and frees that error.
 */
#include "platform/linux/file_manager.hpp"

#include <gio/gio.h>

#include <memory>

#include "platform/linux/glib_ptr.hpp"
#include "platform/path_text.hpp"

namespace velmarox::linux_platform {
namespace {

// Sends the message of a GError the call left behind.
std::unexpected<std::string> failure(GError* raw) {
    // Owning the error frees it on return; a call that failed without setting one still gives a
    // message.
    GErrorPtr error(raw);
    return std::unexpected(std::string(error ? error->message : "unknown D-Bus failure"));
}

}  // namespace

std::expected<void, std::string> show_in_file_manager(const std::string& absolute_path) {
    if (const auto refused = check_path_text(absolute_path)) return std::unexpected(refused.message());
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(absolute_path.c_str(), nullptr, &raw));
    if (!uri) return failure(raw);
    // GIO's shared session connection: thread-safe, made once and kept for the process.
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) return failure(raw);

    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.get());
    // Blocks until the file manager answers or the bus's default timeout (-1) runs out; the empty
    // string fills the startup id argument, and the reply's content is not read.
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    if (!reply) return failure(raw);
    return {};
}

}  // namespace velmarox::linux_platform
