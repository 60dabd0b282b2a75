#pragma once
// The library records every part of the program shares: a library with its sentences, a library
// file that was read (with its path and kind) and a library file whose reading failed, plus
// their compact JSON forms as the library list reply carries them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "json/json_writer.hpp"

namespace velmarox {

struct SentenceInfo {
    std::optional<std::string> id;
    std::string text;
    std::string translation;
    std::optional<std::string> audio_path;

    friend bool operator==(const SentenceInfo&, const SentenceInfo&) = default;
};

struct Library {
    std::string title;
    std::string description;
    std::vector<SentenceInfo> sentence_infos;

    friend bool operator==(const Library&, const Library&) = default;
};

enum class FileType { File, Zip };

std::string_view file_type_name(FileType type);

struct LibraryWithMeta {
    Library library;
    std::string path;
    std::string relative_path;
    FileType filetype = FileType::File;

    friend bool operator==(const LibraryWithMeta&, const LibraryWithMeta&) = default;
};

struct LibraryWarning {
    std::string path;
    std::string message;

    friend bool operator==(const LibraryWarning&, const LibraryWarning&) = default;
};

void write_json(JsonWriter& out, const SentenceInfo& sentence);
void write_json(JsonWriter& out, const Library& library);
// Paths travel as text, so a path that is not UTF-8 cannot be written (a Json error).
AppResult<void> write_json(JsonWriter& out, const LibraryWithMeta& library);
AppResult<void> write_json(JsonWriter& out, const LibraryWarning& warning);

}  // namespace velmarox
