/*
 * Checks the context built into the shell: the package identity and main window settings, that
 * every file under the built interface folder is embedded byte for byte, the window icon's PNG
 * header, and that build_app_context refuses sources it cannot run with. Tests read
 * generated_context_source and either pass it to build_app_context as it is, or copy it and swap
 * one field to break a single rule.
 */
#include "app_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "asset_table.hpp"

namespace velmarox {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so that line endings are compared as stored.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(GeneratedContext, CarriesTheIdentityAndTheWindow) {
    const auto context = build_app_context(generated_context_source());
    // On failure the error's debug text is printed.
    ASSERT_TRUE(context.has_value()) << context.error().debug();
    const auto& package = context->package();
    EXPECT_EQ(package.product_name, "Velmarox");
    EXPECT_EQ(package.version, "0.38.0");
    EXPECT_EQ(package.identifier, "net.velmarox.app");
    EXPECT_EQ(package.authors, "you");
    EXPECT_EQ(package.description, "Velmarox App");
    EXPECT_EQ(package.package_name, "app-velmarox");
    const WindowConfig* main = context->window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title, "Velmarox");
    EXPECT_EQ(main->page, "index.html");
    EXPECT_EQ(main->width, 1000);
    EXPECT_EQ(main->height, 800);
    // The boolean window flags are grouped: these must all be set, and the next line's must all be
    // clear.
    EXPECT_TRUE(main->resizable && main->visible && main->focused && main->decorations && main->closable);
    EXPECT_FALSE(main->maximized || main->fullscreen || main->always_on_top || main->zoom_hotkeys);
}

TEST(GeneratedContext, EmbedsEveryInterfaceFileExactly) {
    const auto assets = generated_context_source().assets;
    std::size_t files = 0;
    // Walks every regular file under the dist folder; folders are skipped and not counted.
    for (const auto& entry : fs::recursive_directory_iterator(VELMAROX_DIST_DIR)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // A key is the path relative to the dist folder, with forward slashes and a leading slash,
        // e.g. assets/a.js becomes /assets/a.js.
        const std::string key = "/" + fs::relative(entry.path(), VELMAROX_DIST_DIR).generic_string();
        const EmbeddedAsset* asset = find_asset(assets, key);
        ASSERT_NE(asset, nullptr);
        // find_asset can fall back to another entry, so the exact key is checked as well.
        ASSERT_EQ(asset->key, key);
        // Compressed data may exceed the plain size only by fewer than 16 bytes.
        EXPECT_LT(asset->compressed.size(), asset->size + 16) << key;
        EXPECT_EQ(decompress(*asset).value(), read_file(entry.path())) << key;
    }
    // Every file was found, and equal counts mean the table holds no entry without a file on disk.
    EXPECT_EQ(assets.size(), files);
}

TEST(GeneratedContext, WindowIconIsA32PixelRgbaPng) {
    const std::string_view png = generated_context_source().window_icon_png;
    // 33 bytes hold the 8-byte signature plus a whole IHDR chunk: 4 length, 4 type, 13 data and 4
    // CRC bytes.
    ASSERT_GT(png.size(), 33U);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR must be the first chunk; its type follows the 4-byte length at offset 8.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Width and height are big-endian 32-bit values, and 0x20 is 32.
    EXPECT_EQ(png.substr(16, 8), std::string_view("\0\0\0\x20\0\0\0\x20", 8));  // 32 x 32
    EXPECT_EQ(png.substr(24, 2), std::string_view("\x08\x06", 2));              // 8-bit RGBA
}

// Each case copies the good source, breaks one rule, and must fail with exactly the given debug
// text.
TEST(BuildAppContext, RefusesWhatTheShellCannotRunWith) {
    const ContextSource& good = generated_context_source();
    // The only window is named other, so none is named main.
    const std::array<WindowConfig, 1> other_window{WindowConfig{"other", "t", "index.html", 1, 1}};
    // /index.html sorts after /a.js, so this order is rejected.
    const std::array<EmbeddedAsset, 2> unsorted{EmbeddedAsset{"/index.html", {}, 0},
                                                EmbeddedAsset{"/a.js", {}, 0}};
    const std::array<EmbeddedAsset, 1> no_page{EmbeddedAsset{"/a.js", {}, 0}};
    // plugin:b sorts after plugin:a, so the commands are out of order.
    const std::array<std::string_view, 2> unsorted_commands{"plugin:b|x", "plugin:a|x"};

    ContextSource no_main = good;
    no_main.windows = other_window;
    ContextSource bad_order = good;
    bad_order.assets = unsorted;
    ContextSource without_page = good;
    without_page.assets = no_page;
    ContextSource bad_commands = good;
    bad_commands.capability.commands = unsorted_commands;

    const std::array<std::pair<const ContextSource*, std::string_view>, 4> cases{{
        {&no_main, "Generic(\"the context declares no window \\\"main\\\"\")"},
        {&bad_order, "Generic(\"the asset keys are not sorted and unique\")"},
        {&without_page, "Generic(\"the assets hold no \\\"/index.html\\\"\")"},
        {&bad_commands, "Generic(\"the capability's commands are not sorted and unique\")"},
    }};
    for (const auto& [source, error] : cases) {
        const auto context = build_app_context(*source);
        ASSERT_FALSE(context.has_value());
        EXPECT_EQ(context.error().debug(), error);
    }
}

}  // namespace
}  // namespace velmarox
