/*
 * The handler reads the text from the request, builds the search address with percent_encode and
 * asks the platform to open it, turning a failure into a rejection with the system error's debug
 * text.
 */
#include "commands/dictionary_command.hpp"

#include "error/app_error.hpp"

namespace velmarox {
namespace {

struct SearchInDictionaryRequest {
    std::string text;
};

ReadResult<SearchInDictionaryRequest> read_search_request(const nlohmann::json& value) {
    auto text = read_text_record(value, "SearchInDictionaryRequest");
    if (!text) return std::unexpected(text.error());
    return SearchInDictionaryRequest{std::move(*text)};
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Every byte at most triples, so one reservation covers the worst case.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // High nibble then low nibble: é, stored as the bytes C3 A9, becomes %C3%A9, and a
            // space becomes %20.
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string dictionary_search_address(std::string_view text) {
    return std::string(VELMAROX_DICTIONARY_BASE) + "/search?q=" + percent_encode(text);
}

Answer handle_search_in_dictionary(CommandCall& call) {
    auto request = call.req(read_search_request);
    if (!request) return rejection(request.error());
    if (auto opened = call.app().platform.open_url(dictionary_search_address(request->text)); !opened)
        return reject(CommandError::generic("failed to open the link in the default browser: " +
                                            os_error_debug(opened.error())));
    return reply_json("null");
}

}  // namespace velmarox
