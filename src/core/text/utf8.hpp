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
DecodedChar decode_utf8_char(std::string_view bytes, std::size_t at);

bool is_valid_utf8(std::string_view bytes);

}  // namespace velmarox
