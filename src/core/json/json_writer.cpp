/*
 * Writes compact JSON into one growing string. JsonWriter keeps a stack with one flag per open
 * object or array, and before_value uses it to put a comma before every value but the first in a
 * container. end_object and end_array only pop that stack, so each begin needs its matching end.
 */
#include "json/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace velmarox {

namespace {

// Whether one of the eight bytes of `word` is a control character, a quote or a backslash: each
// test sets the top bit of a byte that is below the value compared with, or equal to it.
bool needs_escape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t tops = 0x8080808080808080u;
    // Subtracting the value from each byte borrows into the top bit only for bytes below it, and
    // ~bytes keeps that bit only for bytes under 0x80, so bytes of non-ASCII UTF-8 never match.
    const auto below = [&](std::uint64_t bytes, unsigned char value) {
        return (bytes - ones * value) & ~bytes & tops;
    };
    // XOR turns each quote or backslash byte into zero, which below(..., 1) then flags.
    return (below(word, 0x20) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1)) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Room for the whole text at once: a long text grows the output by one step, not by doubling
    // through copies of itself.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Bytes that need no escape are copied in runs; most text is found clean eight bytes at a time.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint64_t word = 0;
        // Skips whole clean eight-byte words; memcpy reads the word because text.data() + i need
        // not be aligned.
        while (i + sizeof word <= text.size()) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if (needs_escape(word)) break;
            i += sizeof word;
        }
        // Reaching the end while skipping words means the rest is clean; the final append after
        // the loop copies it.
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the clean run before the escape and restarts it after the escaped byte. For a"b,
        // a is copied, \" is written, run moves to 2, and the final append copies b.
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void append_json_real(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form gives the shortest digits and the decimal exponent; lay them out ourselves.
    char buf[64];
    // Without a precision, scientific to_chars gives the shortest digits that read back as the
    // same double; 1500.0 comes out as 1.5e+03.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const auto e_pos = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    int exp10 = 0;
    const auto exp_text = sci.substr(e_pos + 1);
    // from_chars does not accept a leading plus sign, so it is skipped; a minus is parsed.
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(),
                    exp10);
    const int length = static_cast<int>(digits.size());
    const int point = exp10 + 1;  // position of the decimal point after the first `point` digits
    // Integral values up to 16 digits are padded with zeros and get .0: 1.5e+03 has digits 15 and
    // point 4, giving 1500.0.
    if (length <= point && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (0 < point && point <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    } else if (-5 < point && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

void JsonWriter::before_value() {
    // A value right after a key follows its colon, and the key has already taken the comma and
    // cleared the first flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_in_container_.empty()) {
        if (!first_in_container_.back()) out_ += ',';
        first_in_container_.back() = false;
    }
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    first_in_container_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    first_in_container_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    first_in_container_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    first_in_container_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
    return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text) {
    return text ? string(*text) : null();
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::real(double value) {
    before_value();
    append_json_real(out_, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
    before_value();
    out_ += json_text;
    return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::object:
            begin_object();
            for (const auto& [k, member] : v.items()) {
                key(k);
                value(member);
            }
            return end_object();
        case T::array:
            begin_array();
            for (const auto& element : v) value(element);
            return end_array();
        case T::string: return string(v.get_ref<const std::string&>());
        case T::boolean: return boolean(v.get<bool>());
        case T::number_integer: return integer(v.get<std::int64_t>());
        // Unsigned values are written here because integer takes a signed 64-bit value, which
        // cannot hold one above its maximum.
        case T::number_unsigned: {
            before_value();
            out_ += std::to_string(v.get<std::uint64_t>());
            return *this;
        }
        case T::number_float: return real(v.get<double>());
        case T::binary:
        // Binary and discarded values have no JSON text of their own and are written as null.
        case T::discarded:
        case T::null: return null();
    }
    return null();
}

}  // namespace velmarox
