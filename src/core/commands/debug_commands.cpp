/*
 * Four small commands; only return_error touches the player, sending a clip through
 * replace_playing_clip, and show_context_menu keeps the menu it creates in the managed state for
 * later calls.
 */
#include "commands/debug_commands.hpp"

#include <array>
#include <iostream>

#include "commands/play_command.hpp"
#include "library/library_files.hpp"
#include "platform/path_rules.hpp"

namespace velmarox {

std::string greeting(std::string_view name) {
    std::string out = "Hello, ";
    out += name;
    out += "! You've been greeted from C++!";
    return out;
}

Answer handle_greet(CommandCall& call) {
    auto name = call.name_argument();
    if (!name) return rejection(name.error());
    // json_string makes the greeting a JSON string value, e.g. the name Ann gives "Hello, Ann!
    // You've been greeted from C++!".
    return reply_json(json_string(greeting(*name)));
}

Answer handle_toggle_devtools(CommandCall& call) {
    Window* main = call.app().find_window("main");
    if (main == nullptr) return reject(CommandError::generic("failend to find main webview"));
    // A toolkit that cannot say counts as closed, so the call opens them.
    main->set_devtools_open(!main->devtools_open().value_or(false));
    return reply_json("null");
}

Answer handle_show_context_menu(CommandCall& call) {
    Window* window = call.invocation().window;
    if (window == nullptr) return reject(CommandError::shell("no window to show the menu over"));
    auto& menu = call.app().state.context_menu;
    // The menu is created on the first call and stored only after its first popup succeeds; if
    // creating or showing fails, nothing is kept and the next call tries to create it again.
    if (!menu) {
        static constexpr std::array<std::string_view, 2> items{"item1", "item2"};
        auto created = window->create_menu(items);
        if (!created) return reject(CommandError::shell(created.error()));
        if (auto shown = window->popup_at_pointer(**created); !shown)
            return reject(CommandError::shell(shown.error()));
        menu = std::move(*created);
        return reply_json("null");
    }
    if (auto shown = window->popup_at_pointer(*menu); !shown) return reject(CommandError::shell(shown.error()));
    return reply_json("null");
}

Answer handle_return_error(CommandCall& call) {
    auto player = call.shared(call.app().state.player.get(), "player");
    if (!player) return rejection(player.error());
    std::cout << "return error was called" << std::endl;

    // The default library folder, whatever the settings name.
    const auto profile = call.app().platform.profile_dir();
    if (!profile)
        return reject(CommandError::generic("Failed to get library: the user's profile folder cannot be determined"));
    // Built without the zip_directories argument that play passes.
    ZipLibraryFile archive(
        native_path::join(native_path::join(*profile, "velmarox"), "velmarox-tovik-1-01.velmarox.zip"));
    auto library = read_zip_library(archive);
    if (!library) return reject(CommandError::generic("Failed to get library: " + library.error().debug()));

    const auto& sentences = library->sentence_infos;
    // Nothing is played when the library has no sentences or its first sentence has no audio path;
    // either way the command ends in the same rejection.
    if (!sentences.empty() && sentences.front().audio_path) {
        auto clip = archive.read_zip_entry(*sentences.front().audio_path);
        if (!clip) return reject(CommandError::generic("Failed to get content: " + clip.error().debug()));
        if (auto sent = replace_playing_clip(**player, std::move(*clip)); !sent) return reject(sent.error());
    }
    // Reached after a successful play too, so this command never replies with success.
    return reject(CommandError::generic("done"));
}

}  // namespace velmarox
