#include "commands/debug_commands.hpp"

#include <array>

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

}  // namespace velmarox
