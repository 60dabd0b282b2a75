/*
 * A single-slot cache: keep overwrites the one stored path, identity and directory under the
 * mutex, and find returns that directory only on an exact match.
 */
#include "zip/zip_directory_cache.hpp"

namespace velmarox {

std::shared_ptr<const ZipDirectory> ZipDirectoryCache::find(const std::string& path,
                                                            const FileIdentity& identity) const {
    std::lock_guard lock(mutex_);
    if (directory_ && path == path_ && identity == identity_) return directory_;
    return nullptr;
}

void ZipDirectoryCache::keep(const std::string& path, const FileIdentity& identity,
                             std::shared_ptr<const ZipDirectory> directory) {
    std::lock_guard lock(mutex_);
    path_ = path;
    identity_ = identity;
    // Handing out shared pointers lets earlier callers keep using a directory after it is
    // replaced.
    directory_ = std::move(directory);
}

}  // namespace velmarox
