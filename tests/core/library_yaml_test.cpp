/*
 * Runs parse_library over tables of YAML texts, each paired with the Library expected or a piece
 * of the Yaml error's text. It also checks library_to_yaml by reading its output back.
 * expect_parsed is the one checker for both tables. On success it compares whole libraries. On
 * failure it checks the error kind, that the expected piece occurs in the cause, and that the
 * cause is a single line. Further tests bound nesting and alias expansion, and pin the sample
 * library to a fixture file byte for byte.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "library/library_yaml.hpp"
#include "library/sample_library.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using std::nullopt;

// Fields go in the order id, text, translation, audio_path. Audio defaults to absent so most rows
// can leave it out.
SentenceInfo sentence(std::optional<std::string> id, std::string text, std::string translation,
                      std::optional<std::string> audio = nullopt) {
    return {std::move(id), std::move(text), std::move(translation), std::move(audio)};
}

// name goes to SCOPED_TRACE so a failing row can be found. yaml is a string_view, so a row can
// hold a NUL byte when its length is given, as the NUL row does with 17.
struct ParseCase {
    std::string_view name;
    std::string_view yaml;
    // The library read, or a piece of the Yaml error's text.
    std::variant<Library, std::string_view> expected;
};

// Expected by most of the minimal rows: title T, empty description, and one sentence with id a,
// text x and translation y.
const Library one_sentence{"T", "", {sentence("a", "x", "y")}};

// Rows before the blank line must parse and rows after it must fail. An untagged plain null, Null,
// NULL, ~ or empty value means absent only in an optional field. A quoted or tagged form, or the
// same word in a required field, stays text, so translation: null reads as "null" and id: !!null ~
// as "~". Missing fields are reported in the order title, description, sentence_infos. Errors
// inside items name their place, as in sentence_infos[0].id.
const ParseCase parse_cases[] = {
    {"minimal", "title: T\ndescription:\nsentence_infos:\n- id: a\n  text: x\n  translation: y\n", one_sentence},
    {"explicit start and end markers", "---\ntitle: T\ndescription: ''\nsentence_infos:\n- {id: a, text: x, translation: y}\n...\n",
     one_sentence},
    {"crlf and indented items", "title: T\r\ndescription: \"\"\r\nsentence_infos:\r\n  - id: a\r\n    text: x\r\n    translation: y",
     one_sentence},
    {"scalars are texts whatever they look like",
     "title: 007\ndescription: true\nsentence_infos:\n- {id: 001, text: 12.50, translation: null, audio_path: ~x}\n"
     "- {text: ~, translation: 'it''s', audio_path: !!str null}\n",
     Library{"007", "true", {sentence("001", "12.50", "null", "~x"), sentence(nullopt, "~", "it's", "null")}}},
    {"optional texts: absent forms",
     "title: T\ndescription: d\nsentence_infos:\n- {id: , text: a, translation: b, audio_path: ~}\n"
     "- {id: null, text: a, translation: b, audio_path: Null}\n- {id: NULL, text: a, translation: b}\n",
     Library{"T", "d", {sentence(nullopt, "a", "b"), sentence(nullopt, "a", "b"), sentence(nullopt, "a", "b")}}},
    {"optional texts: quoted forms are texts",
     "title: T\ndescription: d\nsentence_infos:\n- {id: '', text: a, translation: b, audio_path: \"null\"}\n",
     Library{"T", "d", {sentence("", "a", "b", "null")}}},
    {"empty text value is the empty text", "title: T\ndescription: d\nsentence_infos:\n- id: a\n  text:\n  translation: y\n",
     Library{"T", "d", {sentence("a", "", "y")}}},
    {"block scalars", "title: |\n  line one\n  line two\ndescription: >-\n  folded\n  text\nsentence_infos: []\n",
     Library{"line one\nline two\n", "folded text", {}}},
    {"foreign keys skipped whatever their value",
     "author: {name: x, tags: [a, b]}\ntitle: T\nTitle: other\ndescription: d\nextra: [1, [2]]\nsentence_infos:\n"
     "- id: a\n  note: {k: v}\n  text: x\n  translation: y\n",
     Library{"T", "d", {sentence("a", "x", "y")}}},
    {"aliases followed",
     "base: &t Shared\nitem: &s {text: x, translation: y}\ntitle: *t\ndescription: *t\nsentence_infos: [*s, *s]\n",
     Library{"Shared", "Shared", {sentence(nullopt, "x", "y"), sentence(nullopt, "x", "y")}}},
    {"byte-order mark skipped", "\xef\xbb\xbftitle: T\ndescription:\nsentence_infos:\n- {id: a, text: x, translation: y}\n",
     one_sentence},
    {"non-ASCII kept", "title: 日本語🎌\ndescription: 𠮷野家\nsentence_infos:\n", Library{"日本語🎌", "𠮷野家", {}}},
    {"anchor named with any non-space characters",
     "title: &題 T\ndescription: &a: d\nsentence_infos: [{text: *題, translation: *a:}]\n",
     Library{"T", "d", {sentence(nullopt, "T", "d")}}},
    {"literal block whose first line is indented by a space then a tab",
     "title: |-\n \tindented\ndescription: d\nsentence_infos: []\n", Library{"\tindented", "d", {}}},
    {"tab before a dash after a colon outside a complex key",
     "title: \"a:\t- b\"\ndescription: '? c:\t|'\nsentence_infos: []\n", Library{"a:\t- b", "? c:\t|", {}}},
    {"plain scalar starting with colons in a flow mapping",
     "title: T\ndescription: d\nsentence_infos: [{text: ::vector, translation: x}]\n",
     Library{"T", "d", {sentence(nullopt, "::vector", "x")}}},
    {"YAML 1.2 directive", "%YAML 1.2\n---\ntitle: T\ndescription: d\nsentence_infos: []\n", Library{"T", "d", {}}},
    {"YAML 1.3 directive", "%YAML 1.3\n---\ntitle: T\ndescription: d\nsentence_infos: []\n", Library{"T", "d", {}}},
    {"YAML 1.1 line breaks in plain and single-quoted scalars",
     "%YAML 1.1\n---\ntitle: 'a\u0085   b'\ndescription: a\u0085   b\nsentence_infos:\n- text: 'x\u2028    y'\n"
     "  translation: 'p\u0085\u0085    q'\n",
     Library{"a b", "a b", {sentence(nullopt, "x\u2028y", "p\nq")}}},
    {"block scalars with indentation indicators",
     "title: |2-\n   lead\n  next\ndescription: >1\n  folded\n  on\nsentence_infos: []\n",
     Library{" lead\nnext", " folded\n on\n", {}}},
    {"tagged values are their texts",
     "title: !!str 12\ndescription: !!int 7\nsentence_infos:\n- {id: !!null ~, text: !local x, translation: ! y}\n",
     Library{"12", "7", {sentence("~", "x", "y")}}},
    {"anchor on a key", "&k title: T\ndescription: *k\nsentence_infos: []\n", Library{"T", "title", {}}},
    {"complex keys under a foreign key",
     "extra:\n  ? [a, b]\n  : v\n  ? {c: d}\n  : [e]\ntitle: T\ndescription: d\nsentence_infos: []\n",
     Library{"T", "d", {}}},
    {"single-quoted escapes, several in a row, and folded lines",
     "title: 'a '''' b'\ndescription: 'one  \n  two\n\n  three '' '\nsentence_infos: []\n",
     Library{"a '' b", "one two\nthree ' ", {}}},
    {"block scalars without content at the end of the text",
     "title: T\nsentence_infos: []\ndescription: |\n", Library{"T", "", {}}},
    {"folded block scalar without content at the end of the text",
     "title: T\nsentence_infos: []\ndescription: >+\n", Library{"T", "", {}}},
    {"comment after the end marker", "title: T\ndescription: d\nsentence_infos: []\n...\n# done\n", Library{"T", "d", {}}},

    {"empty text", "", "missing field `title`"},
    {"only comments", "# nothing here\n", "missing field `title`"},
    {"capitalised key is foreign", "Title: T\ndescription: d\nsentence_infos:\n", "missing field `title`"},
    {"missing fields in order", "sentence_infos:\n", "missing field `title`"},
    {"missing description", "title: T\nsentence_infos:\n", "missing field `description`"},
    {"missing sentence_infos", "title: T\ndescription: d\n", "missing field `sentence_infos`"},
    {"missing text before translation", "title: T\ndescription: d\nsentence_infos:\n- id: a\n",
     "sentence_infos[0]: missing field `text`"},
    {"empty item", "title: T\ndescription: d\nsentence_infos:\n  -\n", "sentence_infos[0]: missing field `text`"},
    // The reader refuses an empty item of a list written at its key's indentation as a syntax error.
    {"empty item of an unindented list", "title: T\ndescription: d\nsentence_infos:\n-\n", "at line 5 column 1"},
    {"duplicate title even when equal", "title: T\ntitle: T\ndescription: d\nsentence_infos:\n",
     "duplicate field `title` at line 2 column 1"},
    {"duplicate id in an item", "title: T\ndescription: d\nsentence_infos:\n- {id: a, id: a, text: x, translation: y}\n",
     "sentence_infos[0]: duplicate field `id`"},
    {"NUL byte, which libfyaml may crash on", std::string_view("title: T\nde\0x: y\n", 17),
     "a NUL byte, which no YAML text may hold at line 2 column 3"},
    {"tab before a block indicator in a complex key's value, which libfyaml may crash on", "? ::\t:",
     "cannot use tab for indentation of block entry at line 1 column 5"},
    {"the same within a complex key begun on the line above", "title: T\n?\n  # key\n  a:\t- b\n",
     "cannot use tab for indentation of block entry at line 4 column 5"},
    {"the same in a complex key's value, after a list at the key's indentation", "?\n- k\n:  \t:\n",
     "cannot use tab for indentation of block entry at line 3 column 4"},
    {"root is a list", "- a\n- b\n", "invalid type"},
    {"root is a tilde", "~\n", "invalid type"},
    {"title is a list", "title: [a]\ndescription: d\nsentence_infos:\n", "title: invalid type"},
    {"sentence_infos tilde", "title: T\ndescription: d\nsentence_infos: ~\n", "sentence_infos: invalid type"},
    {"sentence_infos null", "title: T\ndescription: d\nsentence_infos: null\n", "sentence_infos: invalid type"},
    {"sentence_infos quoted empty", "title: T\ndescription: d\nsentence_infos: ''\n", "sentence_infos: invalid type"},
    {"sentence_infos mapping", "title: T\ndescription: d\nsentence_infos: {a: b}\n", "sentence_infos: invalid type"},
    {"item is a scalar", "title: T\ndescription: d\nsentence_infos:\n- text\n", "sentence_infos[0]: invalid type"},
    {"id is a mapping", "title: T\ndescription: d\nsentence_infos:\n- {id: {a: b}, text: x, translation: y}\n",
     "sentence_infos[0].id: invalid type"},
    {"key is a list", "[a]: b\ntitle: T\ndescription: d\nsentence_infos:\n", "invalid type"},
    {"second document after a valid one", "title: T\ndescription: d\nsentence_infos:\n---\n", "more than one document"},
    {"content after end marker", "title: T\ndescription: d\nsentence_infos:\n...\ntitle: U\n", "line 5"},
    {"syntax error with its place", "title: T\ndescription: \"open\nsentence_infos:\n", "line"},
    {"unknown anchor", "title: *nowhere\ndescription: d\nsentence_infos:\n", "unknown anchor `nowhere`"},
    {"second explicit document", "%YAML 1.2\n---\ntitle: T\ndescription: d\nsentence_infos:\n---\ntitle: U\n",
     "more than one document in the stream at line 6 column 1"},
    {"empty document marker after a valid one", "title: T\ndescription: d\nsentence_infos:\n---\n",
     "more than one document in the stream at line 4 column 1"},
    {"comment right after a quoted scalar", "title: \"T\"# comment\ndescription: d\nsentence_infos: []\n",
     "at line 1 column 11"},
    {"quoted continuation line not indented", "title: \"T\nU\"\ndescription: d\nsentence_infos: []\n",
     "at line 1 column 8"},
    {"flow sequence not indented", "title: T\ndescription: d\nsentence_infos: [\n{text: x, translation: y}]\n",
     "at line 4 column 1"},
    {"alias of a key repeats the key", "&k title: T\n*k : U\ndescription: d\nsentence_infos: []\n",
     "duplicate field `title`"},
    {"complex key at the root", "? [a]\n: b\ntitle: T\ndescription: d\nsentence_infos: []\n", "invalid type"},
};

// Shared by both tables, so a row's meaning depends only on which alternative its expected value
// holds.
void expect_parsed(const ParseCase& c) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_library(c.yaml);
    if (const auto* library = std::get_if<Library>(&c.expected)) {
        // A row that should parse but did not shows the error's debug form.
        ASSERT_TRUE(parsed) << parsed.error().debug();
        EXPECT_EQ(*parsed, *library);
    } else {
        ASSERT_FALSE(parsed);
        // Every refusal in these tables is a Yaml error, whatever its cause: syntax, type, a
        // missing or duplicate field, a bound, or a NUL byte.
        EXPECT_EQ(parsed.error().kind(), AppError::Kind::Yaml);
        EXPECT_NE(parsed.error().cause().find(std::get<std::string_view>(c.expected)), std::string::npos)
            << parsed.error().cause();
        // The cause must hold no line break, even for errors that carry a line and column.
        EXPECT_EQ(parsed.error().cause().find('\n'), std::string::npos) << parsed.error().cause();
    }
}

TEST(ParseLibrary, ReadsTextsByTheFieldRules) {
    for (const auto& c : parse_cases) expect_parsed(c);
}

// Shared opening for rows that vary only the sentence items; it is undefined right after the
// table.
#define HEAD "title: T\ndescription: d\nsentence_infos:\n"

// Block scalars as YAML 1.2 reads them; libfyaml 0.7.12 alone misreads most of these.
const ParseCase block_scalar_cases[] = {
    {"without content, before a key at its collection's indentation",
     HEAD "- translation: b\n  text: a\n  id: |\n  audio_path: x.mp3\n",
     Library{"T", "d", {sentence("", "a", "b", "x.mp3")}}},
    {"without content, each chomping, before empty lines",
     HEAD "- text: |+\n\n\n  translation: >-\n  id: >\n\n  audio_path: |-\n",
     Library{"T", "d", {sentence("", "\n\n", "", "")}}},
    {"without content, kept empty lines at the end of the text",
     "title: T\nsentence_infos: []\ndescription: |+\n\n  \n", Library{"T", "\n\n", {}}},
    {"without content, comments after the header and below it",
     HEAD "- text: | # none\n  # note\n  translation: >+\n\n# c\n\n  id: i\n",
     Library{"T", "d", {sentence("i", "", "\n")}}},
    {"without content, in an indented list and as an explicit key's value",
     HEAD "  - ? text\n    : |\n    translation: >\n  - text: |-\n\n    translation: t\n",
     Library{"T", "d", {sentence(nullopt, "", ""), sentence(nullopt, "", "t")}}},
    {"without content, with CRLF line breaks",
     "title: T\r\ndescription: d\r\nsentence_infos:\r\n- translation: b\r\n  text: |\r\n  id: |+\r\n\r\n  "
     "audio_path: x\r\n",
     Library{"T", "d", {sentence("\n", "", "b", "x")}}},
    {"indentation indicators, with and without content",
     HEAD "- text: |2\n  translation: >1+\n\n  id: |1\n    a\n  audio_path: |2-\n      b\n",
     Library{"T", "d", {sentence(" a\n", "", "\n", "  b")}}},
    {"folded lines indented one space more after empty lines",
     HEAD "- text: >\n    a\n    b\n\n     c\n    d\n\n\n     e\n  translation: >-\n    x\n\n     y\n     "
          "w\n\n    z\n",
     Library{"T", "d", {sentence(nullopt, "a b\n\n c\nd\n\n\n e\n", "x\n\n y\n w\n\nz")}}},
    {"kept, at the end of a text without a final line break",
     HEAD "- text: t\n  translation: >+\n    a\n\n    b",
     Library{"T", "d", {sentence(nullopt, "t", "a\nb")}}},
    {"clipped, ending on spaces past its indentation without a final line break",
     HEAD "- text: t\n  translation: |\n    a\n     ", Library{"T", "d", {sentence(nullopt, "t", "a\n ")}}},
    {"kept, ending on spaces within its indentation without a final line break",
     HEAD "- text: t\n  translation: |+\n    a\n ", Library{"T", "d", {sentence(nullopt, "t", "a\n")}}},
    {"header on a line of its own, content indented less than it",
     HEAD "- text:\n    &a |-\n   x\n  translation: t\n  id: *a\n- text: b\n  translation:\n    >\n   a\n",
     Library{"T", "d", {sentence("x", "x", "t"), sentence(nullopt, "b", "a\n")}}},
    {"tab before the header's comment",
     "title: T\nsentence_infos: []\ndescription: >-\t# c\n  folded\n  text\n",
     Library{"T", "folded text", {}}},
    {"tab as indentation of a content line", HEAD "- text: |\n  \tx\n  translation: t\n", "at line 5 column"},
    {"header on a line of its own, empty lines wider than the line after them",
     HEAD "- text:\n    |\n      \n    Hello\n  translation: b\n", "at line 7 column 5"},
    {"without content, a comment less indented than the empty lines before it",
     HEAD "- text:\n    |\n      \n    # note\n  translation: >\n      \n    # note\n",
     Library{"T", "d", {sentence(nullopt, "", "")}}},
    {"a line of white space holding a tab after the empty lines",
     HEAD "- text: |\n      \n   \t\n  translation: >\n    a\n \t\n", Library{"T", "d", {sentence(nullopt, "", "a\n")}}},
    {"tab leading a content line, header on a line of its own",
     HEAD "- text: t\n  translation:\n    |\n    \tb\n  id:\n    >-\n    x\n    \t y\n",
     Library{"T", "d", {sentence("x\n\t y", "t", "\tb\n")}}},
    // YAML 1.1 also breaks lines at U+0085 (read as a line feed), U+2028 and U+2029 (kept).
    {"YAML 1.1 line breaks within, after and before block scalars",
     "%YAML 1.1\n---\n" HEAD "- text: >\n    a\u0085    b\n  translation: |\n    x\u2028\n  id: |+\n\u0085\n"
     "- text: |-\u0085    a\u2029  translation: >+\n    b\n\u2028\n",
     Library{"T", "d", {sentence("\n\n", "a b\n", "x\u2028"), sentence(nullopt, "a", "b\n\u2028\n")}}},
};

#undef HEAD

// Each row passes through expect_parsed, so the block-scalar rows follow the same success and
// failure rules as the main table.
TEST(ParseLibrary, ReadsBlockScalarsAsYamlDoes) {
    for (const auto& c : block_scalar_cases) expect_parsed(c);

    // Each block scalar libfyaml misreads costs another reading of the text, within a bound: past
    // it the text is refused, naming the block scalar.
    std::string big =
        "# " + std::string(std::size_t{9} << 20, 'x') + "\ntitle: T\ndescription: d\nsentence_infos:\n";
    // Each item holds one empty literal block in its translation, two in all. The text is over 9
    // MiB because 9 << 20 is 9,437,184 bytes of x in the leading comment.
    for (int i = 0; i < 2; ++i) big += "- text: a\n  translation: |\n  id: i\n";
    const auto refused = parse_library(big);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().cause(), "too many block scalars to read again at line 9 column 16");
}

TEST(ParseLibrary, BoundsNestingAndAliasExpansion) {
    // x is a foreign root key after an empty sentence_infos, so its value is skipped yet must
    // still be bounded.
    std::string deep = "title: T\ndescription: d\nsentence_infos:\nx: ";
    // The 200 brackets are never closed. The cause must still name the depth limit of 128 rather
    // than the unclosed brackets.
    for (int i = 0; i < 200; ++i) deep += "[";
    const auto nested = parse_library(deep);
    ASSERT_FALSE(nested);
    EXPECT_NE(nested.error().cause().find("nesting deeper than 128"), std::string::npos) << nested.error().cause();

    // Each level doubles the previous one: a few hundred bytes that would expand enormously.
    std::string laughs = "a0: &a0 [xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx]\n";
    // a0 holds one 32-byte scalar and each a_i lists two aliases of a_(i-1), so a_i stands for 2^i
    // copies. a39 would be 2^39 scalars even though every such key is foreign.
    for (int i = 1; i < 40; ++i) {
        const std::string prev = "*a" + std::to_string(i - 1);
        laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev + ", " + prev + "]\n";
    }
    laughs += "title: T\ndescription: d\nsentence_infos:\n";
    const auto expanded = parse_library(laughs);
    ASSERT_FALSE(expanded);
    // Only the phrase is matched, not the number of nodes at which expansion is stopped.
    EXPECT_NE(expanded.error().cause().find("aliases expand"), std::string::npos) << expanded.error().cause();
}

// The held sample text is 1062 bytes. Written out by the writer it must equal the fixture file and
// be 1114 bytes, and both texts must parse to the same Library.
TEST(SampleLibrary, IsWrittenInTheWritersFormExactly) {
    EXPECT_EQ(sample_library_text().size(), 1062u);
    const std::string written = sample_library_yaml();
    EXPECT_EQ(written, testing::read_file(VELMAROX_FIXTURES_DIR "/library/example.velmarox.yaml"));
    EXPECT_EQ(written.size(), 1114u);
    const auto held = parse_library(sample_library_text());
    const auto reread = parse_library(written);
    ASSERT_TRUE(held && reread);
    EXPECT_EQ(*held, *reread);
    EXPECT_EQ(held->title, "サンプルライブラリ");
    EXPECT_EQ(held->description, "");
    ASSERT_EQ(held->sentence_infos.size(), 5u);
    // The fifth sentence has an id but no audio_path, so the sample exercises an absent optional
    // field.
    EXPECT_EQ(held->sentence_infos[4].id, "s005");
    EXPECT_EQ(held->sentence_infos[4].audio_path, nullopt);
}

// A text goes plain when a plain reader gets the same string back, and single-quoted otherwise:
// the empty title, "true" and "12.50", which a plain reader would type, and "a: b", which holds a
// mapping indicator. An absent id is written null and an empty audio_path as ''.
TEST(LibraryToYaml, ChoosesTheStyleAPlainReaderNeeds) {
    const Library library{"", "d", {sentence(nullopt, "true", "12.50", "")}};
    EXPECT_EQ(*library_to_yaml(library),
              "title: ''\ndescription: d\nsentence_infos:\n- id: null\n  text: 'true'\n  translation: '12.50'\n"
              "  audio_path: ''\n");
    // A text with line breaks that ends in one goes out as a literal block with two-space
    // indentation.
    EXPECT_EQ(*library_to_yaml(Library{"a: b", "x\ny\n", {}}),
              "title: 'a: b'\ndescription: |\n  x\n  y\nsentence_infos: []\n");
    // A title that is not valid UTF-8 yields no YAML at all.
    EXPECT_FALSE(library_to_yaml(Library{"\xff", "", {}}));
}

// The texts hold YAML indicators, words a plain reader would type, line breaks, CR, NEL, LS and
// PS, a BOM and document markers. Each one has to survive writing and reading back.
TEST(LibraryToYaml, RoundTripsAwkwardTexts) {
    const std::string texts[] = {
        "it's \"quoted\"",      "key: value",      "a #not comment",    "ends with colon:", "  leading spaces",
        "trailing  ",           "- dash",          "[bracket]",         "{brace}",          "*star",
        "&amp",                 "!bang",           "%percent",          "@at",              "`tick",
        "# hash",               "|pipe",           ">gt",               "?q",               ",comma",
        "line\nbreak",          "two\n\nbreaks\n", "ends\n\n\n",        "\n leading break", "x\n  indented\ny",
        "tab\there",            "cr\r\nlf",        "bell\a",            "nel\u0085x",       "ls\u2028ps\u2029",
        "\ufeffbom",            "🎌 emoji 😀",     "𠮷𩸽 rare kanji",   "null",             "~",
        "NULL",                 "yes",             "off",               "0x1F",             "1e3",
        ".inf",                 "-.5",             "1:20",              "007",              "",
        "back\\slash",          "\"",              "'",                 " ",                "---",
        "...",                  "a\n---\nb",       "     ",             "\t",               "trailing\n  ",
    };
    Library library{"title", "", {}};
    // Each text fills all four fields of one sentence. id and audio_path are optional, so "null",
    // "~", "NULL" and "" there must read back as present texts, not absent.
    for (const auto& t : texts) library.sentence_infos.push_back(sentence(t, t, t, t));
    // texts[0] holds both kinds of quote.
    library.title = texts[0];
    // texts[20] is "line\nbreak", so the description is written as a multi-line text.
    library.description = texts[20];
    const auto yaml = library_to_yaml(library);
    ASSERT_TRUE(yaml);
    // One text holds \r\n, yet the output has no raw CR, so that text must be written escaped and
    // still read back equal.
    EXPECT_EQ(yaml->find('\r'), std::string::npos);
    // Emoji and rare kanji outside the basic plane stay as raw UTF-8 in the output.
    EXPECT_NE(yaml->find("🎌 emoji 😀"), std::string::npos);
    EXPECT_NE(yaml->find("𠮷𩸽 rare kanji"), std::string::npos);
    const auto back = parse_library(*yaml);
    ASSERT_TRUE(back) << back.error().debug() << "\n" << *yaml;
    ASSERT_EQ(back->sentence_infos.size(), library.sentence_infos.size());
    // Sentences are compared one by one first, so a failure names the text's index before the
    // whole-library check.
    for (std::size_t i = 0; i < library.sentence_infos.size(); ++i)
        EXPECT_EQ(back->sentence_infos[i], library.sentence_infos[i]) << "text #" << i;
    EXPECT_EQ(*back, library);
}

}  // namespace
}  // namespace velmarox
// libfyaml 0.7.12 misjudges the length of some scalars (here a plain one over several lines with
// U+2028 in a YAML 1.1 text); read from that length, the text held a NUL and stray bytes.
TEST(ParseLibrary, ReadsScalarsWhoseLengthLibfyamlMisjudgesAsText) {
    // Written as a YAML 1.1 text so that U+2028 counts as a line break inside the plain title that
    // runs onto a second line.
    const auto library =
        velmarox::parse_library("%YAML 1.1\n---\ntitle: T\u2028\u2028\n gx\ndescription: d\nsentence_infos: []\n");
    ASSERT_TRUE(library.has_value());
    // An exact match, so the title holds no NUL or stray bytes past the scalar's real end.
    EXPECT_EQ(library->title, "T\u2028\u2028\ngx");
}
