#pragma once
// What commands may ask of a window. The shell implements it over its toolkit; the core only
// sees this interface.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmarox {

class ContextMenu {
public:
    virtual ~ContextMenu() = default;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // Whether the developer tools are open; nullopt when the toolkit cannot tell.
    virtual std::optional<bool> devtools_open() const = 0;
    virtual void set_devtools_open(bool open) = 0;
    // Errors are the toolkit's display text.
    virtual std::expected<std::unique_ptr<ContextMenu>, std::string> create_menu(
        std::span<const std::string_view> items) = 0;
    virtual std::expected<void, std::string> popup_at_pointer(ContextMenu& menu) = 0;
};

}  // namespace velmarox
