#include "db/database.hpp"

#include <sys/stat.h>

#include <iostream>
#include <string>

#include "db/migration.hpp"
#include "db/sqlite_error.hpp"

namespace velmarox {
namespace {

constexpr std::string_view url_scheme = "sqlite://";

AppResult<void> create_database_file(const std::string& path, const PoolOptions& options) {
    ConnectionSettings settings;
    settings.create = true;
    settings.busy_timeout = options.busy_timeout;
    settings.statement_cache_capacity = 0;
    auto connection = Connection::open(path, settings);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // WAL is stored in the file, so every later connection uses it.
    if (auto wal = connection->execute("pragma journal_mode = wal"); !wal) return wal;
    if (auto keys = connection->execute("pragma foreign_keys = on"); !keys) return keys;
    return connection->close();
}

}  // namespace

AppResult<SharedPool> create_pool(std::string_view database_url, const PoolOptions& options) {
    if (!database_url.starts_with(url_scheme))
        return std::unexpected(store_error("the database URL does not start with sqlite://"));
    const std::string path(database_url.substr(url_scheme.size()));

    // Any entry counts as present, even a folder: opening it then fails below.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        std::cerr << "database didn't exists. creating ...\n";
        if (auto created = create_database_file(path, options); !created)
            return std::unexpected(std::move(created.error()));
        std::cerr << "database was created\n";
    }

    auto pool = ConnectionPool::create(path, options);
    // The first connection shows at once whether the path can be opened at all.
    if (auto first = pool->acquire(); !first) return std::unexpected(std::move(first.error()));
    return pool;
}

AppResult<SharedPool> init_database(std::string_view database_url, const PoolOptions& options) {
    auto pool = create_pool(database_url, options);
    if (!pool) return pool;
    auto connection = (*pool)->acquire();
    if (!connection) {
        return std::unexpected(AppError::migration(
            MigrationError{MigrationError::Kind::Database, 0, connection.error().cause()}.debug()));
    }
    if (auto migrated = run_migrations(**connection, embedded_migrations()); !migrated)
        return std::unexpected(AppError::migration(migrated.error().debug()));
    return pool;
}

AppResult<void> checkpoint(ConnectionPool& pool) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(std::move(connection.error()));
    sqlite3* db = (*connection)->handle();
    // A file not in write-ahead-log mode has nothing to fold in and succeeds.
    const int code = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (code != SQLITE_OK) return std::unexpected(sqlite_error(db, code));
    return {};
}

}  // namespace velmarox
