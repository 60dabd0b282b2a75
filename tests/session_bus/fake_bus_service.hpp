#pragma once
// A stand-in D-Bus service on the test's own session bus: one object at `object_path`, the bus
// name `bus_name` (left unowned when empty), answered while serve_while runs velmarox-invoke on
// another thread, or until serve_until's condition holds.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "support/invoke_runner.hpp"

namespace velmarox::testing {

class FakeBusService {
public:
    FakeBusService(const char* introspection_xml, const char* object_path, const std::string& bus_name,
                   const GDBusInterfaceVTable& vtable, void* owner);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    InvokeRun serve_while(const std::vector<nlohmann::json>& commands, const InvokeOptions& options);
    // Answers calls until `done` holds; `done` is checked at least every 10 ms.
    void serve_until(const std::function<bool()>& done);

  private:
    GMainContext* context_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace velmarox::testing
