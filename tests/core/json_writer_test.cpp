/*
 * Checks the JSON text the writer produces. Reals take the shortest form that reads back to the
 * same double, and non-finite values become null. Strings are escaped only where JSON requires it,
 * wherever a byte falls in a long text. Objects and arrays are built by chained calls on one
 * JsonWriter, whose text keeps members in call order, and parsed nlohmann values are written
 * compactly.
 */
#include "json/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace velmarox {
namespace {

// Whole values keep a trailing .0 so they read back as reals. The cases put the switch to exponent
// form between 1e15, written in full, and 1e16, and at the small end between 0.00001 and 1e-6.
TEST(JsonWriter, RealsUseTheShortestRoundTripForm) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0.0"},       {-0.0, "-0.0"},       {2.0, "2.0"},           {1500.0, "1500.0"},
        {12.34, "12.34"},   {0.001234, "0.001234"}, {0.00001, "0.00001"}, {1e-6, "1e-6"},
        {1e16, "1e16"},     {1e15, "1000000000000000.0"}, {1e21, "1e21"}, {5e-7, "5e-7"},
        {1.234e33, "1.234e33"}, {1.5e-7, "1.5e-7"}, {-2.5, "-2.5"},      {0.1, "0.1"},
        {std::numeric_limits<double>::infinity(), "null"}, {std::nan(""), "null"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_real(out, c.value);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

TEST(JsonWriter, StringsEscapeOnlyQuotesBackslashesAndControls) {
    EXPECT_EQ(json_string("a\"b\\c/d"), R"("a\"b\\c/d")");
    EXPECT_EQ(json_string("\b\f\n\r\t"), R"("\b\f\n\r\t")");
    EXPECT_EQ(json_string(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
    EXPECT_EQ(json_string("日本語😀"), "\"日本語😀\"");
}

// Long texts are searched for escapes a word at a time: each byte that needs one, and its
// neighbours that need none, at every place of a text longer than two words.
TEST(JsonWriter, EscapesAtEveryPlaceInLongTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"", R"(\")"},       {"\\", R"(\\)"}, {"\n", R"(\n)"},   {std::string(1, '\0'), R"(\u0000)"},
        {"\x1f", R"(\u001f)"}, {" ", " "},       {"!", "!"},       {"#", "#"},
        {"[", "["},             {"]", "]"},       {"\x7f", "\x7f"}, {"\xc2\xa0", "\xc2\xa0"},
        {"日", "日"},           {"\"\"\\\n", R"(\"\"\\\n)"}};
    // at runs from 0 to 17 inclusive, so each case is tried at 18 places, from before the first
    // letter to after the last.
    const std::string clean = "abcdefghijklmnopq";
    for (const auto& [byte, escaped] : cases) {
        for (std::size_t at = 0; at <= clean.size(); ++at) {
            const std::string text = clean.substr(0, at) + byte + clean.substr(at);
            EXPECT_EQ(json_string(text), '"' + clean.substr(0, at) + escaped + clean.substr(at) + '"') << at;
        }
    }
}

// int64 max, which a double cannot hold exactly, must come out digit for digit, and min with its
// sign. Members appear in call order, z before a, not sorted.
TEST(JsonWriter, KeepsMemberOrderAndWritesIntegersAtBothEnds) {
    JsonWriter w;
    w.begin_object();
    w.key("z").integer(std::numeric_limits<std::int64_t>::max());
    w.key("a").integer(std::numeric_limits<std::int64_t>::min());
    // An empty optional_string writes null, the same as null().
    w.key("list").begin_array().null().boolean(true).optional_string(std::nullopt).end_array();
    w.key("nested").begin_object().key("x").string("y").end_object();
    w.end_object();
    EXPECT_EQ(w.text(),
              R"({"z":9223372036854775807,"a":-9223372036854775808,"list":[null,true,null],"nested":{"x":"y"}})");
}

TEST(JsonWriter, WritesParsedValuesCompactly) {
    JsonWriter w;
    // nlohmann's default object keeps its keys sorted, so the parsed b, a comes back as a, b. The
    // writer adds no spaces and escapes the newline again.
    w.value(nlohmann::json::parse(R"({"b": [1, 2.5, "x\n"], "a": null})"));
    EXPECT_EQ(w.text(), R"({"a":null,"b":[1,2.5,"x\n"]})");
}

}  // namespace
}  // namespace velmarox
