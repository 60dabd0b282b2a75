/*
 * Validates a ContextSource once and wraps it. AppContext keeps only a pointer to the source, so
 * the source must outlive it, and window lookups return pointers into the source's windows.
 */
#include "app_context.hpp"

#include <algorithm>
#include <functional>

namespace velmarox {

const WindowConfig* AppContext::window(std::string_view label) const {
    for (const auto& w : source_->windows)
        if (w.label == label) return &w;
    return nullptr;
}

AppResult<AppContext> build_app_context(const ContextSource& source) {
    const auto fail = [](std::string message) {
        return std::unexpected(AppError::generic(std::move(message)));
    };
    if (std::ranges::none_of(source.windows, [](const WindowConfig& w) { return w.label == "main"; }))
        return fail("the context declares no window \"main\"");
    const auto key_less = [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key < b.key; };
    // not_fn(key_less) finds a neighbouring pair with a.key >= b.key, catching both misorder and
    // duplicates; the binary search below relies on this check having passed.
    if (std::ranges::adjacent_find(source.assets, std::not_fn(key_less)) != source.assets.end())
        return fail("the asset keys are not sorted and unique");
    if (!std::ranges::binary_search(source.assets, EmbeddedAsset{"/index.html", {}, 0}, key_less))
        return fail("the assets hold no \"/index.html\"");
    const auto& commands = source.capability.commands;
    // greater_equal catches both a misordered pair and a duplicate command in one pass.
    if (std::ranges::adjacent_find(commands, std::greater_equal{}) != commands.end())
        return fail("the capability's commands are not sorted and unique");
    return AppContext(source);
}

}  // namespace velmarox
