/*
 * Provides the Linux Platform. Folders come from the XDG and HOME variables or the password
 * database, and reveal_path goes to the file manager over D-Bus. URLs open with the environment
 * captured when the platform was made, and the screen-reader check is passed straight through.
 * make_platform makes the process ignore SIGXFSZ before it returns the platform.
 */
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/linux/open_url.hpp"
#include "platform/linux/screen_reader.hpp"
#include "platform/linux/file_manager.hpp"
#include "platform/path_rules.hpp"
#include "platform/platform.hpp"

namespace velmarox {
namespace {

// Only an absolute value counts, so a relative or unset variable gives nothing and the caller
// falls back to its next source.
std::optional<std::string> env_absolute(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !posix_path::is_absolute(value)) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> home_from_password_database() {
    // sysconf gives -1 when the system sets no bound, so a fixed 16384-byte buffer is used
    // instead.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // An error, no entry for this user or an empty home folder all give nothing.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
}

class LinuxPlatform final : public Platform {
public:
    // Later open_url calls pass this snapshot, not the environment as it is then.
    LinuxPlatform() : start_environment_(current_environment()) {}

    std::optional<std::string> app_config_dir() const override {
        // XDG_CONFIG_HOME wins; otherwise HOME with .config under it is used, then the
        // app_identifier folder.
        if (auto xdg = env_absolute("XDG_CONFIG_HOME")) return posix_path::join(*xdg, app_identifier);
        if (auto home = env_absolute("HOME"))
            return posix_path::join(posix_path::join(*home, ".config"), app_identifier);
        return std::nullopt;
    }

    std::optional<std::string> profile_dir() const override { return user_profile_dir(); }

    std::expected<void, std::string> reveal_path(const std::string& absolute_path) const override {
        return linux_platform::show_in_file_manager(absolute_path);
    }

    std::expected<void, int> open_url(const std::string& url) const override {
        return open_url_in_browser(url, start_environment_);
    }

    bool screen_reader_running() const override { return screen_reader_enabled(); }

private:
    std::vector<std::string> start_environment_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
    // The signal's default ends the process in the middle of a write, leaving a half-written file
    // and no chance to undo it; the programs the platform starts get the default back.
    std::signal(SIGXFSZ, SIG_IGN);
    return std::make_unique<LinuxPlatform>();
}

// Unlike app_config_dir, any non-empty HOME is taken, relative or not; only an unset or empty one
// falls back to the password database.
std::optional<std::string> user_profile_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home);
    return home_from_password_database();
}

}  // namespace velmarox
