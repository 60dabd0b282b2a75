#pragma once
// Expands the data of one zip entry by its compression method: stored, deflate, enhanced
// deflate, bzip2, LZMA, Zstandard and XZ. The result is exactly the declared size or an error.

#include <cstdint>
#include <span>
#include <vector>

#include "error/app_error.hpp"

namespace velmarox {

bool is_supported_method(std::uint16_t method);

// Corrupt data, data that ends early, and data that expands past or falls short of
// `declared_size` are `Io` errors; an unsupported method is a `Zip` error.
AppResult<std::vector<std::uint8_t>> decompress_entry(std::uint16_t method,
                                                      std::span<const std::uint8_t> data,
                                                      std::uint64_t declared_size);

}  // namespace velmarox
