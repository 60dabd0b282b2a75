/*
 * Opens a private GDBus connection to the session bus under a new main context, which it makes
 * thread-default for the constructing thread. It exports one object from introspection XML and,
 * when given a name, requests that bus name. Method calls are dispatched only while that context
 * is iterated, which serve_while and serve_until do on the calling thread. The destructor pops the
 * context, so the object must be destroyed on the thread that built it, and after any inner
 * context pushed later has been popped.
 */
#include "fake_bus_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmarox::testing {

FakeBusService::FakeBusService(const char* introspection_xml, const char* object_path, const std::string& bus_name,
                               const GDBusInterfaceVTable& vtable, void* owner)
    : context_(g_main_context_new()) {
    // The context is pushed before connecting, so the connection and the object's method calls run
    // on this context.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    // If connecting fails, the test is marked failed and nothing is exported; the destructor skips
    // the null connection.
    if (connection_ == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    // With an empty name the connection stays up but exports no object and owns no name.
    if (bus_name.empty()) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    // Only the first interface in the XML is exported.
    g_dbus_connection_register_object(connection_, object_path, node->interfaces[0], &vtable, owner, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (owned == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    g_variant_unref(owned);
}

FakeBusService::~FakeBusService() {
    if (connection_ != nullptr) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

InvokeRun FakeBusService::serve_while(const std::vector<nlohmann::json>& commands, const InvokeOptions& options) {
    std::atomic<bool> done = false;
    InvokeRun run;
    // The program runs on another thread because this thread must keep iterating the context to
    // answer the calls it makes. run and done are captured by reference and are safe to use
    // because of the join below.
    std::thread invoke([&] {
        run = run_invoke(commands, options);
        done = true;
        // The wakeup makes the blocking iteration return, so the loop sees done.
        g_main_context_wakeup(context_);
    });
    while (!done) g_main_context_iteration(context_, TRUE);
    invoke.join();
    return run;
}

void FakeBusService::serve_until(const std::function<bool()>& done) {
    // A 10 ms timer that does nothing but wake the blocking iteration, so done() is rechecked even
    // when no bus traffic arrives.
    GSource* tick = g_timeout_source_new(10);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context_);
    while (!done()) g_main_context_iteration(context_, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
}

}  // namespace velmarox::testing
