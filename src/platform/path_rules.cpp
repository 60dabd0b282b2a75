/*
 * Implements the POSIX and Windows path joins and one shared ordering. compare_components sorts
 * rooted paths first. It then walks both paths with Components, which skips the empty pieces that
 * repeated, leading or trailing separators leave, so "/a//b/" and "/a/b" compare equal.
 */
#include "platform/path_rules.hpp"

namespace velmarox {
namespace {

// Yields the non-empty components of a path one by one.
class Components {
public:
    Components(std::string_view path, std::string_view separators) : rest_(path), separators_(separators) {}

    // Loops past empty components; remove_prefix is capped at the remaining size, so a component
    // that ends the text leaves rest_ empty.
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
        // When either side runs out, false <=> true puts the shorter path first: "/a/b" is less
        // than "/a/b/c", and two exhausted paths are equal.
        if (!has_x || !has_y) return has_x <=> has_y;
        // string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp).
        if (const int c = x.compare(y); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
}

}  // namespace

namespace posix_path {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == separator; }

std::string join(std::string_view base, std::string_view tail) {
    // join("/usr", "bin") gives "/usr/bin", join("/usr/", "/etc") gives "/etc", and join("", "x")
    // gives "x".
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
    // Only a two-character letter-and-colon text counts as a bare drive: "C:" with "x" gives
    // "C:x", while "C:\d" with "x" gives "C:\d\x".
    const bool bare_drive = base.size() == 2 && base[1] == ':' &&
                            ((base[0] >= 'A' && base[0] <= 'Z') || (base[0] >= 'a' && base[0] <= 'z'));
    if (!out.empty() && out.back() != '\\' && out.back() != '/' && !bare_drive) out += separator;
    out += name;
    return out;
}

std::strong_ordering compare(std::string_view a, std::string_view b) { return compare_components(a, b, "\\/"); }

}  // namespace windows_path
}  // namespace velmarox
