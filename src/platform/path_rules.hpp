#pragma once
// Path rules as pure functions: those of the platform the program runs on (POSIX here) and the
// Windows rules, kept and tested so a Windows port behaves the same.

#include <compare>
#include <string>
#include <string_view>

namespace velmarox::posix_path {

inline constexpr char separator = '/';

bool is_absolute(std::string_view path);
// Joins like the platform does: an absolute `tail` replaces `base`; otherwise one separator
// is put between them unless `base` is empty or already ends in one.
std::string join(std::string_view base, std::string_view tail);
// Component by component, each compared as bytes; a proper prefix comes first. Repeated
// separators do not make components, and a rooted path sorts before a relative one.
std::strong_ordering compare(std::string_view a, std::string_view b);

}  // namespace velmarox::posix_path

namespace velmarox::windows_path {

inline constexpr char separator = '\\';

// Appends a file name: no backslash is added when `base` is empty, ends in a backslash or a
// slash, or is a bare drive such as "C:" (which then names the drive's current folder).
std::string join(std::string_view base, std::string_view name);
// As the POSIX order, with both the backslash and the slash separating components.
std::strong_ordering compare(std::string_view a, std::string_view b);

}  // namespace velmarox::windows_path

namespace velmarox::native_path {
using namespace posix_path;
}  // namespace velmarox::native_path
