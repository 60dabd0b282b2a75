#pragma once
// The UTC calendar date (YYYY-MM-DD) of a time in milliseconds since 1970, as the store's day
// totals name their days.

#include <cstdint>
#include <ctime>
#include <string>

namespace velmarox::testing {

inline std::string utc_date(std::int64_t ms) {
    const std::time_t seconds = ms / 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

}  // namespace velmarox::testing
