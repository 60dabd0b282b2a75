#pragma once
// Opening a web address on Linux: the program named by BROWSER, else xdg-open, started directly
// (no shell) with the address as its only argument, standard input and output discarded and no
// other descriptor than standard error inherited. The program gets the environment it is given,
// not the caller's: the app changes its own environment for the web view's processes.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarox {

// The process's environment as it is now, one NAME=value text per variable.
std::vector<std::string> current_environment();

// The value of `name` in `environment`; nullopt when it is not set.
std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name);

// Starts `program` (searched in PATH) with one argument and `environment`, and does not wait
// for it; the error is the errno value of the failed start. A program or an
// argument holding a NUL byte would reach the program cut short: it is refused with EINVAL.
std::expected<void, int> spawn_detached(const std::string& program, const std::string& argument,
                                        const std::vector<std::string>& environment);

std::expected<void, int> open_url_in_browser(const std::string& url,
                                             const std::vector<std::string>& environment);

}  // namespace velmarox
