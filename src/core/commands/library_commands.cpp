#include "commands/library_commands.hpp"

#include <filesystem>

#include "commands/config_commands.hpp"
#include "config/config.hpp"
#include "library/library_scan.hpp"
#include "platform/path_text.hpp"

namespace velmarox {
namespace {

// The settings as config.json holds them now; the managed settings are not consulted.
CommandResult<ConfigImpl> current_config_file(const App& app) {
    const auto path = config_file_path(app);
    if (!path) return std::unexpected(path.error());
    return load_config_or_default(*path);
}

// The path must exist (nothing is created); the file manager gets it as a full path, with "."
// and ".." resolved by name and links left as they are.
AppResult<void> reveal_folder(const Platform& platform, const std::string& path) {
    namespace fs = std::filesystem;
    if (const auto refused = check_path_text(path)) return std::unexpected(AppError::io(refused));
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
    if (auto req = call.req(fieldless_record("LoadLibraryFileRequest")); !req) return rejection(req.error());
    const auto config = current_config_file(call.app());
    if (!config) return reject(config.error());
    return library_list_answer(config->library_root_path(), process_worker_pool());
}

Answer library_list_answer(const std::string& root, WorkerPool& pool) {
    auto scanned = scan_libraries_json(root, pool);
    if (!scanned)
        return reject(CommandError::generic("failed to open data files: " + scanned.error().debug()));
    // A record that could not be written: not a command error, the caller rejects with its text.
    if (!*scanned) return reject_text(scanned->error().cause());
    return reply_json(std::move(**scanned));
}

Answer handle_reveal_library_directory(CommandCall& call) {
    if (auto req = call.req(fieldless_record("RevealLibraryDirectoryRequest")); !req) return rejection(req.error());
    const auto config = current_config_file(call.app());
    if (!config) return reject(config.error());
    if (auto revealed = reveal_folder(call.app().platform, config->library_root_path()); !revealed)
        return reject(CommandError::generic("failed to reveal library directory: " + revealed.error().cause()));
    return reply_json("{}");
}

}  // namespace velmarox
