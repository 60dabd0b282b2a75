#pragma once
// Opening a web address on Linux: the program named by BROWSER, else xdg-open, started directly
// (no shell) with the address as its only argument, standard input and output discarded and no
// other descriptor than standard error inherited.

#include <expected>
#include <string>

namespace velmarox {

// Starts `program` (searched in PATH) with one argument and does not wait for it; the error is
// the errno value of the failed start.
std::expected<void, int> spawn_detached(const std::string& program, const std::string& argument);

std::expected<void, int> open_url_in_browser(const std::string& url);

}  // namespace velmarox
