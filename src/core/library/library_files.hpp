#pragma once
// Reading one library file: a YAML library file or the library entry of a zip library, each
// giving the record the library list carries (the library, or a warning naming the failure).

#include <string>
#include <string_view>
#include <variant>

#include "error/app_error.hpp"
#include "library/library.hpp"
#include "zip/zip_library_file.hpp"

namespace velmarox {

inline constexpr std::string_view yaml_library_suffix = ".velmarox.yaml";
inline constexpr std::string_view zip_library_suffix = ".velmarox.zip";
inline constexpr std::string_view zip_library_entry = "velmarox.yaml";

using LoadedLibrary = std::variant<LibraryWithMeta, LibraryWarning>;

// The library in the archive's entry "velmarox.yaml" (UTF-8, else an Io error).
AppResult<Library> read_zip_library(ZipLibraryFile& file);

// "warning Some(\"<path>\"): <debug form of the error>"
std::string library_warning_message(std::string_view path, const AppError& error);

// `path` is the library folder joined with `file_name`. Nothing is printed.
LoadedLibrary load_yaml_library(const std::string& path, std::string_view file_name);
// As above; a failure's warning message also goes to standard error, as a line of its own.
LoadedLibrary load_zip_library(const std::string& path, std::string_view file_name);

}  // namespace velmarox
