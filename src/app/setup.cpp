/*
 * Brings the app up and down. setup takes an already spawned player and installs it, creates the
 * speech engine, finds or creates the configuration directory, opens the database there and loads
 * the configuration. shut_down checkpoints the database. Any start-up failure goes through
 * fail_start, which prints the message and ends the process with status 1. When no configuration
 * directory is found, setup installs the default configuration and returns without a database
 * pool, a case shut_down handles by returning early.
 */
#include "setup.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "config/config.hpp"
#include "db/database.hpp"
#include "devices/player.hpp"
#include "devices/speechd_engine.hpp"
#include "error/app_error.hpp"
#include "error/quoted.hpp"
#include "platform/path_rules.hpp"
#include "text/utf8.hpp"

namespace velmarox {

void fail_start(const std::string& message) {
    std::cerr << message << std::endl;
    std::exit(1);
}

namespace {

void register_config(App& app, ConfigImpl config) {
    // Stored as a Config pointer inside Guarded, so later users reach the ConfigImpl given here
    // only through the Config interface.
    app.state.config =
        std::make_unique<Guarded<std::unique_ptr<Config>>>(std::make_unique<ConfigImpl>(std::move(config)));
}

}  // namespace

PlayerSender start_player() {
    auto player = spawn_player();
    if (!player) fail_start("failed to spawn thread: " + player.error());
    return std::move(*player);
}

void setup(App& app, PlayerSender player) {
    app.state.player = std::make_unique<PlayerSender>(std::move(player));

    // A screen reader running at start-up keeps the engine on its path for the whole run.
    const SpeechPath path =
        app.platform.screen_reader_running() ? SpeechPath::ScreenReader : SpeechPath::Synthesizer;
    auto engine = create_speechd_engine(path);
    if (!engine) fail_start("failed to initialize tts: " + engine.error().debug());
    app.state.tts = std::make_unique<Guarded<std::unique_ptr<SpeechEngine>>>(std::move(*engine));

    const auto config_dir = app.platform.app_config_dir();
    if (!config_dir) {
        std::cerr << "failed to find app_config_dir: set default config\n";
        register_config(app, default_config());
        return;
    }

    // Anything at the path, even a file, counts as present and is used unchanged.
    struct stat info{};
    if (::stat(config_dir->c_str(), &info) != 0) {
        std::error_code error;
        std::filesystem::create_directories(*config_dir, error);
        // A failure to create the directory stops start-up; success is only logged.
        if (error) fail_start("failed to create app_config_dir: " + AppError::io(error).cause());
        std::cerr << "created missing directory: " << quoted_path(*config_dir) << '\n';
    }

    const std::string database_path = native_path::join(*config_dir, "database.db");
    // The URL is text; a path that is not cannot form it.
    if (!is_valid_utf8(database_path))
        fail_start("the database path is not valid Unicode text: " + quoted_path(database_path));
    const std::string database_url = "sqlite://" + database_path;
    std::cerr << "database_url: " << database_url << '\n';

    auto pool = init_database(database_url);
    if (!pool) fail_start("failed to start database: " + pool.error().debug());
    app.state.pool = std::make_unique<Guarded<SharedPool>>(std::move(*pool));

    register_config(app, load_config_or_default(native_path::join(*config_dir, "config.json")));
}

void shut_down(App& app) {
    if (!app.state.pool) return;
    // The pool's mutex is held for the checkpoint, so no other user of the guarded pool runs while
    // it folds the log.
    std::lock_guard lock(app.state.pool->mutex);
    // A failed checkpoint is only logged, and shutdown continues.
    if (auto folded = checkpoint(*app.state.pool->value); !folded)
        std::cerr << "failed to checkpoint database: " << folded.error().debug() << '\n';
}

}  // namespace velmarox
