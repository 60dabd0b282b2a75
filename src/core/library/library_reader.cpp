// parse_library: libfyaml's event stream (YAML 1.2, aliases left unresolved, diagnostics
// collected instead of printed) is built into a small tree of our own (so aliases, duplicate
// keys and the one-document rule are under our control), then the tree is read into a Library
// by the field rules.

#include <libfyaml.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_yaml.hpp"

namespace velmarox {
namespace {

struct Mark {
    std::size_t line = 0;  // 0-based
    std::size_t column = 0;
};

std::string place(std::size_t line, std::size_t column) {
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string place(const Mark& mark) { return place(mark.line + 1, mark.column + 1); }

// The tree lives in three arrays: nodes, the child lists of sequences and mappings, and the
// bytes of every scalar, so a library of thousands of sentences costs a handful of allocations.
struct Node {
    enum class Kind { Scalar, Sequence, Mapping };
    Kind kind = Kind::Scalar;
    Mark mark;
    bool plain = false;   // scalar written without quotes or block indicator
    bool tagged = false;  // an explicit tag was written
    // A scalar's bytes in Tree::texts, or a collection's children in Tree::children (sequence
    // items, or mapping keys and values alternating).
    std::size_t begin = 0;
    std::size_t end = 0;
    // What this node costs when an alias reproduces it: nodes plus scalar bytes.
    std::size_t weight = 1;
};

struct Tree {
    std::vector<Node> nodes;
    std::vector<std::size_t> children;
    std::string texts;

    void clear() {
        nodes.clear();
        children.clear();
        texts.clear();
    }
    std::size_t capacity_bytes() const {
        return nodes.capacity() * sizeof(Node) + children.capacity() * sizeof(std::size_t) + texts.capacity();
    }

    std::string_view value(const Node& node) const {
        return std::string_view(texts).substr(node.begin, node.end - node.begin);
    }
    std::size_t size(const Node& node) const { return node.end - node.begin; }
    const Node& child(const Node& node, std::size_t i) const { return nodes[children[node.begin + i]]; }
};

struct DiagDeleter {
    void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserDeleter {
    void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};

// A diagnostic object that prints nothing and keeps the errors for us to word.
std::unique_ptr<fy_diag, DiagDeleter> quiet_diag() {
    fy_diag_cfg config{};
    fy_diag_cfg_default(&config);
    config.fp = nullptr;
    config.output_fn = [](fy_diag*, void*, const char*, std::size_t) {};
    config.colorize = false;
    std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&config));
    if (diag) fy_diag_set_collect_errors(diag.get(), true);
    return diag;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const fy_diag_error* first_error(fy_diag* diag) {
    void* iterator = nullptr;
    while (const fy_diag_error* error = fy_diag_errors_iterate(diag, &iterator))
        if (error->type >= FYET_ERROR) return error;
    return nullptr;
}

// The first error the parser reported, on one line, with its place.
std::string syntax_error(fy_diag* diag, const Mark& last) {
    const fy_diag_error* first = first_error(diag);
    if (first == nullptr || first->msg == nullptr) return "unreadable YAML" + place(last);
    std::string out = first->msg;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    if (first->line < 1 || first->column < 1) return out + place(last);
    return out + place(static_cast<std::size_t>(first->line), static_cast<std::size_t>(first->column));
}

// libfyaml 0.7.12 hands one of its internal records back twice when a tab after the ':' of a
// complex key's value is refused, and destroying that parser then frees the record twice. The
// error names the tab, which follows the ':' and blanks only.
bool parser_broken_by(fy_diag* diag, std::string_view source) {
    const fy_diag_error* error = first_error(diag);
    if (error == nullptr || error->msg == nullptr ||
        std::string_view(error->msg) != "cannot use tab for indentation of block entry")
        return false;
    const fy_mark* mark = error->fyt != nullptr ? fy_token_start_mark(error->fyt) : nullptr;
    if (mark == nullptr || mark->input_pos > source.size()) return true;  // unsure: never risk the crash
    std::size_t at = mark->input_pos;
    while (at > 0 && is_blank(source[at - 1])) --at;
    return at > 0 && source[at - 1] == ':';
}

// Such a parser is kept, unused, for the life of the process: a few kilobytes per unreadable text
// instead of a crash. The texts known to break one are refused before parsing (below); this is for
// any other.
void keep_forever(std::unique_ptr<fy_parser, ParserDeleter> parser) {
    static std::mutex mutex;
    static auto* kept = new std::vector<fy_parser*>();  // never destroyed, so never freed twice
    const std::lock_guard lock(mutex);
    kept->push_back(parser.release());
}

// The same fault, caught before libfyaml sees the text, so no parser is kept for it: it shows
// when a tab stands between a ':' and a block indicator or a '?' (`? a:\t- b`, `?\n: \t:`) within
// a complex key or its value. Told from the lines alone: they run from a line whose leading
// indicators hold a `?` while later lines are indented further, or as far and lead with an
// indicator (blank and comment lines do not end them); so the same characters in a quoted text
// there, or a tab before a block scalar's header there, are refused too.
std::optional<Mark> tab_in_complex_key(std::string_view text) {
    if (text.find('\t') == std::string_view::npos || text.find('?') == std::string_view::npos) return std::nullopt;
    constexpr std::size_t no_key = std::string_view::npos;
    std::size_t key_column = no_key;  // the column of the complex key's '?' while inside it
    std::size_t line_number = 0;
    for (std::size_t from = 0; from <= text.size(); ++line_number) {
        std::size_t to = text.find_first_of("\r\n", from);
        if (to == std::string_view::npos) to = text.size();
        const std::string_view line = text.substr(from, to - from);
        from = to + (to + 1 < text.size() && text[to] == '\r' && text[to + 1] == '\n' ? 2 : 1);
        std::size_t at = 0;
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size() || line[at] == '#') continue;
        const auto indicator = [&](std::size_t i) {
            return (line[i] == '-' || line[i] == '?' || line[i] == ':') && (i + 1 == line.size() || is_blank(line[i + 1]));
        };
        if (key_column != no_key && (at < key_column || (at == key_column && !indicator(at)))) key_column = no_key;
        for (const std::size_t column = at; at < line.size() && indicator(at);) {
            if (line[at] == '?' && key_column == no_key) key_column = column;
            for (++at; at < line.size() && is_blank(line[at]);) ++at;
        }
        if (key_column == no_key) continue;
        for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
             colon = line.find(':', colon + 1)) {
            std::size_t next = colon + 1;
            std::optional<std::size_t> tab;
            for (; next < line.size() && is_blank(line[next]); ++next)
                if (line[next] == '\t' && !tab) tab = next;
            if (!tab || next == line.size()) continue;
            const char c = line[next];
            if (c == '?' || c == ':' || c == '|' || c == '>' || (c == '-' && indicator(next)))
                return Mark{line_number, *tab};
        }
    }
    return std::nullopt;
}

class Event {
public:
    explicit Event(fy_parser* parser) : parser_(parser) {}
    ~Event() { fy_parser_event_free(parser_, event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool next() {
        fy_parser_event_free(parser_, event_);
        event_ = fy_parser_parse(parser_);
        return event_ != nullptr;
    }
    fy_event* operator->() const { return event_; }
    fy_event* get() const { return event_; }

private:
    fy_parser* parser_;
    fy_event* event_ = nullptr;
};

std::string_view text_of(fy_token* token) {
    if (token == nullptr) return {};
    std::size_t length = 0;
    const char* text = fy_token_get_text(token, &length);
    return text == nullptr ? std::string_view() : std::string_view(text, length);
}

// Line breaks as the text's YAML version has them. YAML 1.1 also breaks lines at U+0085, U+2028
// and U+2029; in a scalar's text the first reads as a line feed and the other two stay
// themselves, as every line break of YAML 1.2 (CR, LF or both) reads as a line feed.
struct LineBreaks {
    bool yaml_1_1 = false;

    // The length of the line break starting at `pos`, or 0.
    std::size_t at(std::string_view text, std::size_t pos) const {
        if (pos >= text.size()) return 0;
        if (text[pos] == '\n') return 1;
        if (text[pos] == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        if (!yaml_1_1) return 0;
        if (text.substr(pos, 2) == "\xc2\x85") return 2;
        return text.substr(pos, 3) == "\xe2\x80\xa8" || text.substr(pos, 3) == "\xe2\x80\xa9" ? 3 : 0;
    }
    // The length of the line break ending at `end`, or 0.
    std::size_t before(std::string_view text, std::size_t end) const {
        for (std::size_t length = 1; length <= std::min<std::size_t>(end, 3); ++length)
            if (at(text, end - length) == length) return length;
        return 0;
    }
    // Where the first line break at or after `from` starts, or the text's end.
    std::size_t next(std::string_view text, std::size_t from) const {
        for (std::size_t pos = from;
             (pos = text.find_first_of(yaml_1_1 ? "\r\n\xc2\xe2" : "\r\n", pos)) != std::string_view::npos;
             ++pos)
            if (at(text, pos) != 0) return pos;
        return text.size();
    }
    // Where the line holding `pos` starts.
    std::size_t line_start(std::string_view text, std::size_t pos) const {
        for (; pos > 0; --pos)
            if (before(text, pos) != 0) return pos;
        return 0;
    }
    // A line break as it reads in a block scalar's text (nothing for none).
    static std::string_view read(std::string_view line_break) {
        return line_break.size() == 3 ? line_break : line_break.empty() ? "" : "\n";
    }
};

struct Source {
    std::string_view bytes;
    bool same_line;  // both marks on one line
};

// The source bytes of a scalar token, when its marks lie within the text.
std::optional<Source> source_of(fy_token* token, std::string_view source) {
    const fy_mark* start = fy_token_start_mark(token);
    const fy_mark* end = fy_token_end_mark(token);
    if (start == nullptr || end == nullptr || start->input_pos > end->input_pos || end->input_pos > source.size())
        return std::nullopt;
    return Source{source.substr(start->input_pos, end->input_pos - start->input_pos), start->line == end->line};
}

// Marks on one line leave no line break between them; between marks on different lines the
// bytes are searched.
bool within_one_line(const Source& found, const LineBreaks& breaks) {
    return found.same_line || breaks.next(found.bytes, 0) == found.bytes.size();
}

// Folds a single-quoted scalar's source (within its quotes) as YAML does: two quotes are one, a
// line break between text becomes a space and each empty line a line break, and the white space
// around a break goes (a YAML 1.1 U+2028 or U+2029 is kept in place of the space).
// libfyaml 0.7.12 decodes two escaped quotes in a row wrongly (four quotes inside the scalar come
// out as three and the last character is lost), so these are decoded here.
void append_single_quoted(std::string_view body, const LineBreaks& breaks, std::string& out) {
    struct Line {
        std::string_view text;
        std::string_view ended;  // the line break after it, as it reads
    };
    std::vector<Line> lines;
    for (std::size_t from = 0;;) {
        const std::size_t at = breaks.next(body, from);
        const std::size_t length = breaks.at(body, at);
        lines.push_back({body.substr(from, at - from), LineBreaks::read(body.substr(at, length))});
        if (length == 0) break;
        from = at + length;
    }
    std::string_view folded;  // the line break after the last line of text
    std::string empty_lines;  // the line breaks of the empty lines since, as they read
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool first = i == 0;
        const bool last = i + 1 == lines.size();
        std::string_view line = lines[i].text;
        while (!first && !line.empty() && is_blank(line.front())) line.remove_prefix(1);
        while (!last && !line.empty() && is_blank(line.back())) line.remove_suffix(1);
        if (!first && !last && line.empty()) {
            empty_lines += lines[i].ended;
            continue;
        }
        if (!first) {
            if (folded != "\n")
                out += folded;
            else if (empty_lines.empty())
                out += ' ';
            out += empty_lines;
        }
        folded = lines[i].ended;
        empty_lines.clear();
        for (std::size_t c = 0; c < line.size(); ++c) {
            out += line[c];
            if (line[c] == '\'' && c + 1 < line.size() && line[c + 1] == '\'') ++c;
        }
    }
}

struct TokenIterDeleter {
    void operator()(fy_token_iter* iter) const { fy_token_iter_destroy(iter); }
};
using TokenIter = std::unique_ptr<fy_token_iter, TokenIterDeleter>;

// A scalar's text as libfyaml's iterator puts it together. fy_token_get_text would size its buffer
// by a length the scanner guessed, and 0.7.12 guesses some block scalars wrong: their text then
// ends early or holds uninitialised bytes, and the iterator's memory behind it is never freed.
void append_token_text(fy_token_iter* iter, fy_token* token, std::string& out) {
    fy_token_iter_start(token, iter);
    const fy_iter_chunk* chunk = nullptr;
    int error = 0;
    while ((chunk = fy_token_iter_chunk_next(iter, chunk, &error)) != nullptr) out.append(chunk->str, chunk->len);
    fy_token_iter_finish(iter);
}

// A plain scalar within one line is its source bytes as they stand (no escapes, no folding),
// which spares libfyaml composing a copy of nearly every scalar of a library.
void append_scalar_text(fy_token_iter* iter, fy_token* token, std::string_view source,
                        const LineBreaks& breaks, std::string& out) {
    const auto style = fy_token_scalar_style(token);
    if (style == FYSS_PLAIN || style == FYSS_SINGLE_QUOTED) {
        const auto found = source_of(token, source);
        if (style == FYSS_PLAIN && found && within_one_line(*found, breaks)) {
            out += found->bytes;
            return;
        }
        // The marks of a quoted scalar lie within its quotes.
        const auto quoted = [&] {
            const std::size_t begin = found->bytes.data() - source.data();
            const std::size_t end = begin + found->bytes.size();
            return begin > 0 && end < source.size() && source[begin - 1] == '\'' && source[end] == '\'';
        };
        if (style == FYSS_SINGLE_QUOTED && found && quoted()) {
            append_single_quoted(found->bytes, breaks, out);
            return;
        }
    }
    append_token_text(iter, token, out);
}

// A block scalar's chomping and where its content lines stand, as YAML reads its header and the
// lines after it. `header` starts at the `|` or `>`, `after` is the text from the line after it,
// and content lines are indented further than `parent` (the column of the collection holding the
// scalar) or, with an indentation indicator, by at least that many more.
struct BlockScalar {
    bool keep = false;
    bool strip = false;
    // The indentation of its content lines; none when it has no content line.
    std::optional<std::size_t> indentation;
    // The line breaks before the first content line, or all of them when there is none, as they
    // read; and where these lines end in `after`.
    std::string empty_lines;
    std::size_t empty_end = 0;
};

BlockScalar block_scalar_shape(std::string_view header, std::string_view after, std::size_t parent,
                               const LineBreaks& breaks) {
    BlockScalar block;
    std::size_t indicator = 0;
    for (const char c : header.substr(1)) {
        if (c == '+') block.keep = true;
        if (c == '-') block.strip = true;
        if (c >= '1' && c <= '9') indicator = static_cast<std::size_t>(c - '0');
    }
    std::size_t widest = 0;  // the most spaces on an empty line so far
    for (std::size_t at = 0;;) {
        std::size_t spaces = 0;
        while (at + spaces < after.size() && after[at + spaces] == ' ') ++spaces;
        const std::size_t line_break = breaks.at(after, at + spaces);
        // A given indentation makes further spaces content, even on a line of nothing else.
        if ((at + spaces == after.size() || line_break != 0) && !(indicator != 0 && spaces > parent + indicator)) {
            if (at + spaces == after.size()) return block;
            block.empty_lines += LineBreaks::read(after.substr(at + spaces, line_break));
            at += spaces + line_break;
            block.empty_end = at;
            widest = std::max(widest, spaces);
            continue;
        }
        // Without an indicator the first content line sets the indentation, and no empty line
        // before it may hold more spaces: after one that does, a line indented less ends the
        // scalar, which then has no content (a comment may follow; anything else is refused).
        if (indicator != 0 ? spaces >= parent + indicator : spaces > parent && spaces >= widest)
            block.indentation = indicator != 0 ? parent + indicator : spaces;
        return block;
    }
}

// A block scalar with content lines as YAML reads it from `rest`, the text from the line after
// its header; gives where its lines end in `rest`. libfyaml 0.7.12 drops a line break before a
// more-indented line that follows empty lines in a folded scalar, and at the end of a text
// without a final line break reads as if one followed.
std::size_t append_block_scalar(std::string_view rest, const BlockScalar& block, bool folded,
                                const LineBreaks& breaks, std::string& out) {
    const std::size_t indentation = *block.indentation;
    std::string empty_lines;       // the line breaks since the last content line
    std::string_view ended;        // the line break after the last content line, if any
    bool first = true;
    bool spaced_before = false;    // the last content line starts with white space
    std::size_t at = 0;
    for (std::size_t line_start = 0; at < rest.size(); line_start = at) {
        const std::size_t end = breaks.next(rest, at);
        const std::size_t break_length = breaks.at(rest, end);
        const std::string_view line = rest.substr(at, end - at);
        const std::string_view line_break = LineBreaks::read(rest.substr(end, break_length));
        at = end + break_length;
        const std::size_t spaces = std::min(line.find_first_not_of(' '), line.size());
        if (spaces == line.size() && spaces <= indentation) {
            empty_lines += line_break;
            continue;
        }
        if (spaces < indentation) {
            at = line_start;
            break;
        }
        const std::string_view text = line.substr(indentation);
        const bool spaced = is_blank(text.front());
        // Folding joins lines broken by a line feed, neither of them starting with white space.
        const bool folds = folded && ended == "\n" && !spaced && !spaced_before;
        if (!first && !folds) out += ended;
        if (!first && folds && empty_lines.empty()) out += ' ';
        out += empty_lines;
        out += text;
        first = false;
        spaced_before = spaced;
        ended = line_break;
        empty_lines.clear();
    }
    if (!block.strip) out += ended;
    if (block.keep) out += empty_lines;
    return at;
}

// A block scalar libfyaml read wrongly: its header at `at`, its lines from `after` to `stop`, and
// its text written as a double-quoted scalar.
struct Misread {
    std::size_t at = 0;
    std::size_t length = 0;
    std::size_t after = 0;
    std::size_t stop = 0;
    std::string quoted;
    LineBreaks breaks;
};

Mark mark_of(fy_event* event, const Mark& fallback) {
    const fy_mark* mark = fy_event_start_mark(event);
    if (mark == nullptr) return fallback;
    return {static_cast<std::size_t>(mark->line), static_cast<std::size_t>(mark->column)};
}

constexpr std::size_t no_root = static_cast<std::size_t>(-1);

// Builds the single document of the stream into `tree_` and gives its root's index; an empty
// stream gives no root.
class TreeBuilder {
public:
    explicit TreeBuilder(Tree& tree) : tree_(tree) {}

    AppResult<std::size_t> build(std::string_view text) {
        auto diag = quiet_diag();
        // YAML 1.2 unless the text says otherwise; no JSON mode, whatever the text looks like.
        const fy_parse_cfg config{nullptr,
                                  static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG |
                                                                  FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE),
                                  nullptr, diag.get()};
        std::unique_ptr<fy_parser, ParserDeleter> parser(diag ? fy_parser_create(&config) : nullptr);
        if (!parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0)
            return std::unexpected(AppError::yaml("cannot initialise the YAML reader"));
        const TokenIter iter(fy_token_iter_create(nullptr));
        if (!iter) return std::unexpected(AppError::yaml("cannot initialise the YAML reader"));
        tree_.texts.reserve(text.size());
        Event event(parser.get());
        for (;;) {
            // A block scalar's header is looked for after the characters of the events before it.
            if (const fy_mark* end = event.get() != nullptr ? fy_event_end_mark(event.get()) : nullptr;
                end != nullptr)
                read_to_ = std::max(read_to_, end->input_pos);
            if (!event.next()) {
                auto error = AppError::yaml(syntax_error(diag.get(), last_));
                if (parser_broken_by(diag.get(), text)) keep_forever(std::move(parser));
                if (auto refused = refused_block_scalar(diag.get(), text)) return std::unexpected(std::move(*refused));
                return std::unexpected(std::move(error));
            }
            switch (event->type) {
                case FYET_STREAM_END: return root_;
                case FYET_DOCUMENT_START: {
                    if (++documents_ == 1) {
                        const fy_version* version = fy_document_state_version(event->document_start.document_state);
                        yaml_1_1_ = version != nullptr && version->major == 1 && version->minor < 2;
                        break;
                    }
                    // An implicit document has no marker of its own: it starts with its content.
                    Mark mark = mark_of(event.get(), last_);
                    if (event->document_start.implicit && event.next()) mark = mark_of(event.get(), mark);
                    return std::unexpected(AppError::yaml("more than one document in the stream" + place(mark)));
                }
                case FYET_SCALAR: {
                    const auto& scalar = event->scalar;
                    Node node;
                    node.mark = last_ = mark_of(event.get(), last_);
                    node.plain = fy_token_scalar_style(scalar.value) == FYSS_PLAIN;
                    node.tagged = scalar.tag != nullptr;
                    node.begin = tree_.texts.size();
                    const auto style = fy_token_scalar_style(scalar.value);
                    if ((style == FYSS_LITERAL || style == FYSS_FOLDED) && !open_.empty()) {
                        if (auto read = read_block_scalar(event.get(), iter.get(), text); !read)
                            return std::unexpected(std::move(read.error()));
                    } else {
                        append_scalar_text(iter.get(), scalar.value, text, breaks(), tree_.texts);
                    }
                    node.end = tree_.texts.size();
                    node.weight = 1 + tree_.size(node);
                    add(node, text_of(scalar.anchor));
                    break;
                }
                case FYET_SEQUENCE_START:
                case FYET_MAPPING_START: {
                    const bool sequence = event->type == FYET_SEQUENCE_START;
                    const Mark mark = last_ = mark_of(event.get(), last_);
                    if (open_.size() >= static_cast<std::size_t>(max_yaml_depth))
                        return std::unexpected(AppError::yaml("nesting deeper than " + std::to_string(max_yaml_depth) +
                                                              " levels" + place(mark)));
                    Node node;
                    node.mark = mark;
                    node.kind = sequence ? Node::Kind::Sequence : Node::Kind::Mapping;
                    fy_token* anchor = sequence ? event->sequence_start.anchor : event->mapping_start.anchor;
                    open_.push_back({node, std::string(text_of(anchor)), pending_.size()});
                    break;
                }
                case FYET_SEQUENCE_END:
                case FYET_MAPPING_END: {
                    auto [node, anchor, first] = std::move(open_.back());
                    open_.pop_back();
                    node.begin = tree_.children.size();
                    for (std::size_t i = first; i < pending_.size(); ++i) {
                        tree_.children.push_back(pending_[i]);
                        node.weight += tree_.nodes[pending_[i]].weight;
                    }
                    node.end = tree_.children.size();
                    pending_.resize(first);
                    add(node, anchor);
                    break;
                }
                case FYET_ALIAS: {
                    const Mark mark = last_ = mark_of(event.get(), last_);
                    const std::string_view name = text_of(event->alias.anchor);
                    const auto found = anchors_.find(name);
                    if (found == anchors_.end())
                        return std::unexpected(AppError::yaml("unknown anchor `" + std::string(name) + "`" + place(mark)));
                    alias_weight_ += tree_.nodes[found->second].weight;
                    if (alias_weight_ > max_alias_weight)
                        return std::unexpected(AppError::yaml("aliases expand to more than the allowed size" + place(mark)));
                    attach(found->second);
                    break;
                }
                default: break;
            }
        }
    }

    // Set when the text must be read again with a block scalar rewritten.
    const std::optional<Misread>& misread() const { return misread_; }

private:
    struct Open {
        Node node;
        std::string anchor;
        std::size_t first_child;  // in pending_
    };

    LineBreaks breaks() const { return LineBreaks{yaml_1_1_}; }

    // A block scalar's text is taken from its lines, as YAML reads them. Where libfyaml 0.7.12 did
    // not take the same lines (it takes the lines after a block scalar without content line as its
    // text when they stand at the indentation of the collection holding it, and misjudges the
    // indentation of one whose header stands on a line of its own), its events after it cannot be
    // trusted: the scalar is noted for the caller, who reads the text again with the scalar written
    // in double quotes on its header's line and its lines left empty (every other line and column
    // stays where it was).
    AppResult<void> read_block_scalar(fy_event* event, fy_token_iter* iter, std::string_view text) {
        const auto& scalar = event->scalar;
        const fy_mark* content = fy_token_start_mark(scalar.value);
        if (content == nullptr || content->input_pos > text.size())
            return std::unexpected(AppError::yaml("block scalar without a place" + place(last_)));
        // The scalar's characters start on the line after its header, or at the end of the text.
        const std::size_t after = content->input_pos;
        const std::size_t header_end = after - breaks().before(text, after);
        const std::size_t header_line = breaks().line_start(text, header_end);
        const std::size_t line = static_cast<std::size_t>(content->line) - (header_end < after ? 1 : 0);
        // The key, anchor and tag before the header may hold `|` or `>` themselves.
        std::size_t from = std::max(header_line, std::min(read_to_, header_end));
        for (fy_token* token : {scalar.anchor, scalar.tag})
            if (const fy_mark* end = token != nullptr ? fy_token_end_mark(token) : nullptr; end != nullptr)
                from = std::max(from, std::min<std::size_t>(end->input_pos, header_end));
        const std::size_t at = text.substr(0, header_end).find_first_of("|>", from);
        if (at == std::string_view::npos)
            return std::unexpected(AppError::yaml("block scalar header not found" + place(Mark{line, 0})));
        const Header header{at, header_length(text.substr(0, header_end), at), after, Mark{line, at - header_line}};
        const BlockText read = block_text(text, header);
        bool right = false;  // libfyaml took the scalar's lines as they stand
        if (read.block.indentation) {
            // libfyaml's scalar ends where its lines end, before the next line's first character.
            const fy_mark* end = fy_token_end_mark(scalar.value);
            const std::size_t next = std::min(text.find_first_not_of(' ', read.stop), text.size());
            right = end != nullptr && end->input_pos >= read.stop && end->input_pos <= next;
        } else {
            const std::size_t begin = tree_.texts.size();
            append_token_text(iter, scalar.value, tree_.texts);
            right = std::string_view(tree_.texts).substr(begin) == read.value;
            tree_.texts.resize(begin);
        }
        if (right) {
            tree_.texts += read.value;
            return {};
        }
        return read_again(header, read);
    }

    // libfyaml 0.7.12 also refuses some block scalars that YAML reads, before it gives their
    // events: one with a tab in the leading white space of a content line when the header stands on
    // a line of its own (`a:` / `  |` / `  \tb`), and one followed by a comment or a line of white
    // space holding a tab that is less indented than the empty lines before it (`a: |` / `    ` /
    // `  # c`). Told by its error, by the header being the next thing after the events read, and by
    // the scalar's lines as YAML reads them; such a scalar is read again like a misread one.
    std::optional<AppError> refused_block_scalar(fy_diag* diag, std::string_view text) {
        static constexpr std::array<std::string_view, 3> refusals{
            "invalid tab character as indent instead of space",
            "empty block scalar with wrongly indented comment line after spaces only",
            "block scalar with wrongly indented line after spaces only"};
        const fy_diag_error* error = first_error(diag);
        if (error == nullptr || error->msg == nullptr || open_.empty() ||
            std::find(refusals.begin(), refusals.end(), error->msg) == refusals.end())
            return std::nullopt;
        const auto at = next_block_header(text, read_to_);
        if (!at) return std::nullopt;
        const std::size_t length = header_length(text, *at);
        // Nothing but a comment may follow the header on its line.
        std::size_t end = *at + length;
        while (end < text.size() && is_blank(text[end])) ++end;
        if (end < text.size() && text[end] == '#' && is_blank(text[end - 1])) end = breaks().next(text, end);
        if (end < text.size() && breaks().at(text, end) == 0) return std::nullopt;
        const std::size_t header_line = breaks().line_start(text, *at);
        std::size_t line = 0;
        for (std::size_t from = 0; (from = breaks().next(text, from)) < header_line; from += breaks().at(text, from))
            ++line;
        const Header header{*at, length, end + breaks().at(text, end), Mark{line, *at - header_line}};
        const BlockText read = block_text(text, header);
        const std::string_view lines = text.substr(header.after);
        // The first line after the scalar's own.
        const std::size_t next = read.block.indentation ? read.stop - header.after : read.block.empty_end;
        const std::string_view next_line = lines.substr(next, breaks().next(lines, next) - next);
        const std::size_t first = next_line.find_first_not_of(" \t");
        const bool blank_or_comment_next =
            next < lines.size() && (first == std::string_view::npos || next_line[first] == '#');
        if (!blank_or_comment_next && !leading_tab(lines.substr(0, read.stop - header.after), read.block))
            return std::nullopt;
        return read_again(header, read).error();
    }

    // Whether a content line of a block scalar starts, past its indentation, with white space
    // holding a tab.
    bool leading_tab(std::string_view lines, const BlockScalar& block) const {
        for (std::size_t from = 0; block.indentation && from < lines.size();) {
            const std::size_t end = breaks().next(lines, from);
            const std::string_view line = lines.substr(from, end - from);
            const std::size_t first = line.find_first_not_of(' ');
            if (first < line.size() && first >= *block.indentation && line[first] == '\t') return true;
            from = end + breaks().at(lines, end);
        }
        return false;
    }

    // Where a block scalar's header stands when it is the next thing from `from`: only white
    // space, comments, the indicators `-`, `?` and `:`, an anchor and a tag may come before it.
    std::optional<std::size_t> next_block_header(std::string_view text, std::size_t from) const {
        const auto ends_here = [&](std::size_t at) {
            return at == text.size() || is_blank(text[at]) || breaks().at(text, at) != 0;
        };
        for (std::size_t at = from; at < text.size();) {
            const char c = text[at];
            if (const std::size_t line_break = breaks().at(text, at); line_break != 0) {
                at += line_break;
            } else if (is_blank(c) || ((c == '-' || c == '?' || c == ':') && ends_here(at + 1))) {
                ++at;
            } else if (c == '#' && (at == 0 || is_blank(text[at - 1]) || breaks().before(text, at) != 0)) {
                at = breaks().next(text, at);
            } else if (c == '&' || c == '!') {
                while (!ends_here(at)) ++at;
            } else {
                return c == '|' || c == '>' ? std::optional(at) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A block scalar's header: its `|` or `>` and indicators, where its lines start, and its place.
    struct Header {
        std::size_t at = 0;
        std::size_t length = 0;
        std::size_t after = 0;
        Mark mark;
    };

    static std::size_t header_length(std::string_view text, std::size_t at) {
        std::size_t length = 1;
        while (length < 3 && at + length < text.size() &&
               std::string_view("+-123456789").find(text[at + length]) != std::string_view::npos)
            ++length;
        return length;
    }

    // A block scalar's text as YAML reads it, and where its content lines end (where its lines
    // start when it has none).
    struct BlockText {
        BlockScalar block;
        std::string value;
        std::size_t stop = 0;
    };

    BlockText block_text(std::string_view text, const Header& header) const {
        BlockText read{block_scalar_shape(text.substr(header.at, header.length), text.substr(header.after),
                                          open_.back().node.mark.column, breaks()),
                       {}, header.after};
        if (read.block.indentation)
            read.stop += append_block_scalar(text.substr(header.after), read.block, text[header.at] == '>', breaks(),
                                             read.value);
        else if (read.block.keep)
            read.value = read.block.empty_lines;
        return read;
    }

    AppResult<void> read_again(const Header& header, const BlockText& read) {
        misread_ = Misread{header.at, header.length, header.after, read.stop, yaml_double_quoted(read.value), breaks()};
        return std::unexpected(AppError::yaml("too many block scalars to read again" + place(header.mark)));
    }

    void add(const Node& node, std::string_view anchor) {
        const std::size_t index = tree_.nodes.size();
        tree_.nodes.push_back(node);
        if (!anchor.empty()) anchors_.insert_or_assign(std::string(anchor), index);
        attach(index);
    }

    void attach(std::size_t index) {
        if (open_.empty()) {
            root_ = index;
        } else {
            pending_.push_back(index);
        }
    }

    Tree& tree_;
    std::vector<Open> open_;
    // Children of the open collections, innermost last.
    std::vector<std::size_t> pending_;
    std::map<std::string, std::size_t, std::less<>> anchors_;
    std::size_t root_ = no_root;
    Mark last_;
    int documents_ = 0;
    std::size_t alias_weight_ = 0;
    std::size_t read_to_ = 0;  // where the last event handled ends in the text
    bool yaml_1_1_ = false;
    std::optional<Misread> misread_;
};

std::string_view kind_text(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Scalar: return "a scalar";
        case Node::Kind::Sequence: return "a sequence";
        case Node::Kind::Mapping: return "a mapping";
    }
    return "a node";
}

Node keyless_mapping(const Mark& mark) {
    Node node;
    node.kind = Node::Kind::Mapping;
    node.mark = mark;
    return node;
}

// A key path such as `sentence_infos[3].id`, spelled out only when an error names it.
struct Path {
    const Path* parent = nullptr;  // none for the root
    std::string_view field;        // the key, or empty for a sequence item
    std::size_t index = 0;

    std::string text() const {
        if (parent == nullptr) return {};
        std::string out = parent->text();
        if (field.empty()) return out + "[" + std::to_string(index) + "]";
        if (!out.empty()) out += '.';
        return out += field;
    }
};

AppError fail(const Path& path, std::string_view message, const Mark& mark) {
    std::string out = path.text();
    if (!out.empty()) out += ": ";
    out += message;
    out += place(mark);
    return AppError::yaml(std::move(out));
}

AppError type_error(const Path& path, std::string_view expected, const Node& found) {
    std::string message = "invalid type: expected ";
    message += expected;
    message += ", found ";
    message += kind_text(found);
    return fail(path, message, found.mark);
}

// Reads the tree into a Library by the field rules, each value straight into its place.
class LibraryReader {
public:
    explicit LibraryReader(const Tree& tree) : tree_(tree) {}

    AppResult<Library> read(std::size_t root_index) const {
        // An empty text, a document of comments or an empty value is a library without keys.
        const Node* root = root_index == no_root ? nullptr : &tree_.nodes[root_index];
        const Node no_keys = keyless_mapping(root != nullptr ? root->mark : Mark{});
        const Node* mapping = &no_keys;
        if (root != nullptr && !is_empty_plain(*root)) {
            if (root->kind != Node::Kind::Mapping) return std::unexpected(type_error(Path{}, "a library mapping", *root));
            mapping = root;
        }
        static constexpr std::array<std::string_view, 3> names{"title", "description", "sentence_infos"};
        Library library;
        auto read = read_fields(Path{}, *mapping, names, 3, [&](std::size_t field, const Path& path, const Node& value) {
            switch (field) {
                case 0: return read_text(path, value, library.title);
                case 1: return read_text(path, value, library.description);
                default: return read_sentences(path, value, library.sentence_infos);
            }
        });
        if (!read) return std::unexpected(read.error());
        return library;
    }

private:
    bool is_empty_plain(const Node& node) const {
        return node.kind == Node::Kind::Scalar && node.plain && !node.tagged && tree_.size(node) == 0;
    }

    AppResult<void> read_text(const Path& path, const Node& node, std::string& into) const {
        if (node.kind != Node::Kind::Scalar) return std::unexpected(type_error(path, "a text", node));
        into = tree_.value(node);
        return {};
    }

    AppResult<void> read_optional_text(const Path& path, const Node& node, std::optional<std::string>& into) const {
        if (node.kind != Node::Kind::Scalar) return std::unexpected(type_error(path, "a text or null", node));
        const std::string_view value = tree_.value(node);
        if (node.plain && !node.tagged &&
            (value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL")) {
            into.reset();
        } else {
            into.emplace(value);
        }
        return {};
    }

    // Walks a mapping's pairs: keys must be scalars, each known key may appear once, unknown
    // keys are skipped with their values. `take(index, path, value)` reads known key `index`.
    template <std::size_t N, class Take>
    AppResult<void> read_fields(const Path& path, const Node& mapping, const std::array<std::string_view, N>& names,
                                std::size_t required, Take&& take) const {
        std::array<bool, N> seen{};
        for (std::size_t i = 0; i + 1 < tree_.size(mapping); i += 2) {
            const Node& key = tree_.child(mapping, i);
            if (key.kind != Node::Kind::Scalar) return std::unexpected(type_error(path, "a scalar key", key));
            for (std::size_t f = 0; f < N; ++f) {
                if (tree_.value(key) != names[f]) continue;
                if (seen[f]) {
                    return std::unexpected(fail(path, "duplicate field `" + std::string(names[f]) + "`", key.mark));
                }
                seen[f] = true;
                if (auto taken = take(f, Path{&path, names[f]}, tree_.child(mapping, i + 1)); !taken)
                    return std::unexpected(taken.error());
                break;
            }
        }
        for (std::size_t f = 0; f < required; ++f) {
            if (!seen[f]) return std::unexpected(fail(path, "missing field `" + std::string(names[f]) + "`", mapping.mark));
        }
        return {};
    }

    AppResult<void> read_sentence(const Path& path, const Node& node, SentenceInfo& sentence) const {
        // "-" with nothing after it is a sentence without keys.
        const Node no_keys = keyless_mapping(node.mark);
        const Node* mapping = &node;
        if (is_empty_plain(node)) {
            mapping = &no_keys;
        } else if (node.kind != Node::Kind::Mapping) {
            return std::unexpected(type_error(path, "a sentence mapping", node));
        }
        // Required keys first, so the missing ones are reported in this order.
        static constexpr std::array<std::string_view, 4> names{"text", "translation", "id", "audio_path"};
        return read_fields(path, *mapping, names, 2, [&](std::size_t field, const Path& field_path, const Node& value) {
            switch (field) {
                case 0: return read_text(field_path, value, sentence.text);
                case 1: return read_text(field_path, value, sentence.translation);
                case 2: return read_optional_text(field_path, value, sentence.id);
                default: return read_optional_text(field_path, value, sentence.audio_path);
            }
        });
    }

    AppResult<void> read_sentences(const Path& path, const Node& node, std::vector<SentenceInfo>& sentences) const {
        if (is_empty_plain(node)) return {};
        if (node.kind != Node::Kind::Sequence) return std::unexpected(type_error(path, "a sequence of sentences", node));
        sentences.resize(tree_.size(node));
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            if (auto read = read_sentence(Path{&path, {}, i}, tree_.child(node, i), sentences[i]); !read) return read;
        }
        return {};
    }

    const Tree& tree_;
};

// Each block scalar libfyaml reads wrongly costs one more reading of the text, with that scalar
// rewritten; a text with so many of them that this would read more than a bounded amount again is
// refused, naming the next one.
AppResult<std::size_t> build_tree(Tree& tree, std::string_view text) {
    constexpr std::size_t reread_bytes = std::size_t{16} << 20;
    std::string patched;
    std::string_view source = text;
    for (std::size_t reread = 0;; reread += source.size()) {
        tree.clear();
        TreeBuilder builder(tree);
        auto root = builder.build(source);
        const auto& misread = builder.misread();
        if (root || !misread || reread + source.size() > reread_bytes) return root;
        std::string next(source.substr(0, misread->at));
        next += misread->quoted;
        next += source.substr(misread->at + misread->length, misread->after - misread->at - misread->length);
        for (std::size_t at = misread->after; at < misread->stop; ++at)
            if (const std::size_t line_break = misread->breaks.at(source, at); line_break != 0) {
                next += source.substr(at, line_break);
                at += line_break - 1;
            }
        next += source.substr(misread->stop);
        patched = std::move(next);
        source = patched;
    }
}

}  // namespace

AppResult<Library> parse_library(std::string_view text) {
    // Each thread keeps its tree's buffers from one text to the next: a scan reads thousands of
    // libraries on each worker, and handing that memory back to the system after every file
    // (and faulting it in again) costs more than building the tree. An unusually large tree is
    // let go.
    constexpr std::size_t kept_bytes = std::size_t{4} << 20;
    thread_local Tree tree;
    // YAML allows no NUL byte anywhere, and libfyaml 0.7.12 can crash on some texts holding one.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const std::string_view before = text.substr(0, nul);
        const std::size_t line_start = before.rfind('\n');
        const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t column = nul - (line_start == std::string_view::npos ? 0 : line_start + 1);
        return std::unexpected(AppError::yaml("a NUL byte, which no YAML text may hold" + place(Mark{line, column})));
    }
    if (const auto tab = tab_in_complex_key(text))
        return std::unexpected(AppError::yaml("cannot use tab for indentation of block entry" + place(*tab)));
    auto root = build_tree(tree, text);
    auto library = root ? LibraryReader(tree).read(*root) : std::unexpected(std::move(root.error()));
    if (tree.capacity_bytes() > kept_bytes) tree = Tree{};
    return library;
}

}  // namespace velmarox
