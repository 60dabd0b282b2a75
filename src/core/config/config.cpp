/*
 * Builds the default settings, loads and saves config.json, and produces the settings record's
 * compact JSON and request forms. Loading reads at most max_config_file_bytes and hands the bytes
 * to parse_config_file; load_config_or_default falls back to default_config on any failure. save
 * renders the fixed layout, checks with readable_config_text that a load would accept it, creates
 * missing parent folders and only then replaces the file. read_config_impl holds the shape rules
 * that the file reader and the request reader share.
 */
#include "config/config.hpp"

#include <array>
#include <filesystem>
#include <iostream>

#include "config/config_file.hpp"
#include "text/utf8.hpp"
#include "error/quoted.hpp"
#include "json/json_writer.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"
#include "platform/platform.hpp"

namespace velmarox {

// Without a profile folder this joins the empty text with "velmarox". A root that is not valid
// UTF-8 is replaced by the empty text, not kept.
std::string default_library_root(const std::optional<std::string>& profile_dir) {
    std::string root = native_path::join(profile_dir.value_or(""), "velmarox");
    return is_valid_utf8(root) ? root : std::string();
}

ConfigImpl default_config() { return {default_library_root(user_profile_dir()), std::nullopt}; }

AppResult<void> readable_config_text(std::string_view text) {
    // The size is checked before parsing, so an oversized text is refused without being parsed.
    if (text.size() > max_config_file_bytes)
        return std::unexpected(AppError::json(
            quoted_form("the settings take " + std::to_string(text.size()) + " bytes, more than the " +
                        std::to_string(max_config_file_bytes) + " a settings file may hold")));
    // The parsed settings are discarded; only whether parsing succeeds matters here.
    if (auto read = parse_config_file(text); !read) return std::unexpected(std::move(read.error()));
    return {};
}

AppResult<ConfigImpl> load_config_file(const std::string& file_path) {
    auto bytes = read_file_bytes(file_path, max_config_file_bytes);
    if (!bytes) return std::unexpected(AppError::io(bytes.error()));
    return parse_config_file(*bytes);
}

ConfigImpl load_config_or_default(const std::string& file_path) {
    auto loaded = load_config_file(file_path);
    if (loaded) return std::move(*loaded);
    // The message ends without a line break; the stream is only flushed.
    std::cerr << "failed to open the config file from " << quoted_path(file_path) << " because "
              << loaded.error().debug() << ". using default" << std::flush;
    return default_config();
}

AppResult<void> ConfigImpl::save(const std::string& file_path) const {
    const std::string text = config_file_text(*this);
    // A file the next load refuses would bring back the default settings at every start; such a
    // record is not written, and the file keeps what it held.
    if (auto readable = readable_config_text(text); !readable)
        return std::unexpected(std::move(readable.error()));
    // A bare file name has an empty parent, so no folder is created for it.
    const std::filesystem::path parent = std::filesystem::path(file_path).parent_path();
    std::error_code error;
    if (!parent.empty() && !std::filesystem::exists(parent, error)) {
        std::filesystem::create_directories(parent, error);
        if (error) return std::unexpected(AppError::io(error));
        std::cerr << "created missing directories: " << quoted_path(parent.string()) << '\n';
    }
    if (auto replaced = replace_file(file_path, text); !replaced)
        return std::unexpected(AppError::io(replaced.error()));
    return {};
}

std::string config_file_text(const ConfigImpl& config) {
    std::string out;
    out.reserve(128);
    out += "{\n  \"library_root_path\": ";
    append_json_string(out, config.library_root_path_value);
    out += ",\n  \"voice_id\": ";
    // An absent voice is written as null, which read_config_impl reads back as no voice. Save and
    // load therefore agree on it.
    if (config.voice_id_value) {
        append_json_string(out, *config.voice_id_value);
    } else {
        out += "null";
    }
    out += "\n}";
    return out;
}

std::string config_compact_json(const ConfigImpl& config) {
    JsonWriter writer;
    writer.begin_object()
        .key("library_root_path")
        .string(config.library_root_path_value)
        .key("voice_id")
        .optional_string(config.voice_id_value)
        .end_object();
    return std::move(writer).take();
}

ReadResult<ConfigImpl> read_config_impl(const nlohmann::json& value) {
    // The true flag on voice_id matches read_optional_string below, which accepts a missing
    // member.
    static constexpr std::array<FieldSpec, 2> fields{{{"library_root_path"}, {"voice_id", true}}};
    // Starts empty; the callback fills both members before the record is returned.
    ConfigImpl config{{}, std::nullopt};
    auto read = read_record(value, {"ConfigImpl", fields},
                            [&config](std::size_t index, const nlohmann::json* member) -> ReadResult<void> {
                                if (index == 0) return store_field(read_string(*member), config.library_root_path_value);
                                // Index 1 is voice_id. The member pointer is passed as it is, so a
                                // missing or null voice becomes no voice.
                                return store_field(read_optional_string(member), config.voice_id_value);
                            });
    if (!read) return std::unexpected(read.error());
    return config;
}

}  // namespace velmarox
