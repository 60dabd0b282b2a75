#include "config/config_file.hpp"

#include <array>
#include <vector>

#include "error/quoted.hpp"

namespace velmarox {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 2> unique_top_level_keys{"library_root_path", "voice_id"};

// Builds the value from the parser's events, refusing what json::parse would let through.
class StrictBuilder {
public:
    bool null() { return put(json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(json(value)) != nullptr; }
    bool number_integer(json::number_integer_t value) { return put(json(value)) != nullptr; }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value)) != nullptr; }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(json(value)) != nullptr; }
    bool string(json::string_t& value) { return put(json(std::move(value))) != nullptr; }
    // The JSON text format has no binary values; the parser never reports one.
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        if (open_.size() == 1) {
            for (const auto unique : unique_top_level_keys) {
                if (name == unique && open_.back()->contains(name))
                    return fail("duplicate field `" + name + "`");
            }
        }
        pending_key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
        std::string_view text = error.what();
        if (const auto end = text.find("] "); !text.empty() && text.front() == '[' && end != std::string_view::npos)
            text.remove_prefix(end + 2);
        return fail(std::string(text));
    }

    json& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Pointers to open containers stay valid: an array only grows after its open child closed,
    // and object members never move.
    json* put(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(json container) {
        if (open_.size() >= max_config_depth)
            return fail("nested deeper than " + std::to_string(max_config_depth) + " levels");
        open_.push_back(put(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json root_;
    std::vector<json*> open_;
    std::string pending_key_;
    std::string error_;
};

}  // namespace

ReadResult<json> parse_config_json(std::string_view bytes) {
    // The parser would skip a byte-order mark silently; it is not JSON white space.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("a byte-order mark precedes the value"));
    // The parser takes a NUL byte for the end of the input and would ignore whatever follows it;
    // a NUL byte is valid nowhere in JSON text.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        return std::unexpected("a NUL byte at offset " + std::to_string(nul) + " is not JSON");
    StrictBuilder builder;
    bool parsed = false;
    try {
        parsed = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::json, true, false);
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    if (!parsed) return std::unexpected(builder.error());
    return std::move(builder.root());
}

AppResult<ConfigImpl> parse_config_file(std::string_view bytes) {
    auto value = parse_config_json(bytes);
    if (!value) return std::unexpected(AppError::json(quoted_form(value.error())));
    auto config = read_config_impl(*value);
    if (!config) return std::unexpected(AppError::json(quoted_form(config.error())));
    return std::move(*config);
}

}  // namespace velmarox
