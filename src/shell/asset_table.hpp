#pragma once
// Serving the embedded interface files: which asset answers a request path, its content type,
// and its plain bytes (decompressed on every request; nothing is read from disk).

#include <span>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "error/app_error.hpp"

namespace velmarox {

// The request path unchanged, then with ".html", then with "/index.html", else "/index.html"
// (the interface's router handles client routes such as "/local_library").
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

// By the key's extension; unknown kinds are served as plain bytes.
std::string_view content_type(std::string_view key);

AppResult<std::string> decompress(const EmbeddedAsset& asset);

}  // namespace velmarox
