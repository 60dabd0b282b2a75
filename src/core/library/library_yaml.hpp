#pragma once
// Library YAML: `parse_library` reads a library text (one document, a mapping with title,
// description and sentence_infos; every scalar taken as text; aliases followed within fixed
// bounds) and `library_to_yaml` writes a library in block style with every character raw.

#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "library/library.hpp"

namespace velmarox {

// Deepest nesting of sequences and mappings a library text may use.
inline constexpr int max_yaml_depth = 128;
// Nodes plus scalar bytes that aliases may reproduce in one text; keeps crafted anchors from
// multiplying a small text into an enormous library.
inline constexpr std::size_t max_alias_weight = 4 * 1024 * 1024;

// Every failure is a Yaml error whose text names the problem, the key path and the position.
AppResult<Library> parse_library(std::string_view text);

AppResult<std::string> library_to_yaml(const Library& library);

// `text` as a double-quoted scalar, which every YAML reader takes back as exactly `text`.
std::string yaml_double_quoted(std::string_view text);

}  // namespace velmarox
