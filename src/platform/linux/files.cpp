#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <utility>

#include "platform/path_rules.hpp"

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

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A new, not yet existing file beside `path`, named after it so a leftover is recognisable.
std::expected<std::pair<std::string, FileDescriptor>, std::error_code> create_sibling(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::string stem = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::string name = posix_path::join(folder, stem + std::to_string(stamp) + "-" + std::to_string(attempt));
        FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid()) return std::pair{std::move(name), std::move(fd)};
        if (errno != EEXIST) return std::unexpected(last_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace

std::expected<std::string, std::error_code> read_file_bytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(last_error());
    // Read straight into the text, sized by the file's size now; a file that grows meanwhile is
    // read to its end all the same.
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) expected = static_cast<std::size_t>(info.st_size);
    std::string bytes;
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(std::max(size + 1, std::max(expected + 1, size * 2)));
        const ssize_t got = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return bytes;
}

std::expected<void, std::error_code> replace_file(const std::string& path, std::string_view bytes) {
    // Writing in place would fail on a read-only file; renaming over it would not, and must not.
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) return std::unexpected(last_error());

    auto created = create_sibling(path);
    if (!created) return std::unexpected(created.error());
    auto& [temporary, fd] = *created;
    std::error_code error = write_all(fd.get(), bytes);
    if (!error && ::fsync(fd.get()) != 0) error = last_error();
    if (fd.close() != 0 && !error) error = last_error();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
    if (error) {
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    // Make the rename itself durable. The new content is already in place, so a failure here
    // changes nothing the caller could act on.
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
    return {};
}

}  // namespace velmarox
