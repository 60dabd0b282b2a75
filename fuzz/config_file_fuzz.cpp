// config.json may be edited by hand: any bytes must give settings or a clear error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)velmarox::parse_config_file(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
