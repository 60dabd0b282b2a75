/*
 * handle_play takes the player and settings guards, reads the request, and under the settings
 * mutex resolves the archive below the library root and reads the clip named after the sentence;
 * replace_playing_clip then sends it, and return_error shares that helper.
 */
#include "commands/play_command.hpp"

#include <mutex>

#include "library/library_scan.hpp"
#include "platform/path_rules.hpp"
#include "zip/zip_library_file.hpp"

namespace velmarox {
namespace {

struct PlayRequest {
    std::string library_path;
    std::string sentence_id;
};

constexpr FieldSpec play_fields[]{{"library_path"}, {"sentence_id"}};

ReadResult<PlayRequest> read_play_request(const nlohmann::json& value) {
    PlayRequest request;
    auto read = read_record(value, RecordSpec{"PlayRequest", play_fields},
                            [&](std::size_t index, const nlohmann::json* field) {
                                // The field index follows play_fields: 0 fills library_path, 1
                                // fills sentence_id.
                                return store_field(read_string(*field),
                                                   index == 0 ? request.library_path : request.sentence_id);
                            });
    if (!read) return std::unexpected(read.error());
    return request;
}

}  // namespace

CommandResult<void> replace_playing_clip(const PlayerSender& player, std::vector<std::uint8_t> clip) {
    // Each command is copied out of the initializer list into message and then moved into send; a
    // failed Pause means Clear and Play are never sent.
    for (PlayerCommand message :
         {PlayerCommand(player_message::Pause{}), PlayerCommand(player_message::Clear{})})
        if (!player.send(std::move(message))) return std::unexpected(CommandError::channel_closed());
    if (!player.send(player_message::Play{std::move(clip)}))
        return std::unexpected(CommandError::channel_closed());
    return {};
}

Answer handle_play(CommandCall& call) {
    auto& state = call.app().state;
    auto player = call.shared(state.player.get(), "player");
    if (!player) return rejection(player.error());
    auto config = call.shared(state.config.get(), "config");
    if (!config) return rejection(config.error());
    auto request = call.req(read_play_request);
    if (!request) return rejection(request.error());

    // Held across the read and the sends, so the settings cannot change in between.
    std::lock_guard lock((*config)->mutex);
    // The interface sends a path as the scan listed it: absolute, since the scan resolves a
    // relative folder the same way.
    const std::string archive_path =
        native_path::join(absolute_library_root((*config)->value->library_root_path()), request->library_path);
    ZipLibraryFile archive(archive_path, &state.zip_directories);
    // The entry is the sentence id plus .mp3, e.g. sentence_id s12 reads s12.mp3 from the archive.
    auto clip = archive.read_zip_entry(request->sentence_id + ".mp3");
    if (!clip) return reject(CommandError::generic("Failed to get content: " + clip.error().debug()));
    // Holding the settings mutex here does not stall on the player: sends only append to an
    // unbounded queue.
    if (auto sent = replace_playing_clip(**player, std::move(*clip)); !sent) return reject(sent.error());
    return reply_json("{}");
}

}  // namespace velmarox
