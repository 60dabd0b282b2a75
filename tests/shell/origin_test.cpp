/*
 * Checks may_load, which lets a web view load only pages of the app's own origin or the blank and
 * srcdoc child documents, and origin_of, which cuts a URI down to its scheme and authority.
 */
#include "origin.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace velmarox {
namespace {

// The host must match exactly: longer hosts, user info before an @, a port, other schemes and
// data, blob or javascript URIs are all refused.
TEST(Origin, OnlyOurOriginAndEmptyChildDocumentsMayLoad) {
    const std::vector<std::tuple<std::string_view, bool>> cases{
        {"app://localhost/", true},
        {"app://localhost", true},
        {"app://localhost/local_library?x=1#top", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"app://localhost.evil.example/", false},
        {"app://localhost@evil.example/", false},
        {"app://localhost:8080/", false},
        {"http://localhost/", false},
        {"https://example.org/", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<script>1</script>", false},
        {"blob:app://localhost/1234", false},
        {"javascript:alert(1)", false},
        {"about:config", false},
        {"", false},
    };
    for (const auto& [uri, allowed] : cases) EXPECT_EQ(may_load(uri, "app://localhost"), allowed) << uri;
}

TEST(Origin, IsSchemeAndAuthority) {
    EXPECT_EQ(origin_of("app://localhost/a/b"), "app://localhost");
    EXPECT_EQ(origin_of("http://127.0.0.1:8000?q"), "http://127.0.0.1:8000");
    // A URI without // after the scheme, or with an empty scheme, has no origin and gives an empty
    // string.
    EXPECT_EQ(origin_of("about:blank"), "");
    EXPECT_EQ(origin_of("://x/"), "");
}

}  // namespace
}  // namespace velmarox
