/*
 * Checks that dictionary lookups percent-encode their text byte by byte and place it as the only q
 * parameter of an https search address.
 */
#include "commands/dictionary_command.hpp"

#include <gtest/gtest.h>

namespace velmarox {
namespace {

TEST(DictionaryLookup, PercentEncodesEveryByteButTheUnreservedOnes) {
    // Each multi-byte UTF-8 character gives one uppercase %XX per byte, and the embedded NUL needs
    // the explicit length constructor to reach the encoder.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"take off", "take%20off"},
        {"犬", "%E7%8A%AC"},
        {"& # ? / + =", "%26%20%23%20%3F%20%2F%20%2B%20%3D"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"%\n\x7f", "%25%0A%7F"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode(text), encoded) << text;
}

TEST(DictionaryLookup, AddressIsTheSearchPageWithTheTextAsItsOnlyQuery) {
    const std::string address = dictionary_search_address("a b");
    EXPECT_TRUE(address.starts_with("https://")) << address;
    EXPECT_TRUE(address.ends_with("/search?q=a%20b")) << address;
    EXPECT_TRUE(dictionary_search_address("").ends_with("/search?q="));
}

}  // namespace
}  // namespace velmarox
