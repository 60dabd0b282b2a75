#include "commands/library_commands.hpp"

#include <cstring>
#include <filesystem>

#include "commands/config_commands.hpp"
#include "config/config.hpp"
#include "library/library_scan.hpp"

namespace velmarox {
namespace {

// The settings as config.json holds them now; the managed settings are not consulted.
CommandResult<ConfigImpl> current_config_file(const App& app) {
    const auto path = config_file_path(app);
    if (!path) return std::unexpected(path.error());
    return load_config_or_default(*path);
}

// {"library_with_metas":[...],"warnings":[...]} around the records' JSON, which the workers
// wrote; the workers also copy the records into place, so the pages of a large reply are filled
// (and each record freed) on every core rather than on this thread alone. A record that could
// not be written fails the reply with the writer's error: not a command error, the caller
// rejects with its text.
AppResult<std::string> listing_json(WrittenListing&& listing, WorkerPool& pool) {
    constexpr std::string_view head = R"({"library_with_metas":[)";
    constexpr std::string_view middle = R"(],"warnings":[)";
    constexpr std::string_view tail = "]}";
    struct Piece {
        std::size_t at;
        bool after_comma;
        std::string* json;
    };
    std::vector<Piece> pieces;
    std::size_t size = head.size();
    std::size_t middle_at = 0;
    for (auto* records : {&listing.library_with_metas, &listing.warnings}) {
        if (records == &listing.warnings) {
            middle_at = size;
            size += middle.size();
        }
        for (std::size_t i = 0; i < records->size(); ++i) {
            auto& json = (*records)[i].json;
            if (!json) return std::unexpected(std::move(json.error()));
            pieces.push_back({size, i > 0, &*json});
            size += (i > 0 ? 1 : 0) + json->size();
        }
    }
    size += tail.size();

    std::string reply;
    reply.resize_and_overwrite(size, [&](char* out, std::size_t) {
        const auto put = [&](std::size_t at, std::string_view text) { std::memcpy(out + at, text.data(), text.size()); };
        put(0, head);
        put(middle_at, middle);
        put(size - tail.size(), tail);
        const std::size_t parts = std::min<std::size_t>(pieces.size(), std::size_t{pool.size()} * 4);
        pool.run(parts, [&](std::size_t part) {
            for (std::size_t i = part * pieces.size() / parts; i < (part + 1) * pieces.size() / parts; ++i) {
                const Piece& piece = pieces[i];
                if (piece.after_comma) out[piece.at] = ',';
                put(piece.at + (piece.after_comma ? 1 : 0), *piece.json);
                std::string().swap(*piece.json);
            }
        });
        return size;
    });
    return reply;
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
    if (auto req = call.req(fieldless_record("LoadLibraryFileRequest")); !req) return rejection(req.error());
    const auto config = current_config_file(call.app());
    if (!config) return reject(config.error());
    return library_list_answer(config->library_root_path(), process_worker_pool());
}

Answer library_list_answer(const std::string& root, WorkerPool& pool) {
    auto listing = scan_libraries_written(root, pool);
    if (!listing) return reject(CommandError::generic("failed to open data files: " + listing.error().debug()));
    auto json = listing_json(std::move(*listing), pool);
    if (!json) return reject_text(json.error().cause());
    return reply_json(std::move(*json));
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
