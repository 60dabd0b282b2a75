#pragma once
// Connection: one open SQLite connection with its cache of prepared statements. Texts given to
// prepare must hold exactly one statement; execute runs a whole script. The connection is used
// by one thread at a time (the pool lends it out exclusively).

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "db/statement.hpp"
#include "error/app_error.hpp"

namespace velmarox {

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

    // Runs every statement of `script`, in order.
    AppResult<void> execute(const std::string& script);
    // A statement of its own, finalized when dropped.
    AppResult<Statement> prepare(std::string_view sql);
    // A statement from the cache, prepared on first use and kept for later ones.
    AppResult<Statement> prepare_cached(std::string_view sql);

    bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
    sqlite3* handle() const { return db_; }

private:
    struct StmtDeleter {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    using OwnedStmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
    struct CacheEntry {
        std::string sql;
        OwnedStmt stmt;
    };

    Connection(sqlite3* db, std::size_t cache_capacity) : db_(db), cache_capacity_(cache_capacity) {}
    AppResult<OwnedStmt> prepare_single(std::string_view sql, unsigned flags);
    void drop_cache();

    sqlite3* db_ = nullptr;
    std::size_t cache_capacity_ = 0;
    // Most recently used first; the index points into the list.
    std::list<CacheEntry> cache_;
    std::unordered_map<std::string_view, std::list<CacheEntry>::iterator> cache_index_;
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
