#pragma once
// Origins of the pages and frames the web view is asked to load. Only our own origin, and the
// empty documents that belong to their parent, may load.

#include <string_view>

namespace velmarox {

// "scheme://host[:port]" of an absolute URI, lower-cased parts kept as given; empty when the
// URI has no authority (about:, data:, blob:).
std::string_view origin_of(std::string_view uri);

// Whether a navigation or frame load of `uri` may go ahead in a view that serves `own_origin`.
bool may_load(std::string_view uri, std::string_view own_origin);

}  // namespace velmarox
