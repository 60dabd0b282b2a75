#pragma once
// Argument extraction for one invocation, in the order a command declares its keys. Each step
// gives the value or the rejection (as JSON text) that ends the invocation.

#include <expected>
#include <string>
#include <string_view>

#include "dispatch/app.hpp"
#include "dispatch/invocation.hpp"
#include "error/command_error.hpp"
#include "json/json_writer.hpp"
#include "request/request_reader.hpp"

namespace velmarox {

using Rejection = std::string;  // a JSON value
template <class T>
using Extracted = std::expected<T, Rejection>;

class CommandCall {
public:
    CommandCall(App& app, Invocation& invocation) : app_(app), invocation_(invocation) {}

    App& app() { return app_; }
    Invocation& invocation() { return invocation_; }
    std::string_view command() const { return invocation_.name; }

    // A shared object that may be missing from the managed state.
    template <class T>
    Extracted<T*> shared(T* object, std::string_view key) const {
        if (object == nullptr) return std::unexpected(not_managed(key));
        return object;
    }

    // The request record under "req", read by `reader` (a ReadResult-returning function).
    template <class Reader>
    auto req(Reader&& reader) const -> Extracted<typename decltype(reader(std::declval<const nlohmann::json&>()))::value_type> {
        const nlohmann::json* member = find("req");
        if (member == nullptr) return std::unexpected(invalid_args("req", missing_key("req")));
        auto value = reader(*member);
        if (!value) return std::unexpected(invalid_args("req", value.error()));
        return std::move(*value);
    }

    // The text under "name".
    Extracted<std::string> name_argument() const;

private:
    const nlohmann::json* find(std::string_view key) const;
    std::string missing_key(std::string_view key) const;
    Rejection invalid_args(std::string_view key, std::string_view inner) const;
    Rejection not_managed(std::string_view key) const;

    App& app_;
    Invocation& invocation_;
};

// Turns a body's outcome into the invocation's answer.
Answer reply_json(std::string json_text);
Answer reject(const CommandError& error);
Answer reject_text(std::string_view plain_text);
inline Answer rejection(Rejection json_value) { return {false, std::move(json_value)}; }

}  // namespace velmarox
