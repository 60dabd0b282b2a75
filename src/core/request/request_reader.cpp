/*
 * Turns a command's JSON argument into request records and builds the exact rejection texts.
 * parse_arguments first bounds the nesting with a bracket scan and only then parses without
 * exceptions. read_record maps an object's members by name, or an array's elements by position,
 * onto a RecordSpec and hands each value to the caller's read_field. read_text_record shows the
 * usual pairing with read_string and store_field. describe_value and the invalid_* helpers supply
 * the wording of every failure.
 */
#include "request/request_reader.hpp"

#include <charconv>
#include <limits>

#include "error/quoted.hpp"
#include "json/json_writer.hpp"

namespace velmarox {
namespace {

using nlohmann::json;

std::string invalid_type(const json& value, std::string_view expected) {
    std::string out = "invalid type: " + describe_value(value) + ", expected ";
    out += expected;
    return out;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    std::string out = "invalid length " + std::to_string(length) + ", expected ";
    out += expected;
    return out;
}

// Used when an array has more elements than the record has fields, giving for example "invalid
// length 3, expected fewer elements in array".
std::string fewer_elements(std::size_t length) { return invalid_length(length, "fewer elements in array"); }

// A PlayRequest with two fields gives "struct PlayRequest with 2 elements"; a record with one
// field gives "1 element".
std::string array_expectation(const RecordSpec& spec) {
    std::string out = "struct ";
    out += spec.name;
    out += " with " + std::to_string(spec.fields.size()) + (spec.fields.size() == 1 ? " element" : " elements");
    return out;
}

// Depth of the deepest array/object in a JSON text, counted without parsing it.
int nesting_depth(std::string_view text) {
    // Run before the parse, so text nested past the limit is refused without being parsed.
    // Brackets inside strings do not count.
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so \" inside a string does not end it.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

template <class Int>
ReadResult<Int> read_integer(const json& value, std::string_view type_name) {
    // Non-negative JSON integers arrive as unsigned and are compared in uint64. For example,
    // 3000000000 read as i32 gives "invalid value: integer `3000000000`, expected i32".
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return std::unexpected("invalid value: integer `" + std::to_string(v) + "`, expected " +
                                   std::string(type_name));
        return static_cast<Int>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        // For i64 this range test always passes; for i32 it catches values such as -3000000000.
        if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
            return std::unexpected("invalid value: integer `" + std::to_string(v) + "`, expected " +
                                   std::string(type_name));
        return static_cast<Int>(v);
    }
    // Floats, strings and every other kind are a type error, for example "invalid type: floating
    // point `1.5`, expected i32".
    return std::unexpected(invalid_type(value, type_name));
}

}  // namespace

ReadResult<json> parse_arguments(std::string_view text) {
    if (nesting_depth(text) > max_argument_depth)
        return std::unexpected("the command argument is nested deeper than " + std::to_string(max_argument_depth) +
                               " levels");
    // With exceptions off, malformed input gives a discarded value instead of a throw.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(std::string("the command argument is not valid JSON"));
    return parsed;
}

std::string describe_value(const json& value) {
    switch (value.type()) {
        case json::value_t::string: return "string " + quoted_form(value.get_ref<const std::string&>());
        case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_float: {
            std::string out = "floating point `";
            append_json_real(out, value.get<double>());
            return out + "`";
        }
        case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        // Null, binary and discarded values are all described as null.
        case json::value_t::null:
        case json::value_t::binary:
        case json::value_t::discarded: return "null";
    }
    return "null";
}

ReadResult<std::string> read_string(const json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

ReadResult<std::int32_t> read_i32(const json& value) { return read_integer<std::int32_t>(value, "i32"); }

ReadResult<std::int64_t> read_i64(const json& value) { return read_integer<std::int64_t>(value, "i64"); }

ReadResult<std::optional<std::string>> read_optional_string(const json* value) {
    // Any other non-string kind is rejected by read_string.
    if (value == nullptr || value->is_null()) return std::optional<std::string>{};
    auto text = read_string(*value);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>{std::move(*text)};
}

ReadResult<void> read_record(const json& value, const RecordSpec& spec,
                             const std::function<ReadResult<void>(std::size_t, const json*)>& read_field) {
    if (value.is_object()) {
        std::vector<bool> seen(spec.fields.size(), false);
        // Members are visited in ascending key order (the object keeps them sorted).
        for (const auto& [key, member] : value.items()) {
            // Each member is compared with every field name. A key matching none is ignored, and
            // the first failing field ends the read.
            for (std::size_t i = 0; i < spec.fields.size(); ++i) {
                if (spec.fields[i].name != key) continue;
                seen[i] = true;
                if (auto r = read_field(i, &member); !r) return r;
            }
        }
        // Absent fields are handled in declaration order. The first required one is reported, for
        // example "missing field `text`", and optional ones go to read_field as nullptr.
        for (std::size_t i = 0; i < spec.fields.size(); ++i) {
            if (seen[i]) continue;
            if (!spec.fields[i].optional)
                return std::unexpected("missing field `" + std::string(spec.fields[i].name) + "`");
            if (auto r = read_field(i, nullptr); !r) return r;
        }
        return {};
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < spec.fields.size(); ++i) {
            // A short array fails at the first missing position, after the earlier fields were
            // already read. One element for two fields gives "invalid length 1, expected struct
            // PlayRequest with 2 elements".
            if (i >= value.size()) return std::unexpected(invalid_length(value.size(), array_expectation(spec)));
            if (auto r = read_field(i, &value[i]); !r) return r;
        }
        // Extra elements are reported only after every field was read, so a bad field is reported
        // ahead of an overlong array.
        if (value.size() > spec.fields.size()) return std::unexpected(fewer_elements(value.size()));
        return {};
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(spec.name)));
}

ReadResult<std::string> read_text_record(const json& value, std::string_view record_name) {
    static constexpr FieldSpec fields[]{{"text"}};
    std::string text;
    // The single field is required, so read_field never receives nullptr and *field is valid.
    auto read = read_record(value, RecordSpec{record_name, fields},
                            [&](std::size_t, const json* field) { return store_field(read_string(*field), text); });
    if (!read) return std::unexpected(read.error());
    return text;
}

ReadResult<void> read_empty_record(const json& value, std::string_view record_name) {
    // Members of any name are ignored; only a non-empty array is refused.
    if (value.is_object()) return {};
    if (value.is_array()) {
        if (value.empty()) return {};
        return std::unexpected(fewer_elements(value.size()));
    }
    return std::unexpected(invalid_type(value, "struct " + std::string(record_name)));
}

}  // namespace velmarox
