#pragma once
// An open zip archive: its file and its parsed central directory (ZIP64 included), and reading
// one entry whole into memory with its CRC-32 checked. Multi-disk archives and encrypted
// entries are refused.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"

namespace velmarox {

// Entries are read whole into memory; larger ones are refused rather than risking the process.
inline constexpr std::uint64_t max_entry_size = 512ULL * 1024 * 1024;

struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

class ZipArchive {
public:
    // A file that cannot be opened is an `Io` error; one that is no zip archive, has a damaged
    // directory or spans several disks is a `Zip` error.
    static AppResult<ZipArchive> open(const std::string& path);

    const std::vector<ZipEntry>& entries() const { return entries_; }

    // The entry with exactly this name (byte for byte, folder prefix included).
    AppResult<std::vector<std::uint8_t>> read(std::string_view name);
    AppResult<std::vector<std::uint8_t>> read(const ZipEntry& entry);

private:
    ZipArchive(std::ifstream file, std::uint64_t size, std::vector<ZipEntry> entries)
        : file_(std::move(file)), size_(size), entries_(std::move(entries)) {}

    std::ifstream file_;
    std::uint64_t size_;
    std::vector<ZipEntry> entries_;
};

}  // namespace velmarox
