#include "platform/linux/file_manager.hpp"

#include <gio/gio.h>

#include <memory>

namespace velmarox::linux_platform {
namespace {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct CharFree {
    void operator()(gchar* s) const { g_free(s); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Sends the message of a GError the call left behind.
std::unexpected<std::string> failure(GError* raw) {
    ErrorPtr error(raw);
    return std::unexpected(std::string(error ? error->message : "unknown D-Bus failure"));
}

}  // namespace

std::expected<void, std::string> show_in_file_manager(const std::string& absolute_path) {
    GError* raw = nullptr;
    std::unique_ptr<gchar, CharFree> uri(g_filename_to_uri(absolute_path.c_str(), nullptr, &raw));
    if (!uri) return failure(raw);
    // GIO's shared session connection: thread-safe, made once and kept for the process.
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) return failure(raw);

    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.get());
    std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    if (!reply) return failure(raw);
    return {};
}

}  // namespace velmarox::linux_platform
