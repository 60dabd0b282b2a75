#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmarox {
namespace {

TEST(Utf8, AcceptsOnlyShortestFormsOfScalarValues) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"日本語 é 😀", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x9F\xBF", false},      // overlong U+07FF
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE3\x81", false},          // cut short
        {"\x80", false},              // stray continuation byte
        {"ok\xFF", false},
        {"\xE3\x81\x82\xE3\x81", false},  // valid, then cut short
        // Long ASCII runs are checked a word at a time: what follows or breaks them still counts.
        {"sixteen ascii ch\xFF", false},
        {"eight by\xE3\x81\x82 then more ASCII", true},
        {"ASCII\xE3\x81\x82, then\xC0\x80 overlong", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, DecodesSurrogatesForCallersThatShowThem) {
    const std::string bytes = "\xED\xA0\x80";
    const DecodedChar c = decode_utf8_char(bytes, 0);
    EXPECT_EQ(c.code_point, U'\xD800');
    EXPECT_EQ(c.length, 3u);
    EXPECT_EQ(decode_utf8_char("\xC1\xBF", 0).length, 0u);
}

}  // namespace
}  // namespace velmarox
