#include "db/connection.hpp"

#include <utility>

#include "db/sqlite_error.hpp"

namespace velmarox {
namespace {

int deny_everything(int, const char*, const char*, const char*, const char*) {
    return SQLITE_DENY;
}

}  // namespace

Connection::Connection(sqlite3* db, std::size_t cache_capacity)
    : db_(db),
      cache_capacity_(cache_capacity),
      authorizer_(std::make_unique<Authorizer>(nullptr)),
      damaged_(std::make_unique<bool>(false)) {
    // Installed once: installing an authorizer expires every prepared statement of the connection.
    if (db_ != nullptr) sqlite3_set_authorizer(db_, authorize, authorizer_.get());
}

int Connection::authorize(void* in_force, int action, const char* detail1, const char* detail2,
                          const char* database, const char* trigger) {
    const Authorizer authorizer = *static_cast<Authorizer*>(in_force);
    return authorizer == nullptr ? SQLITE_OK : authorizer(action, detail1, detail2, database, trigger);
}

AuthorizerScope Connection::restrict_to(Authorizer authorizer) {
    return AuthorizerScope(authorizer_.get(), authorizer);
}

DeadlineScope Connection::stop_at(std::chrono::steady_clock::time_point deadline,
                                  std::span<const SqliteLimit> limits) {
    return DeadlineScope(db_, deadline, limits);
}

DeadlineScope::DeadlineScope(sqlite3* db, std::chrono::steady_clock::time_point deadline,
                             std::span<const SqliteLimit> limits)
    : db_(db), deadline_(deadline) {
    // Looking at the clock every few thousand virtual machine steps costs nothing measurable and
    // still stops a statement within moments of its deadline.
    sqlite3_progress_handler(db_, 4'000, check, this);
    saved_limits_.reserve(limits.size());
    for (const auto limit : limits)
        saved_limits_.push_back({limit.category, sqlite3_limit(db_, limit.category, limit.value)});
}

DeadlineScope::~DeadlineScope() {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    for (const auto limit : saved_limits_) sqlite3_limit(db_, limit.category, limit.value);
}

bool DeadlineScope::reached() {
    if (std::chrono::steady_clock::now() >= deadline_) passed_ = true;
    return passed_;
}

int DeadlineScope::check(void* scope) {
    return static_cast<DeadlineScope*>(scope)->reached() ? 1 : 0;
}

AppResult<Connection> Connection::open(const std::string& path, const ConnectionSettings& settings) {
    // Statements never run on two threads at once on one connection, so SQLite's own
    // per-connection mutex is not needed.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (settings.create) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Connection connection(db, settings.statement_cache_capacity);
    if (code != SQLITE_OK) return std::unexpected(sqlite_error(db, code));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(settings.busy_timeout.count()));
    // Statements must not read or install the full-text tokenizers' raw pointers into the library.
    // This stops fts3_tokenizer only for arguments written in the statement: SQLite still lets a
    // pointer or name given as a bound parameter through, so statements that take parameters from
    // outside (the page's) are refused the function by their authorizer.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, static_cast<int*>(nullptr));
    return connection;
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_capacity_(other.cache_capacity_),
      authorizer_(std::move(other.authorizer_)),
      damaged_(std::move(other.damaged_)),
      cache_(std::move(other.cache_)),
      cache_index_(std::move(other.cache_index_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        (void)close();
        db_ = std::exchange(other.db_, nullptr);
        cache_capacity_ = other.cache_capacity_;
        authorizer_ = std::move(other.authorizer_);
        damaged_ = std::move(other.damaged_);
        cache_ = std::move(other.cache_);
        cache_index_ = std::move(other.cache_index_);
    }
    return *this;
}

Connection::~Connection() {
    (void)close();
}

void Connection::drop_cache() {
    cache_index_.clear();
    cache_.clear();
}

bool Connection::file_moved() const {
    int moved = 0;
    // A file system that cannot tell leaves `moved` as it was.
    (void)sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved != 0;
}

AppResult<void> Connection::close() {
    if (db_ == nullptr) return {};
    drop_cache();
    // What this connection committed to a file since deleted or renamed over still lies in the
    // write-ahead log beside the path, where a connection to the file now at the path would take
    // those pages for its own. Folding them into this connection's own file empties that log.
    // SQLite itself leaves a moved file's log alone on closing.
    if (file_moved())
        (void)sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // The last connection to close folds the log into the file: not into a damaged one, which may
    // yet be put back as it was, and then needs the log beside it to be whole.
    if (*damaged_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    sqlite3* db = std::exchange(db_, nullptr);
    // A handle that outlives this call must not reach the authorizer slot, which goes with us.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    const int code = sqlite3_close(db);
    if (code == SQLITE_OK) return {};
    auto error = sqlite_error(db, code);
    // A handle that refuses to close now is released once its last statement goes.
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
}

AppResult<void> Connection::execute(const std::string& script) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (code == SQLITE_OK) return {};
    if (means_damaged_file(code)) *damaged_ = true;
    return std::unexpected(sqlite_error(db_, code));
}

AppResult<Connection::OwnedStmt> Connection::prepare_single(std::string_view sql, unsigned flags) {
    // SQLite reads the text only up to a NUL byte: whatever follows it would be left out unseen.
    if (sql.find('\0') != std::string_view::npos)
        return std::unexpected(store_error("the text holds a NUL byte"));
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
    OwnedStmt stmt(raw);
    if (means_damaged_file(code)) *damaged_ = true;
    if (code != SQLITE_OK) return std::unexpected(sqlite_error(db_, code));
    if (!stmt) return std::unexpected(store_error("the text holds no statement"));
    // Only blanks and comments may follow the statement: a second statement is refused, not run.
    // It is compiled with every action denied, since compiling alone applies a pragma.
    const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (!rest.empty()) {
        sqlite3_stmt* next = nullptr;
        int next_code = SQLITE_OK;
        {
            const auto denied = restrict_to(deny_everything);
            next_code =
                sqlite3_prepare_v3(db_, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
        }
        const bool another = next != nullptr || next_code != SQLITE_OK;
        sqlite3_finalize(next);
        if (another) return std::unexpected(store_error("the text holds more than one statement"));
    }
    return stmt;
}

AppResult<Statement> Connection::prepare(std::string_view sql) {
    auto stmt = prepare_single(sql, 0);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    return Statement(stmt->release(), Statement::Ownership::Owned, damaged_.get());
}

AppResult<Statement> Connection::prepare_cached(std::string_view sql, std::size_t max_kept_bytes) {
    if (const auto found = cache_index_.find(sql); found != cache_index_.end()) {
        const auto entry = found->second;
        if (entry->compiled_under == *authorizer_) {
            cache_.splice(cache_.begin(), cache_, entry);
            return Statement(entry->stmt.get(), Statement::Ownership::Cached, damaged_.get());
        }
        // Compiled under other rules than those in force: compiled again under these.
        cache_index_.erase(found);
        cache_.erase(entry);
    }
    if (cache_capacity_ == 0) return prepare(sql);
    auto stmt = prepare_single(sql, SQLITE_PREPARE_PERSISTENT);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    const int held = sqlite3_stmt_status(stmt->get(), SQLITE_STMTSTATUS_MEMUSED, 0);
    if (static_cast<std::size_t>(held) > max_kept_bytes)
        return Statement(stmt->release(), Statement::Ownership::Owned, damaged_.get());
    // The least recently used entry is never one still lent out: a connection serves one
    // statement at a time, and the one being lent now goes to the front.
    if (cache_.size() >= cache_capacity_) {
        cache_index_.erase(cache_.back().sql);
        cache_.pop_back();
    }
    cache_.push_front(CacheEntry{std::string(sql), *authorizer_, std::move(*stmt)});
    cache_index_.emplace(cache_.front().sql, cache_.begin());
    return Statement(cache_.front().stmt.get(), Statement::Ownership::Cached, damaged_.get());
}

AppResult<Transaction> Transaction::begin(Connection& connection) {
    if (auto begun = connection.execute("begin"); !begun) return std::unexpected(std::move(begun.error()));
    return Transaction(connection);
}

Transaction::~Transaction() {
    if (connection_ != nullptr && connection_->in_transaction()) (void)connection_->execute("rollback");
}

AppResult<void> Transaction::commit() {
    Connection* connection = std::exchange(connection_, nullptr);
    if (auto done = connection->execute("commit"); !done) {
        // A failed commit can leave the transaction open; it must not outlive this object.
        if (connection->in_transaction()) (void)connection->execute("rollback");
        return std::unexpected(std::move(done.error()));
    }
    return {};
}

}  // namespace velmarox
