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
    // handler) has been started; the error is the errno value of why it could not be. The browser
    // gets the environment as it was when the platform was made.
    virtual std::expected<void, int> open_url(const std::string& url) const = 0;
    // Whether a screen reader is running now.
    virtual bool screen_reader_running() const = 0;
    // Opens the file manager on the folder holding `absolute_path`, with that item selected.
    // Blocks until the file manager has answered; the error is a readable text.
    virtual std::expected<void, std::string> reveal_path(const std::string& absolute_path) const = 0;
};

// Keeps the environment as it is now for the programs the platform starts: make it before the
// program changes its own environment (the shell sets variables for the web view's processes).
// Making it also settles, for the whole process, how it meets the system's limits: a write past
// the file-size limit (`ulimit -f`) fails with its error (EFBIG) instead of ending the program, so
// a save that cannot be written whole is undone and reported. Every program makes its platform
// first thing.
std::unique_ptr<Platform> make_platform();

// The user's profile (home) folder as the running platform finds it; nullopt when it cannot be
// determined. Platform::profile_dir answers with this.
std::optional<std::string> user_profile_dir();

}  // namespace velmarox
