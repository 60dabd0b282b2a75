#pragma once
// The compact JSON writer behind every reply: no whitespace, members in the order they are
// written, strings escaping only the quote, the backslash and control characters (non-ASCII
// raw), integers in decimal, reals in the shortest form that reads back exactly (non-finite as
// null).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarox {

class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& optional_string(const std::optional<std::string>& text);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& real(double value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // Writes an already parsed value (object members in the value's own order).
    JsonWriter& value(const nlohmann::json& v);
    // Inserts text that is already valid compact JSON.
    JsonWriter& raw(std::string_view json_text);

    // Room for `bytes` of text, so a large reply is not copied while it grows.
    JsonWriter& reserve(std::size_t bytes) {
        out_.reserve(bytes);
        return *this;
    }

    const std::string& text() const& { return out_; }
    std::string take() && { return std::move(out_); }

private:
    void before_value();
    std::string out_;
    std::vector<bool> first_in_container_;
    bool after_key_ = false;
};

void append_json_string(std::string& out, std::string_view text);
// Shortest round-trip digits laid out as 0.0, -0.0, 1500.0, 0.001234, 1e16, 1.5e-7.
void append_json_real(std::string& out, double value);

std::string json_string(std::string_view text);

}  // namespace velmarox
