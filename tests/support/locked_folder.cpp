/*
 * Makes a folder refuse new entries for a LockedFolder's lifetime. A normal user removes write
 * permission with chmod; for root, who bypasses mode bits, the file system's immutable flag is set
 * through ioctl. The destructor undoes only what the constructor managed.
 */
#include "support/locked_folder.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmarox::testing {
namespace {

// Rewrites the inode flags with only the immutable bit changed; false if the folder cannot be
// opened or either ioctl fails.
bool set_immutable(const std::filesystem::path& folder, bool immutable) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = false;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

LockedFolder::LockedFolder(const std::filesystem::path& folder) : folder_(folder) {
    locked_ = ::geteuid() != 0 ? ::chmod(folder.c_str(), 0555) == 0 : set_immutable(folder, true);
}

LockedFolder::~LockedFolder() {
    if (!locked_) return;
    if (::geteuid() != 0) {
        ::chmod(folder_.c_str(), 0755);
    } else {
        set_immutable(folder_, false);
    }
}

}  // namespace velmarox::testing
