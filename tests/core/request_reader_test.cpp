/*
 * Tests the request reader through a two-field record reader built on read_record. A record is
 * accepted either as a JSON object keyed by field name or as an array in field order. Each field
 * is handed to a callback by its index, and every failure comes back as text in one fixed error
 * wording. Further cases cover integer widths, fieldless records, optional text, repeated keys and
 * the nesting limit of parse_arguments.
 */
#include "request/request_reader.hpp"

#include <gtest/gtest.h>

#include <array>

namespace velmarox {
namespace {

using nlohmann::json;

// A record with two text fields, read the way every request record is read.
struct Pair {
    std::string first;
    std::string second;
};

// The record's name and field order come from the spec; any error from the callback or from
// read_record itself is passed on unchanged.
ReadResult<Pair> read_pair(const json& value) {
    static constexpr std::array<FieldSpec, 2> fields{{{"library_path"}, {"sentence_id"}}};
    Pair out;
    auto r = read_record(value, {"PlayRequest", fields}, [&](std::size_t i, const json* v) -> ReadResult<void> {
        auto text = read_string(*v);
        if (!text) return std::unexpected(text.error());
        (i == 0 ? out.first : out.second) = *text;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return out;
}

TEST(RequestReader, ReadsObjectAndArrayFormsWithProtocolErrors) {
    // An object may carry extra members, which are ignored. An array must have exactly two
    // elements, and too few and too many are reported in different wordings.
    const struct {
        const char* input;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {R"({"library_path":"a","sentence_id":"b","audio_path":"ignored"})", nullptr},
        {R"(["a","b"])", nullptr},
        {R"(["a"])", "invalid length 1, expected struct PlayRequest with 2 elements"},
        {R"(["a","b","c"])", "invalid length 3, expected fewer elements in array"},
        {R"([])", "invalid length 0, expected struct PlayRequest with 2 elements"},
        {R"({"sentence_id":"s001"})", "missing field `library_path`"},
        {R"({})", "missing field `library_path`"},
        {R"("hello")", R"(invalid type: string "hello", expected struct PlayRequest)"},
        {R"("say \"hi\"\n")", R"(invalid type: string "say \"hi\"\n", expected struct PlayRequest)"},
        {R"(null)", "invalid type: null, expected struct PlayRequest"},
        {R"(true)", "invalid type: boolean `true`, expected struct PlayRequest"},
        {R"(1.5)", "invalid type: floating point `1.5`, expected struct PlayRequest"},
        // Members are visited in key order: the bad "library_path" is reported before the
        // missing "sentence_id", and a type error in an element before the length.
        {R"({"library_path":1})", "invalid type: integer `1`, expected a string"},
        {R"({"sentence_id":[],"library_path":{}})", "invalid type: map, expected a string"},
        {R"([5])", "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        // json::parse builds nlohmann's default object type, a map sorted by key, so members reach
        // read_record in key order whatever order the text gives them.
        const auto result = read_pair(json::parse(c.input));
        if (c.error == nullptr) {
            // The message after << is built only when the expectation fails, so error() is read
            // only when the result holds an error.
            EXPECT_TRUE(result.has_value()) << c.input << ": " << result.error();
        } else {
            // ASSERT stops the case here, so error() is never read from a result that holds a
            // value.
            ASSERT_FALSE(result.has_value()) << c.input;
            EXPECT_EQ(result.error(), c.error) << c.input;
        }
    }
}

TEST(RequestReader, RepeatedMemberKeepsTheLastValue) {
    // The text has library_path twice; the reader must keep the later value.
    const auto args = parse_arguments(R"({"library_path":"first","sentence_id":"x","library_path":"last"})");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(read_pair(*args)->first, "last");
}

TEST(RequestReader, IntegersMustFitTheirWidth) {
    const struct {
        const char* input;
        bool i32;
        const char* error;
    } cases[] = {
        {"2147483647", true, nullptr},
        {"-2147483648", true, nullptr},
        {"2147483648", true, "invalid value: integer `2147483648`, expected i32"},
        {"-2147483649", true, "invalid value: integer `-2147483649`, expected i32"},
        {"1.5", true, "invalid type: floating point `1.5`, expected i32"},
        {"1e3", true, "invalid type: floating point `1000.0`, expected i32"},
        {"\"7\"", true, R"(invalid type: string "7", expected i32)"},
        {"9223372036854775807", false, nullptr},
        {"9223372036854775808", false, "invalid value: integer `9223372036854775808`, expected i64"},
        {"2.0", false, "invalid type: floating point `2.0`, expected i64"},
    };
    for (const auto& c : cases) {
        const json v = json::parse(c.input);
        // The reader is called a second time to fetch the error, and a passing case yields "" to
        // match an empty expectation. For example, 2147483648 is one past the i32 maximum and is
        // refused as a value. 1e3 parses as a float, so it is refused as a type and printed as
        // `1000.0`, although 1000 would fit.
        const std::string error = c.i32 ? (read_i32(v) ? "" : read_i32(v).error())
                                        : (read_i64(v) ? "" : read_i64(v).error());
        EXPECT_EQ(error, c.error ? c.error : "") << c.input;
    }
}

TEST(RequestReader, FieldlessRecordsAcceptObjectsAndTheEmptyArray) {
    // A record without fields ignores every object member, and the empty array is the only array
    // it accepts.
    EXPECT_TRUE(read_empty_record(json::parse(R"({"anything":1})"), "DiagnoseRequest"));
    EXPECT_TRUE(read_empty_record(json::array(), "DiagnoseRequest"));
    EXPECT_EQ(read_empty_record(json::parse("[1]"), "DiagnoseRequest").error(),
              "invalid length 1, expected fewer elements in array");
    EXPECT_EQ(read_empty_record(json("x"), "DiagnoseRequest").error(),
              R"(invalid type: string "x", expected struct DiagnoseRequest)");
}

TEST(RequestReader, OptionalTextMayBeAbsentOrNull) {
    // A null pointer means the member is absent; both that and a JSON null read as nullopt, while
    // any other type is a type error.
    EXPECT_EQ(read_optional_string(nullptr).value(), std::nullopt);
    // A default-constructed nlohmann::json holds null.
    const json null_value;
    EXPECT_EQ(read_optional_string(&null_value).value(), std::nullopt);
    const json number = 5;
    EXPECT_EQ(read_optional_string(&number).error(), "invalid type: integer `5`, expected a string");
}

TEST(RequestReader, RefusesArgumentsNestedTooDeep) {
    // One level past max_argument_depth is refused, and exactly max_argument_depth is accepted.
    // With a limit of 3, "[[[[]]]]" would fail and "[[[]]]" would pass.
    const std::string deep = std::string(max_argument_depth + 1, '[') + std::string(max_argument_depth + 1, ']');
    EXPECT_FALSE(parse_arguments(deep).has_value());
    const std::string fine = std::string(max_argument_depth, '[') + std::string(max_argument_depth, ']');
    EXPECT_TRUE(parse_arguments(fine).has_value());
    // Brackets inside strings do not count.
    EXPECT_TRUE(parse_arguments("\"" + std::string(1000, '[') + "\"").has_value());
}

}  // namespace
}  // namespace velmarox
