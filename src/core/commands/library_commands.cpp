#include "commands/library_commands.hpp"

#include <filesystem>
#include <variant>

#include "config/config.hpp"
#include "library/library_scan.hpp"
#include "platform/path_rules.hpp"

namespace velmarox {
namespace {

// Field-less request records are read for their shape only.
auto empty_record(std::string_view name) {
    return [name](const nlohmann::json& value) -> ReadResult<std::monostate> {
        if (auto read = read_empty_record(value, name); !read) return std::unexpected(read.error());
        return std::monostate{};
    };
}

// The settings as config.json holds them now; the managed settings are not consulted.
CommandResult<ConfigImpl> current_config_file(const App& app) {
    const auto dir = app.platform.app_config_dir();
    if (!dir) return std::unexpected(CommandError::shell(unknown_path_text));
    return load_config_or_default(native_path::join(*dir, "config.json"));
}

CommandResult<std::string> listing_json(const LibraryListing& listing) {
    JsonWriter out;
    out.begin_object().key("library_with_metas").begin_array();
    for (const auto& library : listing.library_with_metas) {
        if (auto written = write_json(out, library); !written) return std::unexpected(CommandError::json(written.error().cause()));
    }
    out.end_array().key("warnings").begin_array();
    for (const auto& warning : listing.warnings) {
        if (auto written = write_json(out, warning); !written) return std::unexpected(CommandError::json(written.error().cause()));
    }
    out.end_array().end_object();
    return std::move(out).take();
}

// The path must exist (nothing is created); the file manager gets it as a full path, with "."
// and ".." resolved by name and links left as they are.
AppResult<void> reveal_folder(const Platform& platform, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::exists(fs::status(path, error)))
        return std::unexpected(AppError::io(error ? error : std::make_error_code(std::errc::no_such_file_or_directory)));
    const fs::path full = fs::absolute(path, error).lexically_normal();
    if (error) return std::unexpected(AppError::io(error));
    if (auto shown = platform.reveal_path(full.string()); !shown)
        return std::unexpected(AppError::io_custom("Other", shown.error()));
    return {};
}

}  // namespace

Answer handle_load_library_files(CommandCall& call) {
    if (auto req = call.req(empty_record("LoadLibraryFileRequest")); !req) return rejection(req.error());
    const auto config = current_config_file(call.app());
    if (!config) return reject(config.error());
    const auto listing = scan_libraries(config->library_root_path(), process_worker_pool());
    if (!listing) return reject(CommandError::generic("failed to open data files: " + listing.error().debug()));
    auto json = listing_json(*listing);
    if (!json) return reject(json.error());
    return reply_json(std::move(*json));
}

Answer handle_reveal_library_directory(CommandCall& call) {
    if (auto req = call.req(empty_record("RevealLibraryDirectoryRequest")); !req) return rejection(req.error());
    const auto config = current_config_file(call.app());
    if (!config) return reject(config.error());
    if (auto revealed = reveal_folder(call.app().platform, config->library_root_path()); !revealed)
        return reject(CommandError::generic("failed to reveal library directory: " + revealed.error().cause()));
    return reply_json("{}");
}

}  // namespace velmarox
