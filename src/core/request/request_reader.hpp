#pragma once
// Reading request records out of a command's JSON argument. Every record follows the same rules:
// object form (members by name, unknown ones ignored, missing ones reported in declaration order)
// or array form (fields in declaration order); the rejection texts are part of the wire protocol,
// e.g. "missing field `text`" or "invalid length 1, expected struct PlayRequest with 2 elements".

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmarox {

using ReadError = std::string;
template <class T>
using ReadResult = std::expected<T, ReadError>;

// Deepest nesting of arrays and objects accepted in a command argument.
inline constexpr int max_argument_depth = 128;

// Parses the argument text of one invocation. A member given twice keeps its last value.
ReadResult<nlohmann::json> parse_arguments(std::string_view text);

// How the value of a wrong kind is described in rejections: string "x", integer `1`,
// floating point `1.5`, boolean `true`, null, sequence, map.
std::string describe_value(const nlohmann::json& value);

ReadResult<std::string> read_string(const nlohmann::json& value);
ReadResult<std::int32_t> read_i32(const nlohmann::json& value);
ReadResult<std::int64_t> read_i64(const nlohmann::json& value);
// Absent (nullptr) or null gives no text.
ReadResult<std::optional<std::string>> read_optional_string(const nlohmann::json* value);

// Moves a field value that was read into its place in the record; a failure is passed on.
template <class T, class Place>
ReadResult<void> store_field(ReadResult<T>&& read, Place& into) {
    if (!read) return std::unexpected(std::move(read.error()));
    into = std::move(*read);
    return {};
}

struct FieldSpec {
    std::string_view name;
    bool optional = false;  // may be absent or null
};

struct RecordSpec {
    std::string_view name;  // e.g. "PlayRequest"
    std::span<const FieldSpec> fields;
};

// Checks the record's shape and calls `read_field(index, value)` for every field in visiting
// order; `value` is nullptr for an absent optional field. Returns the first failure.
ReadResult<void> read_record(const nlohmann::json& value, const RecordSpec& spec,
                             const std::function<ReadResult<void>(std::size_t, const nlohmann::json*)>& read_field);

// A record whose one field is the text "text", e.g. SpeakRequest.
ReadResult<std::string> read_text_record(const nlohmann::json& value, std::string_view record_name);

// Field-less records accept any object and the empty array.
ReadResult<void> read_empty_record(const nlohmann::json& value, std::string_view record_name);

// The reader of a field-less record for a command's "req": only the shape is checked.
inline auto fieldless_record(std::string_view record_name) {
    return [record_name](const nlohmann::json& value) -> ReadResult<std::monostate> {
        if (auto read = read_empty_record(value, record_name); !read) return std::unexpected(read.error());
        return std::monostate{};
    };
}

}  // namespace velmarox
