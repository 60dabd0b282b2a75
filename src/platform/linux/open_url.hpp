#pragma once
// Opening a web address on Linux: the commands BROWSER lists, else xdg-open, started directly
// (no shell) with standard input and output discarded and no other descriptor than standard
// error inherited. The program gets the environment it is given, not the caller's: the app
// changes its own environment for the web view's processes.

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

// The commands a BROWSER value names for `url`, as desktops read it: commands separated by
// colons, each split into words at white space (no quoting, no expansion), "%s" in a word
// replaced by the address and "%%" by "%", the address added as the last word when no word
// holds "%s". Empty commands are left out.
std::vector<std::vector<std::string>> browser_commands(std::string_view browser, std::string_view url);

// Starts `command` (its first word searched in PATH, the rest its arguments) with `environment`,
// and does not wait for it; the error is the errno value of the failed start. A word holding a
// NUL byte would reach the program cut short: it is refused with EINVAL.
std::expected<void, int> spawn_detached(const std::vector<std::string>& command,
                                        const std::vector<std::string>& environment);

// The first of BROWSER's commands that starts wins; without any, xdg-open. When none starts, the
// error is the first command's.
std::expected<void, int> open_url_in_browser(const std::string& url,
                                             const std::vector<std::string>& environment);

}  // namespace velmarox
