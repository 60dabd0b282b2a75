#include "library/library_files.hpp"

#include <iostream>

#include "error/quoted.hpp"
#include "library/library_yaml.hpp"
#include "platform/files.hpp"
#include "text/utf8.hpp"

namespace velmarox {
namespace {

AppError not_utf8() { return AppError::io_custom("InvalidData", "stream did not contain valid UTF-8"); }

// The text, as a view of `bytes`.
AppResult<std::string_view> read_utf8_file(const std::string& path, std::string& bytes) {
    if (auto read = read_file_into(bytes, path); !read) return std::unexpected(AppError::io(read.error()));
    if (!is_valid_utf8(bytes)) return std::unexpected(not_utf8());
    return bytes;
}

LoadedLibrary loaded(AppResult<Library>&& library, const std::string& path, std::string_view file_name,
                     FileType type) {
    if (!library) return LibraryWarning{path, library_warning_message(path, library.error())};
    return LibraryWithMeta{std::move(*library), path, std::string(file_name), type};
}

}  // namespace

AppResult<Library> read_zip_library(ZipLibraryFile& file) {
    auto bytes = file.read_zip_entry(zip_library_entry);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_valid_utf8(text)) return std::unexpected(not_utf8());
    return parse_library(text);
}

std::string library_warning_message(std::string_view path, const AppError& error) {
    return "warning " + debug_optional(std::string(path)) + ": " + error.debug();
}

LoadedLibrary load_yaml_library(const std::string& path, std::string_view file_name) {
    // Each thread reads its files into one buffer: a scan reads thousands of them on each
    // worker, and fresh memory for every file costs page faults. An unusually large one is let go.
    constexpr std::size_t kept_bytes = std::size_t{4} << 20;
    thread_local std::string bytes;
    auto text = read_utf8_file(path, bytes);
    AppResult<Library> library = text ? parse_library(*text) : std::unexpected(std::move(text.error()));
    if (bytes.capacity() > kept_bytes) std::string().swap(bytes);
    return loaded(std::move(library), path, file_name, FileType::File);
}

LoadedLibrary load_zip_library(const std::string& path, std::string_view file_name) {
    LoadedLibrary result = [&] {
        ZipLibraryFile file(path);
        return loaded(read_zip_library(file), path, file_name, FileType::Zip);
    }();
    if (const auto* warning = std::get_if<LibraryWarning>(&result)) {
        // One write, so messages of parallel loaders do not interleave inside each other.
        const std::string line = warning->message + '\n';
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cerr.flush();
    }
    return result;
}

}  // namespace velmarox
