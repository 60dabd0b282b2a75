#pragma once
// The parsed central directory of the last archive opened through the cache, kept while that
// archive's file stays as it was (same path, device, inode, size, modification and change
// times), so playing clip after clip of one library parses its directory once. Safe to use
// from several threads.

#include <memory>
#include <mutex>
#include <string>

#include "platform/regular_file.hpp"
#include "zip/zip_archive.hpp"

namespace velmarox {

class ZipDirectoryCache {
public:
    // The directory kept for this path in exactly this state, or null.
    std::shared_ptr<const ZipDirectory> find(const std::string& path, const FileIdentity& identity) const;
    // Replaces whatever was kept.
    void keep(const std::string& path, const FileIdentity& identity, std::shared_ptr<const ZipDirectory> directory);

private:
    mutable std::mutex mutex_;
    std::string path_;
    FileIdentity identity_;
    std::shared_ptr<const ZipDirectory> directory_;
};

}  // namespace velmarox
