#include <gtest/gtest.h>

#include "error/app_error.hpp"
#include "error/command_error.hpp"
#include "error/quoted.hpp"

namespace velmarox {
namespace {

TEST(QuotedForm, EscapesLikeADebugString) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain", R"("plain")"},
        {R"(C:\a\b)", R"("C:\\a\\b")"},
        {"say \"hi\"\n", R"("say \"hi\"\n")"},
        {"tab\tcr\rnul" + std::string(1, '\0'), R"("tab\tcr\rnul\0")"},
        {"bell\x07 esc\x1b del\x7f", R"("bell\u{7} esc\u{1b} del\u{7f}")"},
        {"it's", R"("it's")"},
        {"日本語 é 😀", "\"日本語 é 😀\""},
        {"nbsp\u00a0zwsp\u200b", R"("nbsp\u{a0}zwsp\u{200b}")"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_form(c.text), c.expected) << c.text;
}

TEST(QuotedForm, PathsAlsoEscapeTheSingleQuote) {
    EXPECT_EQ(quoted_path("/home/o'neil/velmarox"), R"("/home/o\'neil/velmarox")");
    EXPECT_EQ(quoted_path(R"(C:\Users\me)"), R"("C:\\Users\\me")");
    EXPECT_EQ(quoted_path("/tmp/\"x\"\n"), R"("/tmp/\"x\"\n")");
    // A name holding an encoded surrogate or a byte that is not UTF-8 still shows every byte.
    EXPECT_EQ(quoted_path("/a\xED\xA0\x80" "b\xFF"), R"("/a\u{d800}b\xff")");
}

TEST(QuotedForm, OptionalTextShowsSomeOrNone) {
    EXPECT_EQ(debug_optional(std::nullopt), "None");
    EXPECT_EQ(debug_optional(std::string("/a \"b\"")), R"(Some("/a \"b\""))");
}

TEST(AppErrorDebugForm, NamesTheVariantAndItsCause) {
    EXPECT_EQ(AppError::generic("Failed to get voices").debug(), R"(Generic("Failed to get voices"))");
    EXPECT_EQ(AppError::generic("a \"b\"\nc").debug(), R"(Generic("a \"b\"\nc"))");
    // The Os form carries the errno value, a kind name and the system's message text, so this
    // expectation holds only where ENOENT is 2.
    EXPECT_EQ(AppError::io(ENOENT).debug(),
              R"(Io(Os { code: 2, kind: NotFound, message: "No such file or directory" }))");
    EXPECT_EQ(AppError::io_custom("InvalidData", "bad").debug(), R"(Io(Custom { kind: InvalidData, error: "bad" }))");
    EXPECT_EQ(AppError::database("busy").debug(), "Database(busy)");
    EXPECT_EQ(AppError::yaml("x").debug(), "Yaml(x)");
    EXPECT_EQ(AppError::json("x").debug(), "Json(x)");
    EXPECT_EQ(AppError::zip("x").debug(), "Zip(x)");
    EXPECT_EQ(AppError::migration("x").debug(), "Migration(x)");
}

// The last case nests a debug form: Generic("q\"") lands inside the JSON message with every quote
// gaining a backslash and the existing backslash doubled.
TEST(CommandErrorWireForm, WritesMessageBeforeName) {
    const struct {
        CommandError error;
        std::string expected;
    } cases[] = {
        {CommandError::generic("done"), R"({"message":"done","name":"Generic"})"},
        {CommandError::channel_closed(), R"({"message":"sending on a closed channel","name":"Shell"})"},
        {CommandError::shell(unknown_path_text), R"({"message":"unknown path","name":"Shell"})"},
        {CommandError::io("denied"), R"({"message":"denied","name":"Io"})"},
        {CommandError::json("bad"), R"({"message":"bad","name":"Json"})"},
        {CommandError::generic("failed: " + AppError::generic("q\"").debug()),
         R"j({"message":"failed: Generic(\"q\\\"\")","name":"Generic"})j"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.wire_json(), c.expected);
}

}  // namespace
}  // namespace velmarox
