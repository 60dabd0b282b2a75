#pragma once
// One zip library file: its path and, after the first read, its open archive, kept for every
// later read through the same object. Used by one thread at a time; a directory cache given at
// creation may be shared with other objects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"

namespace velmarox {

class ZipArchive;
class ZipDirectoryCache;

class ZipLibraryFile {
public:
    // The cache, when given, must outlive the object.
    explicit ZipLibraryFile(std::string path, ZipDirectoryCache* cache = nullptr);
    ~ZipLibraryFile();
    ZipLibraryFile(ZipLibraryFile&&) noexcept;
    ZipLibraryFile& operator=(ZipLibraryFile&&) noexcept;

    const std::string& path() const { return path_; }
    // The whole content of the entry with exactly this name (opening the archive if needed).
    AppResult<std::vector<std::uint8_t>> read_zip_entry(std::string_view entry_name);

private:
    std::string path_;
    ZipDirectoryCache* cache_;
    std::unique_ptr<ZipArchive> archive_;
};

}  // namespace velmarox
