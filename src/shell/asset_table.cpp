/*
 * Resolves request paths to embedded assets by binary search on their sorted keys. It names a
 * content type from the key's extension, and unpacks an asset's Brotli data into a string of its
 * recorded plain size.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velmarox {
namespace {

const EmbeddedAsset* exact(std::span<const EmbeddedAsset> assets, std::string_view key) {
    // lower_bound projected on key needs the assets sorted by key, as build_app_context checks; a
    // key that is absent yields nullptr.
    const auto it = std::ranges::lower_bound(assets, key, {}, &EmbeddedAsset::key);
    return it != assets.end() && it->key == key ? &*it : nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
    // For "/docs" the tries are "/docs", "/docs.html", "/docs/index.html", then "/index.html"; an
    // empty path starts from "/".
    std::string key(path.empty() ? "/" : path);
    if (const auto* found = exact(assets, key)) return found;
    if (const auto* found = exact(assets, key + ".html")) return found;
    // "/" and "/docs/" both lead to their index page without doubling the slash.
    if (const auto* found = exact(assets, key.ends_with('/') ? key + "index.html" : key + "/index.html"))
        return found;
    return exact(assets, "/index.html");
}

std::string_view content_type(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/vnd.microsoft.icon"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
    }};
    const auto dot = key.rfind('.');
    // The dot must lie after the last slash, so "/v1.2/app" has no extension; matching is
    // case-sensitive, so ".PNG" falls through to application/octet-stream.
    if (dot != std::string_view::npos && key.find('/', dot) == std::string_view::npos) {
        const auto extension = key.substr(dot);
        for (const auto& [suffix, type] : types)
            if (suffix == extension) return type;
    }
    return "application/octet-stream";
}

AppResult<std::string> decompress(const EmbeddedAsset& asset) {
    std::string plain(asset.size, '\0');
    std::size_t size = plain.size();
    const auto result = BrotliDecoderDecompress(
        asset.compressed.size(), reinterpret_cast<const std::uint8_t*>(asset.compressed.data()), &size,
        reinterpret_cast<std::uint8_t*>(plain.data()));
    // The decoded length must equal the recorded size exactly, so a wrong size or a broken stream
    // is reported as damage instead of being served.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size)
        return std::unexpected(
            AppError::generic("the embedded file " + std::string(asset.key) + " is damaged"));
    return plain;
}

}  // namespace velmarox
