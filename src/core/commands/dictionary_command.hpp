#pragma once
// search_in_dictionary: opens the search page of an online English-Japanese dictionary for a
// text in the user's browser.

#include <string>
#include <string_view>

#include "dispatch/command_call.hpp"

namespace velmarox {

// Every byte of the UTF-8 text except A-Z a-z 0-9 - . _ ~ as %XX (upper-case hexadecimal).
std::string percent_encode(std::string_view text);

// The dictionary's search address for `text`: base, "/search?q=" and the encoded text.
std::string dictionary_search_address(std::string_view text);

Answer handle_search_in_dictionary(CommandCall& call);

}  // namespace velmarox
