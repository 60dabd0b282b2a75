#include "platform/path_rules.hpp"

namespace velmarox {
namespace {

// Yields the non-empty components of a path one by one.
class Components {
public:
    Components(std::string_view path, std::string_view separators) : rest_(path), separators_(separators) {}

    bool next(std::string_view& component) {
        for (;;) {
            if (rest_.empty()) return false;
            const std::size_t end = std::min(rest_.find_first_of(separators_), rest_.size());
            component = rest_.substr(0, end);
            rest_.remove_prefix(std::min(end + 1, rest_.size()));
            if (!component.empty()) return true;
        }
    }

private:
    std::string_view rest_;
    std::string_view separators_;
};

std::strong_ordering compare_components(std::string_view a, std::string_view b, std::string_view separators) {
    const bool a_rooted = !a.empty() && separators.find(a.front()) != std::string_view::npos;
    const bool b_rooted = !b.empty() && separators.find(b.front()) != std::string_view::npos;
    if (a_rooted != b_rooted) return a_rooted ? std::strong_ordering::less : std::strong_ordering::greater;
    Components left(a, separators);
    Components right(b, separators);
    for (;;) {
        std::string_view x;
        std::string_view y;
        const bool has_x = left.next(x);
        const bool has_y = right.next(y);
        if (!has_x || !has_y) return has_x <=> has_y;
        // string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp).
        if (const int c = x.compare(y); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
}

}  // namespace

namespace posix_path {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == separator; }

std::string join(std::string_view base, std::string_view tail) {
    if (is_absolute(tail)) return std::string(tail);
    std::string out(base);
    if (!out.empty() && out.back() != separator) out += separator;
    out += tail;
    return out;
}

std::strong_ordering compare(std::string_view a, std::string_view b) { return compare_components(a, b, "/"); }

}  // namespace posix_path

namespace windows_path {

std::string join(std::string_view base, std::string_view name) {
    std::string out(base);
    const bool bare_drive = base.size() == 2 && base[1] == ':' &&
                            ((base[0] >= 'A' && base[0] <= 'Z') || (base[0] >= 'a' && base[0] <= 'z'));
    if (!out.empty() && out.back() != '\\' && out.back() != '/' && !bare_drive) out += separator;
    out += name;
    return out;
}

std::strong_ordering compare(std::string_view a, std::string_view b) { return compare_components(a, b, "\\/"); }

}  // namespace windows_path

bool is_unicode_text(std::string_view path) {
    for (std::size_t i = 0; i < path.size();) {
        const auto b0 = static_cast<unsigned char>(path[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code_point = 0;
        if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            code_point = b0 & 0x1Fu;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            code_point = b0 & 0x0Fu;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            code_point = b0 & 0x07u;
        } else {
            return false;
        }
        if (i + length > path.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(path[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace velmarox
