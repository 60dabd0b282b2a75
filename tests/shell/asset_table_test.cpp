/*
 * Checks the embedded asset table: how find_asset maps a request path to an entry, that decompress
 * refuses damaged data instead of returning wrong bytes, and how content_type maps a key's
 * extension to a MIME type. The fixture Brotli-compresses each key as that file's content. It
 * keeps the compressed strings in compressed_ for the fixture's lifetime, because the table
 * entries are built from them.
 */
#include "asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace velmarox {
namespace {

std::string brotli(std::string_view plain) {
    // Sized to the encoder's worst case so that compression cannot run out of room; size carries
    // the capacity in and the written length out.
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    // Trims the buffer to the bytes actually written.
    out.resize(size);
    return out;
}

// Each asset's content is its own key, so a lookup shows which file answered.
class AssetTableTest : public ::testing::Test {
  protected:
    AssetTableTest() {
        // The keys are listed sorted and unique, as build_app_context requires of a table.
        for (const auto key : {"/assets/index-x.js", "/docs/index.html", "/index.html", "/settings.html"})
            compressed_.push_back(brotli(key));
        const std::vector<std::string_view> keys{"/assets/index-x.js", "/docs/index.html", "/index.html",
                                                 "/settings.html"};
        // Each plain size is the key's length, since the content is the key itself.
        for (std::size_t i = 0; i < keys.size(); ++i)
            assets_.push_back({keys[i], compressed_[i], keys[i].size()});
    }
    std::vector<std::string> compressed_;
    std::vector<EmbeddedAsset> assets_;
};

// Lookup tries the exact path, then the path plus .html, then the path plus /index.html, and last
// /index.html. Matching is case sensitive, so /Settings falls back to the page.
TEST_F(AssetTableTest, LooksUpExactThenHtmlThenIndexThenThePage) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"/assets/index-x.js", "/assets/index-x.js"},
        {"/index.html", "/index.html"},
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/settings", "/settings.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/local_library", "/index.html"},
        {"/assets/missing.js", "/index.html"},
        {"/Settings", "/index.html"},
    };
    for (const auto& [path, key] : cases) {
        const EmbeddedAsset* found = find_asset(assets_, path);
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->key, key) << path;
        // Decompressing the entry yields its key, which shows which file answered.
        EXPECT_EQ(decompress(*found).value(), key) << path;
    }
}

TEST_F(AssetTableTest, ATableWithoutThePageAnswersNothing) {
    // The first two entries lack /index.html, so a path with no match has no page to fall back to
    // and the lookup gives null.
    EXPECT_EQ(find_asset(std::span(assets_).first(2), "/nothing"), nullptr);
}

TEST_F(AssetTableTest, DamagedDataIsAnErrorNotWrongBytes) {
    // Only the first 3 compressed bytes, with the true plain size of 11.
    const EmbeddedAsset truncated{"/index.html", std::string_view(compressed_[2]).substr(0, 3), 11};
    // The whole data, which decodes to 11 bytes, but with a declared size of 12.
    const EmbeddedAsset wrong_size{"/index.html", compressed_[2], 12};
    for (const auto& asset : {truncated, wrong_size}) {
        const auto plain = decompress(asset);
        ASSERT_FALSE(plain.has_value());
        EXPECT_EQ(plain.error().debug(), "Generic(\"the embedded file /index.html is damaged\")");
    }
}

// Unknown extensions and names without one get application/octet-stream; the dot in a folder name
// such as v1.2 does not count.
TEST(ContentType, FollowsTheKindOfFile) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"/index.html", "text/html"},
        {"/assets/index-B2ePgwpC.js", "text/javascript"},
        {"/RobotoMono-VariableFont_wght.ttf", "font/ttf"},
        {"/app-icon.svg", "image/svg+xml"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/data.json", "application/json"},
        {"/style.css", "text/css"},
        {"/v1.2/LICENSE", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases) EXPECT_EQ(content_type(key), type) << key;
}

}  // namespace
}  // namespace velmarox
