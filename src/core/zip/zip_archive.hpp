#pragma once
// An open zip archive: its file and its parsed central directory (ZIP64 included), and reading
// one entry whole into memory with its CRC-32 checked. Multi-disk archives and encrypted
// entries are refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "platform/regular_file.hpp"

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

using ZipDirectory = std::vector<ZipEntry>;

class ZipDirectoryCache;

class ZipArchive {
public:
    // A file that cannot be opened, or that is no plain file, is an `Io` error; one that is no
    // zip archive, has a damaged directory or spans several disks is a `Zip` error. With a
    // cache, a directory it holds for this very file is taken instead of parsing it again.
    static AppResult<ZipArchive> open(const std::string& path, ZipDirectoryCache* cache = nullptr);

    const ZipDirectory& entries() const { return *entries_; }

    // The entry with exactly this name (byte for byte, folder prefix included).
    AppResult<std::vector<std::uint8_t>> read(std::string_view name);
    AppResult<std::vector<std::uint8_t>> read(const ZipEntry& entry);

private:
    ZipArchive(RegularFile file, std::shared_ptr<const ZipDirectory> entries)
        : file_(std::move(file)), entries_(std::move(entries)) {}

    RegularFile file_;
    std::shared_ptr<const ZipDirectory> entries_;
};

}  // namespace velmarox
