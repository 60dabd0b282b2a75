#pragma once
// The zip reader's own errors, carried as `Zip` AppErrors whose cause reads
// InvalidArchive("..."), UnsupportedArchive("...") or FileNotFound.

#include <string_view>

#include "error/app_error.hpp"

namespace velmarox {

inline constexpr const char* password_required_text = "Password required to decrypt file";
inline constexpr const char* method_not_supported_text = "Compression method not supported";
inline constexpr const char* invalid_local_header_text = "Invalid local file header";

// Not a zip archive, or its directory is damaged.
AppError zip_invalid(std::string_view reason);
// A well-formed archive that uses something this reader refuses.
AppError zip_unsupported(std::string_view reason);
// No entry of the asked name.
AppError zip_file_not_found();

}  // namespace velmarox
