#pragma once
// The schema migration: the embedded, versioned migration set (scripts and their SHA-384
// digests, fixed at build time from the files under migrations/) and the run that brings a
// database to the set's schema, keeping its record in _schema_migrations.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace velmarox {

struct Migration {
    enum class Kind { Simple, ReversibleUp, ReversibleDown };
    std::int64_t version;
    std::string_view description;
    Kind kind;
    std::string_view script;
    std::span<const unsigned char> checksum;
};

// In the set's order; generated from migrations/ at build time.
std::span<const Migration> embedded_migrations();

struct MigrationError {
    enum class Kind { Database, PartiallyApplied, ForeignVersion, Modified, ScriptFailed };
    Kind kind;
    std::int64_t version = 0;  // the version concerned (all kinds but Database)
    std::string cause;         // the database error's debug text (Database, ScriptFailed)
    std::string debug() const;
};

// Brings the database behind `connection` to the schema of `migrations`; a record already
// applied is checked against its checksum, never applied again.
std::expected<void, MigrationError> run_migrations(Connection& connection,
                                                   std::span<const Migration> migrations);

}  // namespace velmarox
