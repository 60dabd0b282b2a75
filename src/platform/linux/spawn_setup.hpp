#pragma once
// How every program the app starts is set up: standard input and output on /dev/null, none of
// the app's descriptors (the speech service's socket, the database), and the file-size signal
// back at its default, since the app ignores it for itself and an ignored signal stays ignored
// across exec. Owns posix_spawn's file actions and attributes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

namespace velmarox {

enum class ChildErrors { Inherited, Discarded };

struct SpawnSetup {
    explicit SpawnSetup(ChildErrors errors) {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (errors == ChildErrors::Discarded)
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace velmarox
