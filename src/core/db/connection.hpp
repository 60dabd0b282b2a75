#pragma once
// Connection: one open SQLite connection with its cache of prepared statements. Texts given to
// prepare must hold exactly one statement; execute runs a whole script. The connection is used
// by one thread at a time (the pool lends it out exclusively). What a compiled text may ask for
// can be narrowed for a while by an authorizer, and how long its statements may run by a deadline.

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/statement.hpp"
#include "error/app_error.hpp"

namespace velmarox {

// Decides whether a statement being compiled may ask for an action: given SQLite's authorizer
// action code and its details, SQLITE_OK or SQLITE_DENY.
using Authorizer = int (*)(int action, const char* detail1, const char* detail2, const char* database,
                           const char* trigger);

class AuthorizerScope;
class DeadlineScope;

// One of SQLite's limits (a SQLITE_LIMIT_ category) and the value it takes.
struct SqliteLimit {
    int category;
    int value;
};

struct ConnectionSettings {
    bool create = false;  // create the file when missing
    std::chrono::milliseconds busy_timeout{5'000};
    std::size_t statement_cache_capacity = 100;
};

class Connection {
public:
    // Opens `path` as a plain file name: URI syntax is never interpreted, so "?" or "#" in a
    // folder name cannot change how the file opens.
    static AppResult<Connection> open(const std::string& path, const ConnectionSettings& settings);

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    // Closes now and reports a failure to close; afterwards the object is empty.
    AppResult<void> close();

    // Whether the file this connection opened is no longer the one at its path (deleted, or
    // another renamed over it): what it writes then reaches a file nobody opens again. One stat.
    bool file_moved() const;
    // Whether a statement found the file damaged or no database. Pages it read then stay in its
    // cache even once the file is whole again, so such a connection is not used again.
    bool damaged() const { return *damaged_; }

    // Runs every statement of `script`, in order.
    AppResult<void> execute(const std::string& script);
    // A statement of its own, finalized when dropped.
    AppResult<Statement> prepare(std::string_view sql);
    // A statement from the cache, prepared on first use and kept for later ones when SQLite holds
    // it in at most `max_kept_bytes`; a larger one is lent this once and finalized when dropped.
    AppResult<Statement> prepare_cached(std::string_view sql,
                                        std::size_t max_kept_bytes = std::numeric_limits<std::size_t>::max());

    // Until the scope ends, every text compiled on this connection is checked by `authorizer`:
    // the texts given to prepare and what SQLite compiles while a statement steps (its own
    // recompiles, the statements behind pragma table functions). A cached statement is reused
    // only under the authorizer it was compiled under.
    [[nodiscard]] AuthorizerScope restrict_to(Authorizer authorizer);
    // Until the scope ends, a statement still running at `deadline` stops with SQLite's
    // interrupt error, and the connection serves the next one as usual. SQLite looks at the
    // deadline only between the steps of its program, so `limits` hold meanwhile to keep what a
    // step can cost small; the connection's own values come back when the scope ends.
    [[nodiscard]] DeadlineScope stop_at(std::chrono::steady_clock::time_point deadline,
                                        std::span<const SqliteLimit> limits);

    bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
    sqlite3* handle() const { return db_; }

private:
    struct StmtDeleter {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    using OwnedStmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
    struct CacheEntry {
        std::string sql;
        Authorizer compiled_under;
        OwnedStmt stmt;
    };

    Connection(sqlite3* db, std::size_t cache_capacity);
    // SQLite's authorizer for the whole life of the connection; it asks the one in force.
    static int authorize(void* in_force, int action, const char* detail1, const char* detail2,
                         const char* database, const char* trigger);
    AppResult<OwnedStmt> prepare_single(std::string_view sql, unsigned flags);
    void drop_cache();

    sqlite3* db_ = nullptr;
    std::size_t cache_capacity_ = 0;
    // Held apart so SQLite's pointer to it survives moves of the connection; null allows all.
    std::unique_ptr<Authorizer> authorizer_;
    // Held apart too: statements lent out keep a pointer to it.
    std::unique_ptr<bool> damaged_;
    // Most recently used first; the index points into the list.
    std::list<CacheEntry> cache_;
    std::unordered_map<std::string_view, std::list<CacheEntry>::iterator> cache_index_;
};

// Puts the connection's previous authorizer back when it ends.
class AuthorizerScope {
public:
    AuthorizerScope(const AuthorizerScope&) = delete;
    AuthorizerScope& operator=(const AuthorizerScope&) = delete;
    ~AuthorizerScope() { *in_force_ = previous_; }

private:
    friend class Connection;
    AuthorizerScope(Authorizer* in_force, Authorizer next)
        : in_force_(in_force), previous_(std::exchange(*in_force, next)) {}
    Authorizer* in_force_;
    Authorizer previous_;
};

// Takes the connection's progress handler away and gives back its limits when it ends.
class DeadlineScope {
public:
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;
    ~DeadlineScope();
    // Whether a statement was stopped for running past the deadline, or the caller found it past.
    bool passed() const { return passed_; }
    // Whether the deadline has come, for work the caller does between steps.
    bool reached();

private:
    friend class Connection;
    DeadlineScope(sqlite3* db, std::chrono::steady_clock::time_point deadline, std::span<const SqliteLimit> limits);
    static int check(void* scope);
    sqlite3* db_;
    std::chrono::steady_clock::time_point deadline_;
    std::vector<SqliteLimit> saved_limits_;
    bool passed_ = false;
};

// Begins on creation; rolled back when dropped without a successful commit.
class Transaction {
public:
    static AppResult<Transaction> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    AppResult<void> commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

}  // namespace velmarox
