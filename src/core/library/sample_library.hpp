#pragma once
// The sample library written into a new library folder as "example.velmarox.yaml".

#include <string>
#include <string_view>

#include "library/library_yaml.hpp"

namespace velmarox {

inline constexpr std::string_view sample_library_file_name = "example.velmarox.yaml";

// The sample as the program holds it.
std::string_view sample_library_text();
// The sample as it is written to disk: the held text read and written back.
std::string sample_library_yaml();

}  // namespace velmarox
