#include "platform/path_rules.hpp"

namespace velmarox::posix_path {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == separator; }

std::string join(std::string_view base, std::string_view tail) {
    if (is_absolute(tail)) return std::string(tail);
    std::string out(base);
    if (!out.empty() && out.back() != separator) out += separator;
    out += tail;
    return out;
}

}  // namespace velmarox::posix_path

namespace velmarox {

bool is_unicode_text(std::string_view path) {
    for (std::size_t i = 0; i < path.size();) {
        const auto b0 = static_cast<unsigned char>(path[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code_point = 0;
        if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            code_point = b0 & 0x1Fu;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            code_point = b0 & 0x0Fu;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            code_point = b0 & 0x07u;
        } else {
            return false;
        }
        if (i + length > path.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(path[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace velmarox
