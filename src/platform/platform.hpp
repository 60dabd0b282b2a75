#pragma once
// Everything that asks the operating system, behind one interface with one implementation per
// platform. The path rules themselves are pure functions in path_rules.hpp.

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velmarox {

inline constexpr const char* app_identifier = "net.velmarox.app";

class Platform {
public:
    virtual ~Platform() = default;
    // The per-user application configuration folder; nullopt when it cannot be resolved.
    virtual std::optional<std::string> app_config_dir() const = 0;
    // The user's profile (home) folder; nullopt when it cannot be determined.
    virtual std::optional<std::string> profile_dir() const = 0;
    // Opens a web address in the user's browser and returns once the browser (or the system's
    // handler) has been started; the error is the errno value of why it could not be.
    virtual std::expected<void, int> open_url(const std::string& url) const = 0;
    // Whether a screen reader is running now.
    virtual bool screen_reader_running() const = 0;
};

std::unique_ptr<Platform> make_platform();

}  // namespace velmarox
