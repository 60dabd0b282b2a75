/*
 * Opens a path read-only and keeps the descriptor only when fstat shows a plain file. It records
 * the file's device, inode, size, and its modification and status-change times in nanoseconds as a
 * FileIdentity. One RegularFile owns the descriptor at a time: a move hands it over and leaves -1
 * behind, and the destructor closes it. read_at reads by offset with pread, so reads never move a
 * shared file position.
 */
#include "platform/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/path_text.hpp"

namespace velmarox {
namespace {

// A category of its own, so not_a_regular_file() matches no generic errno code.
class NotRegularCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file type"; }
    std::string message(int) const override { return "not a regular file"; }
};

std::error_code last_error() { return {errno, std::generic_category()}; }

// For 12 s and 5 ns this gives 12'000'000'005.
std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::error_code not_a_regular_file() {
    static const NotRegularCategory category;
    return {1, category};
}

std::expected<RegularFile, std::error_code> RegularFile::open(const std::string& path) {
    if (const auto refused = check_path_text(path)) return std::unexpected(refused);
    // Without O_NONBLOCK opening a FIFO waits for a writer; for a plain file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(last_error());
    struct stat status {};
    std::error_code error;
    if (::fstat(fd, &status) != 0) {
        error = last_error();
    } else if (S_ISDIR(status.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(status.st_mode)) {
        error = not_a_regular_file();
    }
    // Every failure after a successful open closes the descriptor before returning.
    if (error) {
        ::close(fd);
        return std::unexpected(error);
    }
    return RegularFile(fd, FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                        static_cast<std::uint64_t>(status.st_ino),
                                        static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                                        nanoseconds(status.st_ctim)});
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_) {}

// The self-check keeps an object from closing the descriptor it is about to take.
RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        identity_ = other.identity_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::error_code> RegularFile::read_at(std::uint64_t offset,
                                                                 std::span<std::uint8_t> into) const {
    std::size_t filled = 0;
    while (filled < into.size()) {
        // pread may return fewer bytes than asked, so the loop continues at offset + filled until
        // the span is full. An interrupted call is retried, and 0 means end of file: reading 400
        // bytes from offset 200 of a 300-byte file returns 100.
        const ssize_t got = ::pread(fd_, into.data() + filled, into.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace velmarox
