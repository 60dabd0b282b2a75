#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <span>
#include <utility>

#include "platform/path_rules.hpp"
#include "platform/path_text.hpp"
#include "platform/regular_file.hpp"

namespace velmarox {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closing can report a write error, so callers that wrote close explicitly.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::error_code last_error() { return {errno, std::generic_category()}; }

std::string parent_folder(const std::string& path) {
    const std::filesystem::path target(path);
    return target.has_parent_path() ? target.parent_path().string() : ".";
}

// A new, not yet existing file beside `path`, named after it so a leftover is recognisable.
std::expected<std::pair<std::string, FileDescriptor>, std::error_code> create_sibling(const std::string& path) {
    const std::string folder = parent_folder(path);
    const std::string stem =
        "." + std::filesystem::path(path).filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::string name = posix_path::join(folder, stem + std::to_string(stamp) + "-" + std::to_string(attempt));
        FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid()) return std::pair{std::move(name), std::move(fd)};
        if (errno != EEXIST) return std::unexpected(last_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// The file a chain of symbolic links ends at (`path` itself when it is no link), so that a save
// replaces the file the link points to instead of the link. The end may not exist yet.
std::expected<std::string, std::error_code> link_target(const std::string& path) {
    std::filesystem::path current(path);
    // The kernel's own limit on links followed in one lookup.
    for (int followed = 0; followed <= 40; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return current.string();
            return std::unexpected(last_error());
        }
        if (!S_ISLNK(info.st_mode)) return current.string();
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) return std::unexpected(error);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::unexpected(std::error_code(ELOOP, std::generic_category()));
}

// The replacement keeps who may read the file: its permission bits and, where allowed, its owner.
std::error_code take_attributes(int fd, const struct stat& existing) {
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return last_error();
    // Only a privileged process may give a file away; anyone else keeps their own ownership.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) return last_error();
    return {};
}

// Whether the process may make a file `size` bytes long (`ulimit -f`); a write past the limit
// would fail part-way with EFBIG.
std::error_code check_size_limit(std::size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return {EFBIG, std::generic_category()};
    return {};
}

// Takes the disk room the file needs to grow to `size` before any byte changes, so a full disk
// refuses the write up front. File systems that cannot reserve room are written all the same:
// a write that fails part-way is undone.
std::error_code reserve_room(int fd, std::size_t size, std::size_t old_size) {
    if (size <= old_size) return {};
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return {};
    if (errno == EOPNOTSUPP || errno == ENOSYS) return {};
    return last_error();
}

// Writes `bytes` from the start of the file; `written` tells how far the file changed, also when
// the write fails.
std::error_code write_from_start(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (count < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        written += static_cast<std::size_t>(count);
    }
    return {};
}

// Puts the old bytes back over the first `changed` bytes of the file and gives it its old length.
// A write that failed part-way changed only places it had written, so putting them back needs no
// more room and stays within the size limit.
std::error_code restore(int fd, std::string_view old, std::size_t changed) {
    std::size_t rewritten = 0;
    std::error_code error = write_from_start(fd, old.substr(0, std::min(old.size(), changed)), rewritten);
    if (!error && ::ftruncate(fd, static_cast<off_t>(old.size())) != 0) error = last_error();
    if (!error && ::fsync(fd) != 0) error = last_error();
    return error;
}

// Writes the file itself, for when no new file can be made beside it. Readers may see a mix of
// old and new bytes meanwhile. Nothing is written when the new bytes cannot all go in (past the
// size limit, no room on the disk); a write that fails part-way all the same is undone with the
// old bytes, which are therefore read first.
std::expected<void, std::error_code> overwrite(const std::string& path, std::string_view bytes) {
    const auto old = read_file_bytes(path);
    if (!old) return std::unexpected(old.error());
    if (const auto error = check_size_limit(bytes.size())) return std::unexpected(error);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(last_error());
    if (const auto error = reserve_room(fd.get(), bytes.size(), old->size())) return std::unexpected(error);
    // How much of the file may differ from the old bytes.
    std::size_t changed = 0;
    std::error_code error = write_from_start(fd.get(), bytes, changed);
    if (!error) {
        // Cutting the file may take the old tail with it.
        changed = std::max(changed, old->size());
        if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) error = last_error();
    }
    if (!error && ::fsync(fd.get()) != 0) error = last_error();
    // A file the old bytes could not be put back into is no longer as it was: that failure is
    // the one to report.
    if (error) {
        if (const auto unrestored = restore(fd.get(), *old, changed)) error = unrestored;
    }
    if (fd.close() != 0 && !error) error = last_error();
    if (error) return std::unexpected(error);
    return {};
}

}  // namespace

std::expected<std::string, std::error_code> read_file_bytes(const std::string& path, std::size_t max_bytes) {
    std::string bytes;
    if (auto read = read_file_into(bytes, path, max_bytes); !read) return std::unexpected(read.error());
    return bytes;
}

std::expected<void, std::error_code> read_file_into(std::string& bytes, const std::string& path,
                                                    std::size_t max_bytes) {
    // A device or a pipe may never end (/dev/zero) or never answer: only plain files are read.
    auto file = RegularFile::open(path);
    if (!file) return std::unexpected(file.error());
    // Read straight into the text, sized by the file's size now; a file that grows meanwhile is
    // read to its end all the same, up to the bound.
    const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), max_bytes));
    // One byte past the bound tells a file that is too long.
    const std::size_t room = max_bytes < std::numeric_limits<std::size_t>::max() ? max_bytes + 1 : max_bytes;
    bytes.clear();
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(std::min(room, std::max({size + 1, expected + 1, size * 2})));
        auto got = file->read_at(size, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + size,
                                                 bytes.size() - size));
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        size += *got;
        if (size > max_bytes) return std::unexpected(std::error_code(EFBIG, std::generic_category()));
    }
    bytes.resize(size);
    return {};
}

std::expected<void, std::error_code> replace_file(const std::string& path, std::string_view bytes) {
    if (const auto refused = check_path_text(path)) return std::unexpected(refused);
    const auto target = link_target(path);
    if (!target) return std::unexpected(target.error());
    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
    // A FIFO or a device at the end of the link stays what it is: renaming over it would put a
    // plain file in its place, writing into it would not save the settings.
    if (exists && S_ISDIR(existing.st_mode))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (exists && !S_ISREG(existing.st_mode)) return std::unexpected(not_a_regular_file());
    // Writing in place would fail on a read-only file; renaming over it would not, and must not.
    if (::access(target->c_str(), W_OK) != 0 && errno != ENOENT) return std::unexpected(last_error());

    auto created = create_sibling(*target);
    if (!created) {
        // A folder that takes no new file can still hold a file that may be written.
        const bool folder_refused = created.error() == std::errc::permission_denied ||
                                    created.error() == std::errc::operation_not_permitted;
        if (folder_refused && exists) return overwrite(*target, bytes);
        return std::unexpected(created.error());
    }
    auto& [temporary, fd] = *created;
    std::size_t written = 0;
    std::error_code error = write_from_start(fd.get(), bytes, written);
    if (!error && exists) error = take_attributes(fd.get(), existing);
    if (!error && ::fsync(fd.get()) != 0) error = last_error();
    if (fd.close() != 0 && !error) error = last_error();
    if (!error && ::rename(temporary.c_str(), target->c_str()) != 0) error = last_error();
    if (error) {
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    // Make the rename itself durable. The new content is already in place, so a failure here
    // changes nothing the caller could act on.
    FileDescriptor directory(::open(parent_folder(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
    return {};
}

}  // namespace velmarox
