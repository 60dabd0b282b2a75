#include "origin.hpp"

namespace velmarox {

std::string_view origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    const auto authority_end = uri.find_first_of("/?#", scheme_end + 3);
    return uri.substr(0, authority_end);
}

bool may_load(std::string_view uri, std::string_view own_origin) {
    // about:blank and about:srcdoc take their creator's origin, so they cannot widen access.
    if (uri == "about:blank" || uri == "about:srcdoc") return true;
    return !own_origin.empty() && origin_of(uri) == own_origin;
}

}  // namespace velmarox
