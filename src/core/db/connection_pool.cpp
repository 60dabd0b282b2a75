#include "db/connection_pool.hpp"

#include <algorithm>
#include <filesystem>

#include "db/sqlite_error.hpp"

namespace velmarox {
namespace {

// The usability test before an idle connection is lent again.
bool answers(Connection& connection) {
    auto ping = connection.prepare_cached("select 1");
    return ping && ping->step().value_or(false);
}

// SQLite takes an empty file for a new database and deletes the write-ahead log beside it, with
// every entry not yet folded into the file. A log's file is empty only while something else has
// cut it short (SQLite writes the file's first page when it turns the log on), so no connection
// opens until the file is back.
bool emptied_beside_its_log(const std::string& path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != 0 || error) return false;
    const auto log_size = std::filesystem::file_size(path + "-wal", error);
    return !error && log_size != 0;
}

}  // namespace

PooledConnection::~PooledConnection() {
    if (pool_) pool_->give_back(std::move(connection_), serial_, opened_);
}

std::shared_ptr<ConnectionPool> ConnectionPool::create(std::string path, const PoolOptions& options) {
    std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(path), options));
    pool->idle_check_thread_ =
        std::jthread([raw = pool.get()](std::stop_token stop) { raw->idle_check(stop); });
    return pool;
}

ConnectionPool::ConnectionPool(std::string path, const PoolOptions& options)
    : path_(std::move(path)), options_(options) {}

ConnectionPool::~ConnectionPool() {
    idle_check_thread_.request_stop();
    idle_check_wakeup_.notify_all();
}

PoolStatus ConnectionPool::status() const {
    std::lock_guard lock(mutex_);
    return {lent_ + idle_.size(), idle_.size(), waiters_.size()};
}

bool ConnectionPool::expired(const Idle& idle, Clock::time_point now) const {
    return now - idle.opened > options_.max_lifetime || now - idle.idle_since > options_.idle_timeout;
}

AppResult<PooledConnection> ConnectionPool::acquire() {
    const auto deadline = Clock::now() + options_.acquire_timeout;
    std::unique_lock lock(mutex_);
    if (waiters_.empty() && lent_ < options_.max_connections) {
        ++lent_;
    } else {
        // The place is handed over by pass_place_on to the first waiter only, which keeps the
        // queue strictly first come, first served.
        Waiter waiter;
        waiters_.push_back(&waiter);
        if (!waiter.granted_signal.wait_until(lock, deadline, [&] { return waiter.granted; })) {
            waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
            return std::unexpected(AppError::database("PoolTimedOut"));
        }
    }

    // Holding a place: reuse an idle connection that is young enough, still has the file at the
    // path (else it would keep serving the replaced file's rows) and still answers.
    while (!idle_.empty()) {
        Idle idle = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        const bool too_old = Clock::now() - idle.opened > options_.max_lifetime;
        if (!too_old && !idle.connection.file_moved() && answers(idle.connection)) {
            return PooledConnection(shared_from_this(), std::move(idle.connection), idle.serial, idle.opened);
        }
        (void)idle.connection.close();
        lock.lock();
    }
    lock.unlock();
    return open_new();
}

AppResult<PooledConnection> ConnectionPool::open_new() {
    ConnectionSettings settings;
    settings.busy_timeout = options_.busy_timeout;
    settings.statement_cache_capacity = options_.statement_cache_capacity;
    AppResult<Connection> connection =
        std::unexpected(store_error("the study log's file is empty while its write-ahead log holds entries"));
    if (!emptied_beside_its_log(path_)) connection = Connection::open(path_, settings);
    if (connection) {
        if (auto set = connection->execute("pragma foreign_keys = on"); !set)
            connection = std::unexpected(set.error());
    }
    if (connection) {
        // The file is read by read calls, never through a mapping: a mapped file that another
        // program shortens (a backup copied over it) would end the process on the next access,
        // where a read call reports the short file as an error. A library's entries lie scattered
        // over the whole log, one page each, so each connection keeps room for the pages of a
        // large library (32 MiB, taken only as pages are read) instead of reading them again.
        // Setting it reads the file's schema: a file that is no database, or is locked, keeps the
        // usual room and fails at its first statement, as it does without this.
        (void)connection->execute("pragma cache_size = -32768");
    }
    std::unique_lock lock(mutex_);
    if (!connection) {
        pass_place_on();
        return std::unexpected(std::move(connection.error()));
    }
    const std::uint64_t serial = next_serial_++;
    lock.unlock();
    return PooledConnection(shared_from_this(), std::move(*connection), serial, Clock::now());
}

void ConnectionPool::give_back(Connection connection, std::uint64_t serial, Clock::time_point opened) {
    // Whatever the borrower left open must not reach the next one.
    if (connection.in_transaction()) (void)connection.execute("rollback");
    // Once the file is whole again, a new connection reads it afresh.
    const bool damaged = connection.damaged();
    if (damaged) (void)connection.close();
    std::lock_guard lock(mutex_);
    if (!damaged) idle_.push_back(Idle{std::move(connection), serial, opened, Clock::now()});
    pass_place_on();
}

void ConnectionPool::pass_place_on() {
    if (waiters_.empty()) {
        --lent_;
        return;
    }
    Waiter* first = waiters_.front();
    waiters_.pop_front();
    first->granted = true;
    first->granted_signal.notify_one();
}

void ConnectionPool::idle_check(std::stop_token stop) {
    const auto interval = std::min(options_.idle_timeout, options_.max_lifetime);
    std::unique_lock lock(mutex_);
    while (!idle_check_wakeup_.wait_for(lock, stop, interval, [] { return false; })) {
        if (stop.stop_requested()) return;
        const auto now = Clock::now();
        std::vector<Idle> closing;
        const auto keep_end = std::stable_partition(idle_.begin(), idle_.end(),
                                                    [&](const Idle& idle) { return !expired(idle, now); });
        std::move(keep_end, idle_.end(), std::back_inserter(closing));
        idle_.erase(keep_end, idle_.end());
        // Closing may touch the file; do it without blocking borrowers.
        lock.unlock();
        closing.clear();
        lock.lock();
    }
}

}  // namespace velmarox
