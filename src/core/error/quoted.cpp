#include "error/quoted.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace velmarox {
namespace {

// Characters that are not shown as themselves: controls, separators other than the plain space,
// format characters, surrogates, private use and non-characters.
bool is_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0xA0 || c == 0xAD || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF)
        return false;
    if (c == 0x061C || c == 0x180E || (c >= 0xFFF0 && c <= 0xFFFB)) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return false;
    // A code point whose low 16 bits are FFFE or FFFF is one of the two non-characters at the end
    // of every plane.
    if ((c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) return false;
    if (c >= 0xE0000 && c <= 0xE007F) return false;
    return true;
}

void append_hex_escape(std::string& out, std::uint32_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    out += "\\u{";
    out += hex;
    out += '}';
}

std::string quote(std::string_view text, bool escape_single_quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar d = decode_utf8_char(text, i);
        // A zero length means no valid character starts at i. Only that one byte is escaped and
        // decoding resumes at the next byte, so one bad byte does not swallow the valid text after
        // it.
        if (d.length == 0) {
            // Not UTF-8: show the raw byte rather than lose it.
            out += "\\x";
            static constexpr char digits[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(text[i]);
            out += digits[b >> 4];
            out += digits[b & 0xF];
            ++i;
            continue;
        }
        const char32_t c = d.code_point;
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            case '\'':
                out += escape_single_quote ? "\\'" : "'";
                break;
            default:
                if (is_printable(c)) {
                    // The character's original bytes are copied, so non-ASCII text stays raw UTF-8
                    // and is not escaped.
                    out.append(text.substr(i, d.length));
                } else {
                    append_hex_escape(out, static_cast<std::uint32_t>(c));
                }
        }
        i += d.length;
    }
    out += '"';
    return out;
}

}  // namespace

std::string quoted_form(std::string_view text) { return quote(text, false); }

std::string quoted_path(std::string_view path) { return quote(path, true); }

std::string debug_optional(const std::optional<std::string>& text) {
    // An absent text gives None without quotes; a present one gives Some around its quoted form.
    return text ? "Some(" + quoted_form(*text) + ")" : "None";
}

}  // namespace velmarox
