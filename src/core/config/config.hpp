#pragma once
// The settings: the record ConfigImpl (library folder and speech voice), the interface Config
// through which commands consult the settings in force, and reading and writing config.json.
// The file is written in one fixed layout (config_file_text), only when the reader takes it back,
// and replaced atomically; replies carry the compact form (config_compact_json); requests are
// read by read_config_impl.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "request/request_reader.hpp"

namespace velmarox {

class Config {
public:
    virtual ~Config() = default;
    virtual const std::string& library_root_path() const = 0;
    virtual const std::optional<std::string>& voice_id() const = 0;
    virtual AppResult<void> save(const std::string& file_path) const = 0;
};

struct ConfigImpl final : Config {
    ConfigImpl(std::string library_root, std::optional<std::string> voice)
        : library_root_path_value(std::move(library_root)), voice_id_value(std::move(voice)) {}

    const std::string& library_root_path() const override { return library_root_path_value; }
    const std::optional<std::string>& voice_id() const override { return voice_id_value; }
    AppResult<void> save(const std::string& file_path) const override;

    friend bool operator==(const ConfigImpl& a, const ConfigImpl& b) {
        return a.library_root_path_value == b.library_root_path_value && a.voice_id_value == b.voice_id_value;
    }

    std::string library_root_path_value;
    std::optional<std::string> voice_id_value;
};

// The profile folder joined with "velmarox"; the relative "velmarox" without a profile folder,
// and the empty text for a folder that is not Unicode text.
std::string default_library_root(const std::optional<std::string>& profile_dir);
ConfigImpl default_config();
AppResult<ConfigImpl> load_config_file(const std::string& file_path);
// Never fails: an unreadable file gives the default settings and one line on standard error.
ConfigImpl load_config_or_default(const std::string& file_path);

// Whether load_config_file would read `text` back: within the size it reads and in a form it
// accepts. A save writes nothing that fails this; the error is a Json one saying why.
AppResult<void> readable_config_text(std::string_view text);

// The exact bytes of config.json: two-space indent, LF line ends, no line break at the end.
std::string config_file_text(const ConfigImpl& config);
// {"library_root_path":...,"voice_id":...} without whitespace.
std::string config_compact_json(const ConfigImpl& config);

// The request form: an object (other members ignored) or an array of exactly two elements.
ReadResult<ConfigImpl> read_config_impl(const nlohmann::json& value);

}  // namespace velmarox
