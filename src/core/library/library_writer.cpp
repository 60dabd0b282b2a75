// library_to_yaml: block style, items not indented under their key, every character written
// raw. A text is plain unless reading it back plain would give something else; then it is
// single-quoted, a literal block (line breaks) or, for what neither can carry, double-quoted.

#include <array>
#include <string>

#include "library/library_yaml.hpp"
#include "text/utf8.hpp"

namespace velmarox {
namespace {

// plain_is_safe refuses a text whose first character is one of these, since a reader would take it
// as YAML syntax rather than text; such texts go to single quotes instead.
constexpr std::string_view indicator_chars = "-?:,[]{}#&*!|>'\"%@`";

// The empty text counts as null too, though scalar() writes '' for it before this is ever asked.
bool is_null_word(std::string_view t) { return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL"; }

bool is_bool_word(std::string_view t) {
    // The older YAML booleans as well, so no reader can take these for anything but text.
    static constexpr std::array<std::string_view, 22> words{
        "true", "True", "TRUE", "false", "False", "FALSE", "yes", "Yes", "YES", "no", "No",
        "NO",   "on",   "On",   "ON",    "off",   "Off",   "OFF", "y",   "Y",   "n",  "N"};
    for (auto w : words)
        if (t == w) return true;
    return false;
}

// A yes only sends the text to single quotes. Traces: "-1_000" drops its sign, holds only digits
// and '_' and starts with a digit, so it counts; "1:30" and "1.2.3" count as well; "e5" does not,
// because its first character is neither a digit nor a dot.
bool is_number_like(std::string_view t) {
    // A lone sign leaves the view empty; the loop then finds no digit, so front() in the final
    // test is never reached.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    if (t == ".inf" || t == ".Inf" || t == ".INF" || t == ".nan" || t == ".NaN" || t == ".NAN") return true;
    // After a 0x, 0o or 0b prefix any hex digit or '_' counts, so "0b19" is also treated as
    // number-like.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b'))
        return t.substr(2).find_first_not_of("0123456789abcdefABCDEF_") == std::string_view::npos;
    bool digit = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (std::string_view("_.:eE+-").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit && (t.front() == '.' || (t.front() >= '0' && t.front() <= '9'));
}

// Characters that only a double-quoted scalar carries unchanged: controls other than tab and
// line feed, and the characters YAML reads as line breaks or a byte-order mark.
bool needs_escape(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        // Carriage return falls in here, so any text with CRLF line ends is double-quoted.
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return true;
        // Past the end it yields 0, which matches no second or third byte, so a lead byte at the
        // very end is not taken for a sequence.
        const auto next = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0; };
        // C2 80 to C2 9F are the UTF-8 forms of U+0080 to U+009F, which include U+0085 (next
        // line); E2 80 A8/A9 are U+2028/U+2029, and EF BB BF is U+FEFF.
        if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return true;
        if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return true;
        if (b == 0xEF && next(1) == 0xBB && next(2) == 0xBF) return true;
    }
    return false;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Expects a non-empty text without line feeds; scalar() settles both cases before calling it.
bool plain_is_safe(std::string_view t) {
    if (is_null_word(t) || is_bool_word(t) || is_number_like(t)) return false;
    // A plain scalar loses its leading and trailing blanks when read back, so those force quotes
    // too.
    if (indicator_chars.find(t.front()) != std::string_view::npos || is_space(t.front()) || is_space(t.back()))
        return false;
    // A trailing ':' would read as a key indicator; tabs are refused as well, sending the text to
    // single quotes.
    if (t.back() == ':' || t.find('\t') != std::string_view::npos || t.find('\n') != std::string_view::npos) return false;
    // ': ' would start a mapping value and ' #' a comment, so for example "a: b" is written as 'a:
    // b'.
    return t.find(": ") == std::string_view::npos && t.find(" #") == std::string_view::npos;
}

// A literal block reads back exactly when its first line sets the indentation and no line is
// made of spaces alone (such lines would be taken for indentation).
bool literal_is_safe(std::string_view t) {
    if (t.empty() || is_space(t.front()) || t.front() == '\n') return false;
    std::size_t start = 0;
    // Runs while start <= size, so the segment after the last line feed is visited too: for "a\n"
    // the segments are "a" and "".
    while (start <= t.size()) {
        const std::size_t end = std::min(t.find('\n', start), t.size());
        const std::string_view line = t.substr(start, end - start);
        // A line of only spaces or tabs, as in "a\n \nb", rejects the block, and scalar() falls
        // back to double quotes.
        if (!line.empty() && line.find_first_not_of(" \t") == std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

std::string single_quoted(std::string_view t) {
    std::string out = "'";
    for (char c : t) {
        // Doubling the quote is the only escape single quotes have, so it's becomes 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string literal_block(std::string_view t, std::string_view indent) {
    std::string out = "|";
    std::string_view content = t;
    // Two or more trailing line feeds need keep (+), exactly one is the default clip, none needs
    // strip (-). Trace "a\n\n": header "|+", content "a\n", body "  a" plus an empty line; the
    // last line feed is then removed and the caller's line feed restores it.
    if (t.ends_with("\n\n")) {
        out += '+';
    } else if (!t.ends_with('\n')) {
        out += '-';
    }
    // One trailing line feed is carried by the chomping mode, so it is not written as a line of
    // its own.
    if (content.ends_with('\n')) content.remove_suffix(1);
    out += '\n';
    std::size_t start = 0;
    while (start <= content.size()) {
        const std::size_t end = std::min(content.find('\n', start), content.size());
        // Empty lines get no indent, so no line of spaces alone is ever written.
        if (end > start) {
            out += indent;
            out += content.substr(start, end - start);
        }
        out += '\n';
        start = end + 1;
    }
    out.pop_back();  // the caller ends every value with its line feed
    return out;
}

// The value written after "key: "; `indent` is where a literal block's lines begin.
std::string scalar(std::string_view t, std::string_view indent) {
    // An empty plain scalar would read back as null.
    if (t.empty()) return "''";
    // Checked before line feeds, so a text holding both a line feed and a control character such
    // as CR goes double-quoted.
    if (needs_escape(t)) return yaml_double_quoted(t);
    if (t.find('\n') != std::string_view::npos) return literal_is_safe(t) ? literal_block(t, indent) : yaml_double_quoted(t);
    if (plain_is_safe(t)) return std::string(t);
    return single_quoted(t);
}

std::string optional_scalar(const std::optional<std::string>& t, std::string_view indent) {
    // An absent value becomes null, while a present text "null" is single-quoted by scalar(), so
    // the two stay distinct.
    return t ? scalar(*t, indent) : "null";
}

bool texts_are_utf8(const Library& library) {
    // Checked before anything is written, so invalid text yields an error and no partial output.
    if (!is_valid_utf8(library.title) || !is_valid_utf8(library.description)) return false;
    for (const auto& s : library.sentence_infos) {
        if (!is_valid_utf8(s.text) || !is_valid_utf8(s.translation) || (s.id && !is_valid_utf8(*s.id)) ||
            (s.audio_path && !is_valid_utf8(*s.audio_path)))
            return false;
    }
    return true;
}

}  // namespace

std::string yaml_double_quoted(std::string_view t) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        const auto next = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0; };
        switch (b) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        // Any other C0 control or DEL becomes \xHH; for example 0x1B becomes \x1b.
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            out += "\\x";
            out += hex[next(1) >> 4];
            out += hex[next(1) & 0xF];
            ++i;
        } else if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            out += next(2) == 0xA8 ? "\\L" : "\\P";
            i += 2;
        } else if (b == 0xEF && next(1) == 0xBB && next(2) == 0xBF) {
            out += "\\uFEFF";
            i += 2;
        } else {
            // Everything else, multibyte UTF-8 included, is copied byte for byte.
            out += static_cast<char>(b);
        }
    }
    out += '"';
    return out;
}

AppResult<std::string> library_to_yaml(const Library& library) {
    if (!texts_are_utf8(library)) return std::unexpected(AppError::yaml("library text is not valid UTF-8"));
    std::string out;
    // Top-level literal blocks are indented two spaces. Item fields sit at two spaces, so their
    // blocks use four.
    out += "title: " + scalar(library.title, "  ") + "\n";
    out += "description: " + scalar(library.description, "  ") + "\n";
    // A block sequence key with no items would read back as null, so the empty list is written in
    // flow form.
    if (library.sentence_infos.empty()) {
        out += "sentence_infos: []\n";
        return out;
    }
    out += "sentence_infos:\n";
    for (const auto& s : library.sentence_infos) {
        out += "- id: " + optional_scalar(s.id, "    ") + "\n";
        out += "  text: " + scalar(s.text, "    ") + "\n";
        out += "  translation: " + scalar(s.translation, "    ") + "\n";
        out += "  audio_path: " + optional_scalar(s.audio_path, "    ") + "\n";
    }
    return out;
}

}  // namespace velmarox
