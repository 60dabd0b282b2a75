/*
 * Writes the library records as JSON objects through JsonWriter, with keys in the order written.
 * Only the records that carry a path can fail, and only when that path is not valid UTF-8.
 */
#include "library/library.hpp"

#include "text/utf8.hpp"

namespace velmarox {
namespace {

AppResult<void> write_path(JsonWriter& out, std::string_view path) {
    // The check runs before the key is written. On failure, any object the caller has begun stays
    // open, so the writer's text is not complete JSON.
    if (!is_valid_utf8(path)) return std::unexpected(AppError::json("path contains invalid UTF-8 characters"));
    out.key("path").string(path);
    return {};
}

}  // namespace

// Any type other than Zip is named file.
std::string_view file_type_name(FileType type) { return type == FileType::Zip ? "zip" : "file"; }

void write_json(JsonWriter& out, const SentenceInfo& sentence) {
    out.begin_object();
    // An absent id or audio path is written as null, not left out.
    out.key("id").optional_string(sentence.id);
    out.key("text").string(sentence.text);
    out.key("translation").string(sentence.translation);
    out.key("audio_path").optional_string(sentence.audio_path);
    out.end_object();
}

void write_json(JsonWriter& out, const Library& library) {
    out.begin_object();
    out.key("title").string(library.title);
    out.key("description").string(library.description);
    out.key("sentence_infos").begin_array();
    for (const auto& sentence : library.sentence_infos) write_json(out, sentence);
    out.end_array();
    out.end_object();
}

AppResult<void> write_json(JsonWriter& out, const LibraryWithMeta& library) {
    out.begin_object();
    out.key("library");
    write_json(out, library.library);
    if (auto written = write_path(out, library.path); !written) return written;
    out.key("relative_path").string(library.relative_path);
    out.key("filetype").string(file_type_name(library.filetype));
    out.end_object();
    return {};
}

AppResult<void> write_json(JsonWriter& out, const LibraryWarning& warning) {
    out.begin_object();
    if (auto written = write_path(out, warning.path); !written) return written;
    out.key("message").string(warning.message);
    out.end_object();
    return {};
}

}  // namespace velmarox
