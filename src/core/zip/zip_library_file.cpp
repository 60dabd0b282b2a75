/*
 * Opens the archive lazily on the first entry read and reuses it for every later read, passing the
 * path and optional cache to ZipArchive::open.
 */
#include "zip/zip_library_file.hpp"

#include "zip/zip_archive.hpp"

namespace velmarox {

ZipLibraryFile::ZipLibraryFile(std::string path, ZipDirectoryCache* cache)
    : path_(std::move(path)), cache_(cache) {}
ZipLibraryFile::~ZipLibraryFile() = default;
ZipLibraryFile::ZipLibraryFile(ZipLibraryFile&&) noexcept = default;
ZipLibraryFile& ZipLibraryFile::operator=(ZipLibraryFile&&) noexcept = default;

AppResult<std::vector<std::uint8_t>> ZipLibraryFile::read_zip_entry(std::string_view entry_name) {
    if (!archive_) {
        auto opened = ZipArchive::open(path_, cache_);
        // A failed open leaves archive_ empty, so the next read tries to open the archive again.
        if (!opened) return std::unexpected(opened.error());
        archive_ = std::make_unique<ZipArchive>(std::move(*opened));
    }
    return archive_->read(entry_name);
}

}  // namespace velmarox
