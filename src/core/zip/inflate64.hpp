#pragma once
// Decoder for enhanced deflate (zip method 9): deflate with a 64 KiB window, length code 285
// carrying 16 extra bits and the distance codes 30 and 31. No Debian library decodes it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velmarox {

// The message used when a stream would expand past the size its entry declares.
inline constexpr const char* longer_than_declared_text = "entry data is longer than its declared size";

// Decodes one whole stream. Output past `size_limit` bytes is an error, so a crafted stream
// cannot grow without bound; trailing input after the final block is ignored.
std::expected<std::vector<std::uint8_t>, std::string> inflate64(std::span<const std::uint8_t> input,
                                                                std::size_t size_limit);

}  // namespace velmarox
