// parse_library: libfyaml's event stream (YAML 1.2, aliases left unresolved, diagnostics
// collected instead of printed) is built into a small tree of our own (so aliases, duplicate
// keys and the one-document rule are under our control), then the tree is read into a Library
// by the field rules.

#include <libfyaml.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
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

struct Node {
    enum class Kind { Scalar, Sequence, Mapping };
    Kind kind = Kind::Scalar;
    Mark mark;
    std::string value;     // scalars only
    bool plain = false;    // scalar written without quotes or block indicator
    bool tagged = false;   // an explicit tag was written
    // Sequence items, or mapping keys and values alternating.
    std::vector<std::shared_ptr<const Node>> items;
    // What this node costs when an alias reproduces it: nodes plus scalar bytes.
    std::size_t weight = 1;
};

using NodePtr = std::shared_ptr<const Node>;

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

// The first error the parser reported, on one line, with its place.
std::string syntax_error(fy_diag* diag, const Mark& last) {
    void* iterator = nullptr;
    const fy_diag_error* first = nullptr;
    while (const fy_diag_error* error = fy_diag_errors_iterate(diag, &iterator)) {
        if (error->type < FYET_ERROR) continue;
        first = error;
        break;
    }
    if (first == nullptr || first->msg == nullptr) return "unreadable YAML" + place(last);
    std::string out = first->msg;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    if (first->line < 1 || first->column < 1) return out + place(last);
    return out + place(static_cast<std::size_t>(first->line), static_cast<std::size_t>(first->column));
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

Mark mark_of(fy_event* event, const Mark& fallback) {
    const fy_mark* mark = fy_event_start_mark(event);
    if (mark == nullptr) return fallback;
    return {static_cast<std::size_t>(mark->line), static_cast<std::size_t>(mark->column)};
}

// Builds the single document of the stream. An empty stream gives no root.
class TreeBuilder {
public:
    AppResult<NodePtr> build(std::string_view text) {
        auto diag = quiet_diag();
        // YAML 1.2 unless the text says otherwise; no JSON mode, whatever the text looks like.
        const fy_parse_cfg config{nullptr,
                                  static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG |
                                                                  FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE),
                                  nullptr, diag.get()};
        std::unique_ptr<fy_parser, ParserDeleter> parser(diag ? fy_parser_create(&config) : nullptr);
        if (!parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0)
            return std::unexpected(AppError::yaml("cannot initialise the YAML reader"));
        Event event(parser.get());
        for (;;) {
            if (!event.next()) return std::unexpected(AppError::yaml(syntax_error(diag.get(), last_)));
            switch (event->type) {
                case FYET_STREAM_END: return root_;
                case FYET_DOCUMENT_START: {
                    if (++documents_ == 1) break;
                    // An implicit document has no marker of its own: it starts with its content.
                    Mark mark = mark_of(event.get(), last_);
                    if (event->document_start.implicit && event.next()) mark = mark_of(event.get(), mark);
                    return std::unexpected(AppError::yaml("more than one document in the stream" + place(mark)));
                }
                case FYET_SCALAR: {
                    const auto& scalar = event->scalar;
                    auto node = std::make_shared<Node>();
                    node->mark = last_ = mark_of(event.get(), last_);
                    node->value = text_of(scalar.value);
                    node->plain = fy_token_scalar_style(scalar.value) == FYSS_PLAIN;
                    node->tagged = scalar.tag != nullptr;
                    node->weight = 1 + node->value.size();
                    if (scalar.anchor != nullptr) anchors_[std::string(text_of(scalar.anchor))] = node;
                    attach(std::move(node));
                    break;
                }
                case FYET_SEQUENCE_START:
                case FYET_MAPPING_START: {
                    const bool sequence = event->type == FYET_SEQUENCE_START;
                    fy_token* anchor = sequence ? event->sequence_start.anchor : event->mapping_start.anchor;
                    const Mark mark = last_ = mark_of(event.get(), last_);
                    if (open_.size() >= static_cast<std::size_t>(max_yaml_depth))
                        return std::unexpected(AppError::yaml("nesting deeper than " + std::to_string(max_yaml_depth) +
                                                              " levels" + place(mark)));
                    auto node = std::make_shared<Node>();
                    node->mark = mark;
                    node->kind = sequence ? Node::Kind::Sequence : Node::Kind::Mapping;
                    open_.push_back({std::move(node), std::string(text_of(anchor))});
                    break;
                }
                case FYET_SEQUENCE_END:
                case FYET_MAPPING_END: {
                    auto [node, anchor] = std::move(open_.back());
                    open_.pop_back();
                    for (const auto& item : node->items) node->weight += item->weight;
                    if (!anchor.empty()) anchors_[anchor] = node;
                    attach(std::move(node));
                    break;
                }
                case FYET_ALIAS: {
                    const Mark mark = last_ = mark_of(event.get(), last_);
                    const std::string name(text_of(event->alias.anchor));
                    const auto found = anchors_.find(name);
                    if (found == anchors_.end())
                        return std::unexpected(AppError::yaml("unknown anchor `" + name + "`" + place(mark)));
                    alias_weight_ += found->second->weight;
                    if (alias_weight_ > max_alias_weight)
                        return std::unexpected(AppError::yaml("aliases expand to more than the allowed size" + place(mark)));
                    attach(found->second);
                    break;
                }
                default: break;
            }
        }
    }

private:
    struct Open {
        std::shared_ptr<Node> node;
        std::string anchor;
    };

    void attach(NodePtr node) {
        if (open_.empty()) {
            root_ = std::move(node);
        } else {
            open_.back().node->items.push_back(std::move(node));
        }
    }

    std::vector<Open> open_;
    std::map<std::string, NodePtr, std::less<>> anchors_;
    NodePtr root_;
    Mark last_;
    int documents_ = 0;
    std::size_t alias_weight_ = 0;
};

std::string_view kind_text(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Scalar: return "a scalar";
        case Node::Kind::Sequence: return "a sequence";
        case Node::Kind::Mapping: return "a mapping";
    }
    return "a node";
}

bool is_empty_plain(const Node& node) {
    return node.kind == Node::Kind::Scalar && node.plain && !node.tagged && node.value.empty();
}

Node keyless_mapping(const Mark& mark) {
    Node node;
    node.kind = Node::Kind::Mapping;
    node.mark = mark;
    return node;
}

AppError fail(const std::string& path, std::string_view message, const Mark& mark) {
    std::string out = path;
    if (!out.empty()) out += ": ";
    out += message;
    out += place(mark);
    return AppError::yaml(std::move(out));
}

AppError type_error(const std::string& path, std::string_view expected, const Node& found) {
    std::string message = "invalid type: expected ";
    message += expected;
    message += ", found ";
    message += kind_text(found);
    return fail(path, message, found.mark);
}

std::string child_path(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

AppResult<std::string> read_text(const std::string& path, const Node& node) {
    if (node.kind != Node::Kind::Scalar) return std::unexpected(type_error(path, "a text", node));
    return node.value;
}

AppResult<std::optional<std::string>> read_optional_text(const std::string& path, const Node& node) {
    if (node.kind != Node::Kind::Scalar) return std::unexpected(type_error(path, "a text or null", node));
    if (node.plain && !node.tagged &&
        (node.value.empty() || node.value == "~" || node.value == "null" || node.value == "Null" || node.value == "NULL"))
        return std::nullopt;
    return node.value;
}

// Walks a mapping's pairs: keys must be scalars, each known key may appear once, unknown keys
// are skipped with their values. `take(index, value)` reads the value of known key `index`.
template <std::size_t N, class Take>
AppResult<void> read_fields(const std::string& path, const Node& mapping, const std::array<std::string_view, N>& names,
                            std::size_t required, Take&& take) {
    std::array<bool, N> seen{};
    for (std::size_t i = 0; i + 1 < mapping.items.size(); i += 2) {
        const Node& key = *mapping.items[i];
        if (key.kind != Node::Kind::Scalar) return std::unexpected(type_error(path, "a scalar key", key));
        for (std::size_t f = 0; f < N; ++f) {
            if (key.value != names[f]) continue;
            if (seen[f]) {
                return std::unexpected(fail(path, "duplicate field `" + std::string(names[f]) + "`", key.mark));
            }
            seen[f] = true;
            if (auto taken = take(f, child_path(path, names[f]), *mapping.items[i + 1]); !taken)
                return std::unexpected(taken.error());
            break;
        }
    }
    for (std::size_t f = 0; f < required; ++f) {
        if (!seen[f]) return std::unexpected(fail(path, "missing field `" + std::string(names[f]) + "`", mapping.mark));
    }
    return {};
}

template <class T>
AppResult<void> store(AppResult<T>&& value, T& into) {
    if (!value) return std::unexpected(std::move(value.error()));
    into = std::move(*value);
    return {};
}

AppResult<SentenceInfo> read_sentence(const std::string& path, const Node& node) {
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
    SentenceInfo sentence;
    auto read = read_fields(path, *mapping, names, 2, [&](std::size_t field, const std::string& field_path, const Node& value) {
        switch (field) {
            case 0: return store(read_text(field_path, value), sentence.text);
            case 1: return store(read_text(field_path, value), sentence.translation);
            case 2: return store(read_optional_text(field_path, value), sentence.id);
            default: return store(read_optional_text(field_path, value), sentence.audio_path);
        }
    });
    if (!read) return std::unexpected(read.error());
    return sentence;
}

AppResult<std::vector<SentenceInfo>> read_sentences(const std::string& path, const Node& node) {
    std::vector<SentenceInfo> sentences;
    if (is_empty_plain(node)) return sentences;
    if (node.kind != Node::Kind::Sequence) return std::unexpected(type_error(path, "a sequence of sentences", node));
    sentences.reserve(node.items.size());
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        auto sentence = read_sentence(path + "[" + std::to_string(i) + "]", *node.items[i]);
        if (!sentence) return std::unexpected(sentence.error());
        sentences.push_back(std::move(*sentence));
    }
    return sentences;
}

AppResult<Library> read_library(const Node* root) {
    // An empty text, a document of comments or an empty value is a library without keys.
    const Node no_keys = keyless_mapping(root != nullptr ? root->mark : Mark{});
    const Node* mapping = &no_keys;
    if (root != nullptr && !is_empty_plain(*root)) {
        if (root->kind != Node::Kind::Mapping) return std::unexpected(type_error("", "a library mapping", *root));
        mapping = root;
    }
    static constexpr std::array<std::string_view, 3> names{"title", "description", "sentence_infos"};
    Library library;
    auto read = read_fields("", *mapping, names, 3, [&](std::size_t field, const std::string& path, const Node& value) {
        switch (field) {
            case 0: return store(read_text(path, value), library.title);
            case 1: return store(read_text(path, value), library.description);
            default: return store(read_sentences(path, value), library.sentence_infos);
        }
    });
    if (!read) return std::unexpected(read.error());
    return library;
}

}  // namespace

AppResult<Library> parse_library(std::string_view text) {
    TreeBuilder builder;
    auto root = builder.build(text);
    if (!root) return std::unexpected(root.error());
    return read_library(root->get());
}

}  // namespace velmarox
