#pragma once
// The shared objects that start-up registers and every command borrows. Each is registered
// once; a missing one is reported to the caller by the dispatcher.

#include <memory>
#include <mutex>

#include "audio/player_channel.hpp"
#include "config/config.hpp"
#include "db/database.hpp"
#include "dispatch/window.hpp"
#include "speech/speech_engine.hpp"
#include "zip/zip_directory_cache.hpp"

namespace velmarox {

template <class T>
struct Guarded {
    template <class... Args>
    explicit Guarded(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::mutex mutex;
    T value;
};

struct ManagedState {
    // The sending end of the player channel; sending needs no lock.
    std::unique_ptr<PlayerSender> player;
    // The speech engine, named "tts" by some commands and "tt" by others.
    std::unique_ptr<Guarded<std::unique_ptr<SpeechEngine>>> tts;
    // The study log's connection pool; absent when the configuration folder cannot be resolved.
    std::unique_ptr<Guarded<SharedPool>> pool;
    // The settings in force; load_config and save_config replace the object.
    std::unique_ptr<Guarded<std::unique_ptr<Config>>> config;
    // Created by the first show_context_menu and kept for the rest of the run.
    std::unique_ptr<ContextMenu> context_menu;
    // The directory of the archive play read last: replaying a library's sentences one after
    // another reads only the clips.
    ZipDirectoryCache zip_directories;
};

}  // namespace velmarox
