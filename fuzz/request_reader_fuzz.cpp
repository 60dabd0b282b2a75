// Command arguments come from the page: any text must be parsed or refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "request/request_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = velmarox::parse_arguments(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    (void)velmarox::describe_value(*parsed);
    (void)velmarox::read_i32(*parsed);
    (void)velmarox::read_empty_record(*parsed, "DiagnoseRequest");
    return 0;
}
