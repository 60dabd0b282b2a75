#pragma once
// UTF-8 decoding and strict validation: shortest forms only, nothing above U+10FFFF; the
// validator also refuses surrogate code points.

#include <cstddef>
#include <string_view>

namespace velmarox {

struct DecodedChar {
    char32_t code_point;
    std::size_t length;  // 0 when the bytes at that place are not UTF-8
};

// The character starting at byte `at` (< bytes.size()). Surrogate code points are decoded like
// any other, so that a caller showing raw file names can still name them.
inline DecodedChar decode_utf8_char(std::string_view bytes, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (bytes.size() - at < length) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[at + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF) return {0, 0};
    return {cp, length};
}

bool is_valid_utf8(std::string_view bytes);

}  // namespace velmarox
