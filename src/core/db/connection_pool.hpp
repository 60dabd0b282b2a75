#pragma once
// ConnectionPool: the shared, thread-safe pool of SQLite connections to the study log file.
// At most `max_connections` are open; borrowers that must wait are served strictly in arrival
// order and give up after the acquire timeout; idle connections are tested before reuse and
// closed when idle or old, or when another file has taken their file's path; a connection that
// found the file damaged is closed rather than pooled again, so the file is read afresh once it
// is whole; every connection has foreign_keys on and its own statement cache.
// Statements run on the borrowing thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.hpp"
#include "error/app_error.hpp"

namespace velmarox {

struct PoolOptions {
    std::size_t max_connections = 5;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    std::chrono::milliseconds busy_timeout{5'000};
    std::size_t statement_cache_capacity = 100;
};

struct PoolStatus {
    std::size_t open = 0;  // idle and lent out
    std::size_t idle = 0;
    std::size_t waiting = 0;  // borrowers queued for a place
};

class ConnectionPool;

// A borrowed connection; it goes back to the pool when dropped.
class PooledConnection {
public:
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) = delete;
    PooledConnection(const PooledConnection&) = delete;
    ~PooledConnection();

    Connection& operator*() { return connection_; }
    Connection* operator->() { return &connection_; }
    // Distinct for every connection the pool has opened.
    std::uint64_t serial() const { return serial_; }

private:
    friend class ConnectionPool;
    using Clock = std::chrono::steady_clock;
    PooledConnection(std::shared_ptr<ConnectionPool> pool, Connection connection, std::uint64_t serial,
                     Clock::time_point opened)
        : pool_(std::move(pool)), connection_(std::move(connection)), serial_(serial), opened_(opened) {}

    std::shared_ptr<ConnectionPool> pool_;
    Connection connection_;
    std::uint64_t serial_;
    Clock::time_point opened_;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
public:
    // An empty pool over the existing file at `path`; its idle check starts at once.
    static std::shared_ptr<ConnectionPool> create(std::string path, const PoolOptions& options);

    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    ~ConnectionPool();

    AppResult<PooledConnection> acquire();
    PoolStatus status() const;
    const PoolOptions& options() const { return options_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        Connection connection;
        std::uint64_t serial;
        Clock::time_point opened;
        Clock::time_point idle_since;
    };
    struct Waiter {
        std::condition_variable granted_signal;
        bool granted = false;
    };
    friend class PooledConnection;

    ConnectionPool(std::string path, const PoolOptions& options);
    AppResult<PooledConnection> open_new();
    void give_back(Connection connection, std::uint64_t serial, Clock::time_point opened);
    // Called with the lock held when a borrower no longer needs its place.
    void pass_place_on();
    void idle_check(std::stop_token stop);
    bool expired(const Idle& idle, Clock::time_point now) const;

    const std::string path_;
    const PoolOptions options_;
    mutable std::mutex mutex_;
    std::size_t lent_ = 0;  // places taken, at most max_connections
    std::uint64_t next_serial_ = 1;
    std::vector<Idle> idle_;  // most recently returned last
    std::deque<Waiter*> waiters_;
    std::condition_variable_any idle_check_wakeup_;
    std::jthread idle_check_thread_;  // last: stopped and joined before the rest goes
};

}  // namespace velmarox
