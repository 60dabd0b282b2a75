// Library YAML reader: any bytes give a Library or a Yaml error, never a crash; whatever is read
// is written back by library_to_yaml and reads back as the same library.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/library_yaml.hpp"
#include "text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The callers hand over UTF-8 only.
    if (!velmarox::is_valid_utf8(text)) return -1;
    const auto library = velmarox::parse_library(text);
    if (!library) return 0;
    const auto yaml = velmarox::library_to_yaml(*library);
    if (!yaml) std::abort();
    const auto again = velmarox::parse_library(*yaml);
    if (!again || !(*again == *library)) std::abort();
    return 0;
}
