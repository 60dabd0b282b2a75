#pragma once
// The strict reader of config.json. Unlike a request, the file must hold exactly one JSON value
// and nothing else but white space; a byte-order mark, a repeated "library_root_path" or
// "voice_id" and nesting deeper than max_config_depth are refused. The shape rules on top are
// those of the request form (read_config_impl), so the file and save_config agree on what a
// settings record is.

#include <nlohmann/json.hpp>
#include <string_view>

#include "config/config.hpp"
#include "request/request_reader.hpp"

namespace velmarox {

// Deepest nesting of arrays and objects accepted in the settings file.
inline constexpr std::size_t max_config_depth = 512;
// Largest settings file read; two settings never come near it, so anything longer is not one.
inline constexpr std::size_t max_config_file_bytes = 4 * 1024 * 1024;

// The file's bytes as one JSON value, or the reader's error text.
ReadResult<nlohmann::json> parse_config_json(std::string_view bytes);

// The settings held in the file's bytes; every failure is a Json error.
AppResult<ConfigImpl> parse_config_file(std::string_view bytes);

}  // namespace velmarox
