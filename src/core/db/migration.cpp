/*
 * Brings a database to a migration set's schema and records each step in _schema_migrations.
 * run_migrations creates the bookkeeping table if absent, then stops when any row is marked
 * unsuccessful, when a recorded version is absent from the set, or when a recorded checksum
 * differs from the set's. Only after these checks does it apply the missing migrations in the
 * set's order, skipping ReversibleDown ones, and the first failure ends the run.
 */
#include "db/migration.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace velmarox {
namespace {

using Failure = std::unexpected<MigrationError>;

Failure database_failure(const AppError& error) {
    return Failure(MigrationError{MigrationError::Kind::Database, 0, error.cause()});
}

Failure version_failure(MigrationError::Kind kind, std::int64_t version) {
    return Failure(MigrationError{kind, version, {}});
}

constexpr std::string_view create_bookkeeping = R"(create table if not exists _schema_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
))";

struct Applied {
    std::int64_t version;
    std::vector<unsigned char> checksum;
};

// Gives the lowest version recorded with success false, or nullopt when no row has failed;
// ordering with limit 1 makes the reported version fixed when several failed.
std::expected<std::optional<std::int64_t>, MigrationError> first_failed_version(Connection& connection) {
    auto stmt = connection.prepare(
        "select version from _schema_migrations where success = false order by version limit 1");
    if (!stmt) return database_failure(stmt.error());
    auto row = stmt->step();
    if (!row) return database_failure(row.error());
    if (!*row) return std::nullopt;
    return stmt->column_int64(0);
}

// Copies each checksum out of the row, because the blob's bytes belong to the statement and are no
// longer valid after the next step.
std::expected<std::vector<Applied>, MigrationError> applied_migrations(Connection& connection) {
    auto stmt = connection.prepare("select version, checksum from _schema_migrations order by version");
    if (!stmt) return database_failure(stmt.error());
    std::vector<Applied> applied;
    for (;;) {
        auto row = stmt->step();
        if (!row) return database_failure(row.error());
        if (!*row) break;
        const auto checksum = stmt->column_blob(1);
        applied.push_back({stmt->column_int64(0), {checksum.begin(), checksum.end()}});
    }
    return applied;
}

std::expected<void, MigrationError> apply(Connection& connection, const Migration& migration) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return database_failure(transaction.error());
    // The clock starts after the transaction begins, so the recorded time covers the script, the
    // record insert and the commit.
    const auto started = std::chrono::steady_clock::now();
    if (auto ran = connection.execute(std::string(migration.script)); !ran)
        return Failure(
            MigrationError{MigrationError::Kind::ScriptFailed, migration.version, ran.error().cause()});

    // execution_time is written as -1 first and replaced below once the elapsed time is known; if
    // that later update fails, the committed row keeps -1 and the run reports a Database error.
    auto insert = connection.prepare(
        "insert into _schema_migrations (version, description, success, checksum, execution_time) "
        "values (?1, ?2, true, ?3, -1)");
    if (!insert) return database_failure(insert.error());
    // Each step runs only if the previous ones succeeded, so `done` holds the first error and the
    // commit is skipped after any failure.
    AppResult<void> done = insert->bind_int64(1, migration.version);
    if (done) done = insert->bind_text(2, migration.description);
    if (done) done = insert->bind_blob(3, migration.checksum);
    if (done) done = insert->run();
    if (done) done = transaction->commit();
    if (!done) return database_failure(done.error());
    const auto elapsed = std::chrono::steady_clock::now() - started;

    // Measured after the commit, so the recorded time includes making the change durable.
    auto update = connection.prepare("update _schema_migrations set execution_time = ?1 where version = ?2");
    if (!update) return database_failure(update.error());
    // Stored in nanoseconds; for example, 2.5 ms elapsed is stored as 2500000.
    done = update->bind_int64(1, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    if (done) done = update->bind_int64(2, migration.version);
    if (done) done = update->run();
    if (!done) return database_failure(done.error());
    return {};
}

}  // namespace

std::string MigrationError::debug() const {
    const std::string v = std::to_string(version);
    switch (kind) {
        case Kind::Database:
            return "Database(" + cause + ")";
        case Kind::PartiallyApplied:
            return "PartiallyApplied(" + v + ")";
        case Kind::ForeignVersion:
            return "ForeignVersion(" + v + ")";
        case Kind::Modified:
            return "Modified(" + v + ")";
        case Kind::ScriptFailed:
            return "ScriptFailed { version: " + v + ", error: " + cause + " }";
    }
    return cause;
}

std::expected<void, MigrationError> run_migrations(Connection& connection,
                                                   std::span<const Migration> migrations) {
    if (auto created = connection.execute(std::string(create_bookkeeping)); !created)
        return database_failure(created.error());

    auto failed = first_failed_version(connection);
    if (!failed) return Failure(std::move(failed.error()));
    if (*failed) return version_failure(MigrationError::Kind::PartiallyApplied, **failed);

    auto applied = applied_migrations(connection);
    if (!applied) return Failure(std::move(applied.error()));
    // Every recorded version must belong to the set, whatever its kind; one that does not stops
    // the run before any migration is applied.
    for (const auto& row : *applied) {
        const bool owned = std::any_of(migrations.begin(), migrations.end(),
                                       [&](const Migration& m) { return m.version == row.version; });
        if (!owned) return version_failure(MigrationError::Kind::ForeignVersion, row.version);
    }

    for (const auto& migration : migrations) {
        // Down scripts are never applied here, though their versions still count as owned in the
        // check above.
        if (migration.kind == Migration::Kind::ReversibleDown) continue;
        const auto found = std::find_if(applied->begin(), applied->end(),
                                        [&](const Applied& a) { return a.version == migration.version; });
        if (found != applied->end()) {
            // A version applied earlier is compared byte for byte with the set's checksum; a
            // mismatch stops the run even if later migrations are still missing.
            if (!std::ranges::equal(found->checksum, migration.checksum))
                return version_failure(MigrationError::Kind::Modified, migration.version);
            continue;
        }
        // Each migration is committed on its own, so a failure leaves the earlier ones applied and
        // recorded.
        if (auto done = apply(connection, migration); !done) return done;
    }
    return {};
}

}  // namespace velmarox
