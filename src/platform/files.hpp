#pragma once
// Whole-file reads and writes for the small files the program keeps (the settings file).
// Failures are the operating system's error codes.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmarox {

std::expected<std::string, std::error_code> read_file_bytes(const std::string& path);

// Replaces the file at `path` with `bytes` so that readers and a crash see either the old or
// the new content, never a part: the bytes go to a new file in the same folder, reach the disk,
// and the new file is renamed over the old one. A file the user may not write stays untouched.
std::expected<void, std::error_code> replace_file(const std::string& path, std::string_view bytes);

}  // namespace velmarox
