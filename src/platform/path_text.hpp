#pragma once
// The operating system reads a path only up to its first NUL byte, so a path text holding one
// would name another file than it says. Every call that hands a path to the system refuses such
// a text with path_holds_nul() instead of acting on the part before the NUL.

#include <string_view>
#include <system_error>

namespace velmarox {

// Compares equal to std::errc::invalid_argument.
std::error_code path_holds_nul();

// path_holds_nul() when `path` holds a NUL byte, else no error.
std::error_code check_path_text(std::string_view path);

}  // namespace velmarox
