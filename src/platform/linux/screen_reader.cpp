/*
 * Asks the accessibility bus, over the session D-Bus, for its ScreenReaderEnabled status property
 * and reports whether it is true.
 */
#include "platform/linux/screen_reader.hpp"

#include <gio/gio.h>

#include <memory>

#include "platform/linux/glib_ptr.hpp"

namespace velmarox {
namespace {

// Half a second, so a bus that does not answer holds the caller only briefly.
constexpr int answer_limit_ms = 500;

}  // namespace

bool screen_reader_enabled() {
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus) return false;
    // NO_AUTO_START asks only an already running accessibility bus and does not launch one.
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, answer_limit_ms, nullptr, &raw_error));
    error.reset(raw_error);
    if (!reply) return false;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    GVariantPtr value(boxed);
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
}

}  // namespace velmarox
