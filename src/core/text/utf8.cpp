#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace velmarox {

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Most text is ASCII, taken eight bytes at a time; only the rest needs decoding.
        std::uint64_t word = 0;
        if (i + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const DecodedChar c = decode_utf8_char(bytes, i);
        if (c.length == 0 || (c.code_point >= 0xD800 && c.code_point <= 0xDFFF)) return false;
        i += c.length;
    }
    return true;
}

}  // namespace velmarox
