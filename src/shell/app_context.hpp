#pragma once
// The application context: the fixed description of the application handed to the shell at
// start-up (identity, the window "main", the plugin commands it may call, the embedded interface
// files, the window icon). Its data is generated at build time from config/ and dist/; this
// header gives the shape of that data and the checked, read-only context built from it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/app_error.hpp"

namespace velmarox {

struct PackageInfo {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

struct WindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view page;  // opened at the root of the application's own origin
    int width = 0;          // inner size in logical pixels
    int height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focused = true;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool page_scripts = true;
    bool file_drop_handled_by_shell = true;
    bool private_browsing = false;
    bool zoom_hotkeys = false;
};

// One file of the interface, Brotli-compressed.
struct EmbeddedAsset {
    std::string_view key;  // "/index.html"
    std::string_view compressed;
    std::size_t size = 0;  // plain size
};

// The plugin commands one window may call, for pages of one origin only.
struct CapabilitySource {
    std::string_view window;
    std::string_view origin;                     // "app://localhost"
    std::span<const std::string_view> commands;  // "plugin:dialog|open", sorted
};

struct ContextSource {
    PackageInfo package;
    std::span<const WindowConfig> windows;
    CapabilitySource capability;
    std::span<const EmbeddedAsset> assets;  // sorted by key
    std::string_view window_icon_png;
};

// Defined by the generated source.
const ContextSource& generated_context_source();

class AppContext {
  public:
    const PackageInfo& package() const { return source_->package; }
    const WindowConfig* window(std::string_view label) const;
    const CapabilitySource& capability() const { return source_->capability; }
    std::span<const EmbeddedAsset> assets() const { return source_->assets; }
    std::string_view window_icon_png() const { return source_->window_icon_png; }

  private:
    explicit AppContext(const ContextSource& source) : source_(&source) {}
    friend AppResult<AppContext> build_app_context(const ContextSource& source);
    const ContextSource* source_;
};

// Checks what the shell relies on: a window "main", the page "/index.html", sorted and unique
// asset keys and capability entries.
AppResult<AppContext> build_app_context(const ContextSource& source);

}  // namespace velmarox
