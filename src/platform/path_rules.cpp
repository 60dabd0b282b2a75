#include "platform/path_rules.hpp"

namespace velmarox::posix_path {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == separator; }

std::string join(std::string_view base, std::string_view tail) {
    if (is_absolute(tail)) return std::string(tail);
    std::string out(base);
    if (!out.empty() && out.back() != separator) out += separator;
    out += tail;
    return out;
}

}  // namespace velmarox::posix_path
