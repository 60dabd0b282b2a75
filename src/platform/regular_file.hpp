#pragma once
// A plain file opened for reading by offset. Opening never waits: a FIFO, a device or a socket
// is refused at once instead of blocking until a writer appears or reading without end. The
// descriptor is closed on exec, so no program the app starts inherits it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>

namespace velmarox {

// What tells one state of a file from another: a file rewritten in place or replaced by
// another one under the same name changes at least one of these.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The error for a path that names something other than a plain file or a folder.
std::error_code not_a_regular_file();

class RegularFile {
public:
    // A folder fails with EISDIR, any other non-plain file with not_a_regular_file(), a path
    // holding a NUL byte with path_holds_nul().
    static std::expected<RegularFile, std::error_code> open(const std::string& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // As found when the file was opened.
    const FileIdentity& identity() const { return identity_; }
    std::uint64_t size() const { return identity_.size; }

    // Fills `into` from `offset` on; fewer bytes only at the end of the file.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    RegularFile(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
    int fd_ = -1;
    FileIdentity identity_;
};

}  // namespace velmarox
