#pragma once
// Path rules as pure functions: those of the platform the program runs on (POSIX here) and the
// Windows rules, kept and tested so a Windows port behaves the same.

#include <string>
#include <string_view>

namespace velmarox::posix_path {

inline constexpr char separator = '/';

bool is_absolute(std::string_view path);
// Joins like the platform does: an absolute `tail` replaces `base`; otherwise one separator
// is put between them unless `base` is empty or already ends in one.
std::string join(std::string_view base, std::string_view tail);

}  // namespace velmarox::posix_path

namespace velmarox {

// Whether a path's bytes can be read as Unicode text (well-formed UTF-8, no encoded surrogates).
bool is_unicode_text(std::string_view path);

}  // namespace velmarox

namespace velmarox::native_path {
using namespace posix_path;
}  // namespace velmarox::native_path
