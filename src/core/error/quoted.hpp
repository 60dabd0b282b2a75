#pragma once
// Debug ("quoted") forms used inside diagnostic and error messages: a text between double
// quotes with backslash escapes. Paths escape the single quote as well. Also the debug form of
// an optional text, Some("...") or None.

#include <optional>
#include <string>
#include <string_view>

namespace velmarox {

std::string quoted_form(std::string_view text);
std::string quoted_path(std::string_view path);
std::string debug_optional(const std::optional<std::string>& text);

}  // namespace velmarox
