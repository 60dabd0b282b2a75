/*
 * Defines the error that refuses a path holding a NUL byte, and the check for it.
 */
#include "platform/path_text.hpp"

#include <string>

namespace velmarox {
namespace {

class PathTextCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "path text"; }
    std::string message(int) const override { return "the path holds a NUL byte"; }
    // Maps every code to invalid_argument, so callers can test for std::errc::invalid_argument.
    std::error_condition default_error_condition(int) const noexcept override {
        return std::errc::invalid_argument;
    }
};

}  // namespace

std::error_code path_holds_nul() {
    static const PathTextCategory category;
    // The value is 1 because an error_code with value 0 counts as no error.
    return {1, category};
}

std::error_code check_path_text(std::string_view path) {
    return path.find('\0') == std::string_view::npos ? std::error_code() : path_holds_nul();
}

}  // namespace velmarox
