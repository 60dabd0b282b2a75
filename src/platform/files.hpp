#pragma once
// Whole-file reads and writes for the small files the program keeps (the settings file).
// Failures are the operating system's error codes; a path holding a NUL byte is refused with
// path_holds_nul() (platform/path_text.hpp).

#include <cstddef>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace velmarox {

// The whole content of the regular file at `path`. Anything else (a folder, a FIFO, a device) is
// refused at once, without waiting or reading; so is a file longer than `max_bytes` (EFBIG).
std::expected<std::string, std::error_code> read_file_bytes(
    const std::string& path, std::size_t max_bytes = std::numeric_limits<std::size_t>::max());
// The same into `bytes`, whose room is kept: a caller reading many files one after another
// fills one buffer instead of new memory for each. On failure `bytes` holds nothing useful.
std::expected<void, std::error_code> read_file_into(
    std::string& bytes, const std::string& path, std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Replaces the file at `path` with `bytes` so that readers and a crash see either the old or
// the new content, never a part: the bytes go to a new file in the same folder, reach the disk,
// and the new file is renamed over the old one, taking over its permissions and owner. A
// symbolic link is followed and the file it leads to is replaced, when that is a plain file or
// none yet (anything else fails with EISDIR or not_a_regular_file() and stays as it is). When the
// folder takes no new file but the file itself may be written, the file is written in place
// instead, and only when the new bytes can all go in. A file the user may not write stays
// untouched, and so does every file when the write fails (a full disk, the file-size limit): the
// new file is removed, or the old bytes are written back in place.
std::expected<void, std::error_code> replace_file(const std::string& path, std::string_view bytes);

}  // namespace velmarox
