/*
 * Exercises the connection pool and its connections against a real SQLite file in a temporary
 * folder. Each test builds a pool through PoolFixture and borrows through take, and a connection
 * goes back to the pool when its PooledConnection is destroyed. Pool behaviour is observed through
 * the open, idle and waiting counts from status(). Those counts are polled by eventually, so
 * timing checks wait for a state rather than a fixed time. The later tests cover a single
 * connection: its statement cache, the one-statement rule of prepare, and the scope of
 * restrict_to.
 */
#include "db/connection_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "support/sqlite_file.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using namespace std::chrono_literals;
using testing::SqliteFile;
using testing::TempDir;

// Each fixture owns its own folder, and pool() first makes sure table t exists, so tests can read
// and write t. Calling pool() again gives a second pool over the same file.
struct PoolFixture {
    TempDir dir;
    std::string path = (dir / "database.db").string();

    std::shared_ptr<ConnectionPool> pool(const PoolOptions& options) {
        SqliteFile(path).exec("create table if not exists t (x)");
        return ConnectionPool::create(path, options);
    }
};

// Polls instead of sleeping a fixed time, so slow machines only make the test slower.
bool eventually(const std::function<bool()>& condition) {
    // The ten-second deadline bounds a hang: after it the caller's ASSERT gets false and fails
    // instead of blocking the run.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A failed acquire becomes an exception carrying the error's debug text. On success the connection
// is moved out, so dropping the returned value gives its place back.
PooledConnection take(ConnectionPool& pool) {
    auto connection = pool.acquire();
    if (!connection) throw std::runtime_error(connection.error().debug());
    return std::move(*connection);
}

// Pins every default, so changing any PoolOptions default fails here.
TEST(ConnectionPool, ProgramValuesAreTheDefaults) {
    const PoolOptions options;
    EXPECT_EQ(options.max_connections, 5u);
    EXPECT_EQ(options.acquire_timeout, 30s);
    EXPECT_EQ(options.idle_timeout, 600s);
    EXPECT_EQ(options.max_lifetime, 1800s);
    EXPECT_EQ(options.busy_timeout, 5s);
    EXPECT_EQ(options.statement_cache_capacity, 100u);
}

TEST(ConnectionPool, WaitingBorrowersAreServedInArrivalOrderAndTimeOut) {
    PoolFixture f;
    PoolOptions options;
    // Long enough that all three waiters are served rather than timed out.
    options.acquire_timeout = 5s;
    auto pool = f.pool(options);
    std::vector<PooledConnection> held;
    // Five borrowed connections fill the default max_connections of 5, so any further acquire has
    // to wait.
    for (int i = 0; i < 5; ++i) held.push_back(take(*pool));
    EXPECT_EQ(pool->status().open, 5u);

    std::mutex order_mutex;
    std::vector<std::string> served;
    std::vector<std::jthread> borrowers;
    std::promise<void> finish;
    const std::shared_future<void> finished = finish.get_future().share();
    for (const std::string name : {"sixth", "seventh", "eighth"}) {
        // Each thread must be counted in the queue before the next one starts, which fixes the
        // arrival order sixth, seventh, eighth.
        const auto queued = pool->status().waiting;
        // name is copied because the loop variable changes; everything else is shared by
        // reference.
        borrowers.emplace_back([&, name] {
            auto connection = pool->acquire();
            {
                std::lock_guard lock(order_mutex);
                served.push_back(connection ? name : name + " timed out");
            }
            finished.wait();  // keeps the connection, so places are freed only by the test
        });
        ASSERT_TRUE(eventually([&] { return pool->status().waiting == queued + 1; }));
    }
    // One place at a time, so the order of recording is the order of serving.
    for (std::size_t n = 1; n <= 3; ++n) {
        // Dropping one held connection frees exactly one place. Waiting until served has n entries
        // before freeing the next keeps two waiters from racing for places.
        held.pop_back();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(order_mutex);
            return served.size() == n;
        }));
    }
    // Releasing the promise lets every borrower finish, and clearing the jthreads joins them.
    // After that their connections are back and served can be read without the lock.
    finish.set_value();
    borrowers.clear();
    EXPECT_EQ(served, (std::vector<std::string>{"sixth", "seventh", "eighth"}));
    // Eight borrowers in total never pushed the pool past its capacity.
    EXPECT_LE(pool->status().open, 5u);

    options.acquire_timeout = 100ms;
    // A second pool over the same file, with the same capacity of 5 but a 100 ms wait.
    auto short_pool = f.pool(options);
    std::vector<PooledConnection> all;
    for (int i = 0; i < 5; ++i) all.push_back(take(*short_pool));
    const auto sixth = short_pool->acquire();
    ASSERT_FALSE(sixth);
    // The sixth borrower gives up after about 100 ms with PoolTimedOut. A waiting count of 0 shows
    // the timed-out request left the queue.
    EXPECT_EQ(sixth.error().debug(), "Database(PoolTimedOut)");
    EXPECT_EQ(short_pool->status().waiting, 0u);
    all.pop_back();
    // Freeing one place lets the next acquire succeed at once.
    EXPECT_TRUE(short_pool->acquire());
}

TEST(ConnectionPool, ReusesAnIdleConnectionUntilItIsTooOld) {
    PoolFixture f;
    PoolOptions options;
    // The 1200 ms sleep below exceeds this one-second lifetime.
    options.max_lifetime = 1s;
    auto pool = f.pool(options);
    std::uint64_t first = 0;
    {
        auto connection = take(*pool);
        // serial identifies the underlying connection; at the end of the block it goes back to the
        // pool as idle.
        first = connection.serial();
    }
    // An equal serial shows the idle connection was reused, not reopened.
    EXPECT_EQ(take(*pool).serial(), first);
    std::this_thread::sleep_for(1200ms);
    // The idle check may have closed it already; either way a new connection serves.
    EXPECT_NE(take(*pool).serial(), first);
    // Only one connection is open, so the expired one was closed, not kept beside its replacement.
    EXPECT_EQ(pool->status().open, 1u);
}

TEST(ConnectionPool, IdleCheckClosesConnectionsIdleTooLong) {
    PoolFixture f;
    PoolOptions options;
    options.idle_timeout = 500ms;
    auto pool = f.pool(options);
    { auto a = take(*pool), b = take(*pool); }
    EXPECT_EQ(pool->status().idle, 2u);
    // No acquire is made here, so the background idle check alone must close both after 500 ms.
    EXPECT_TRUE(eventually([&] { return pool->status().open == 0; }));
    EXPECT_NO_THROW(take(*pool));
}

TEST(ConnectionPool, ConnectionsHaveForeignKeysAndNoTransactionLeftOpen) {
    PoolFixture f;
    auto pool = f.pool({});
    {
        auto connection = take(*pool);
        auto keys = connection->prepare("pragma foreign_keys");
        ASSERT_TRUE(keys && *keys->step());
        // A result of 1 shows the pool turns foreign keys on for each connection it opens.
        EXPECT_EQ(keys->column_int64(0), 1);
        // execute runs both statements and leaves the transaction open as the connection goes back
        // at the end of the block.
        ASSERT_TRUE(connection->execute("begin; insert into t values (1)"));
    }
    // The borrower's open transaction was rolled back on return, so the file is free and unchanged.
    SqliteFile other(f.path);
    other.exec("insert into t values (2)");
    EXPECT_EQ(other.value("select group_concat(x) from t"), "2");
}

TEST(ConnectionPool, OpeningAPathThatIsNoFileFails) {
    TempDir dir;
    auto pool = ConnectionPool::create((dir / "missing" / "database.db").string(), {});
    const auto connection = pool->acquire();
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(pool->status().open, 0u);
    // The failed opening gave its place back.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(pool->acquire());
}

// Counts the statements SQLite still holds prepared on the handle. Cached statements stay
// prepared, so the count reflects the cache size.
int prepared_statements(const Connection& connection) {
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(connection.handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(connection.handle(), s))
        ++count;
    return count;
}

TEST(Connection, StatementCacheKeepsTheMostRecentlyUsed) {
    PoolFixture f;
    PoolOptions options;
    // With capacity 2, "select 1" is used again before "select 3" arrives, so "select 2" is the
    // least recent and is evicted. That leaves 2 prepared statements.
    options.statement_cache_capacity = 2;
    auto pool = f.pool(options);
    auto connection = take(*pool);
    for (const char* sql : {"select 1", "select 2", "select 1", "select 3"}) {
        auto stmt = connection->prepare_cached(sql);
        ASSERT_TRUE(stmt);
        ASSERT_TRUE(stmt->step());
    }
    EXPECT_EQ(prepared_statements(*connection), 2);
    // A lent statement comes back reset with its values unbound.
    {
        auto stmt = connection->prepare_cached("select ?");
        ASSERT_TRUE(stmt->bind_text(1, "x"));
        ASSERT_TRUE(*stmt->step());
    }
    auto again = connection->prepare_cached("select ?");
    ASSERT_TRUE(*again->step());
    // A NULL result shows the earlier binding of "x" was cleared before the statement was lent
    // again.
    EXPECT_EQ(again->column_type(0), SQLITE_NULL);
}

TEST(Connection, PrepareTakesExactlyOneStatement) {
    PoolFixture f;
    auto pool = f.pool({});
    auto connection = take(*pool);
    struct Case {
        std::string sql;
        bool accepted;
    };
    // A trailing semicolon, comments and whitespace after one statement are accepted. A second
    // statement, trailing text, empty input and comment-only input are refused. The explicit
    // length of 35 keeps the bytes after the embedded NUL, so the check must look past it.
    const std::vector<Case> cases{
        {"select 1", true},
        {"select 1;", true},
        {"select 1; -- trailing comment\n /* and another */ ", true},
        {"select 1; select 2", false},
        {"select 1; insert into t values (1)", false},
        {"select 1; garbage", false},
        {"select 1; pragma query_only = 1", false},
        {"", false},
        {"-- only a comment", false},
        {std::string("select 1\0; insert into t values (1)", 35), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(connection->prepare(c.sql).has_value(), c.accepted);
        // prepare_cached must enforce the same rule as prepare.
        EXPECT_EQ(connection->prepare_cached(c.sql).has_value(), c.accepted);
    }
    // A count of 0 shows no refused text ran its insert.
    EXPECT_EQ(SqliteFile(f.path).value("select count(*) from t"), "0");
    // Looking for a second statement compiled it, which must not have applied the pragma.
    auto query_only = connection->prepare("pragma query_only");
    ASSERT_TRUE(query_only && *query_only->step());
    // A value of 0 shows query_only stayed off.
    EXPECT_EQ(query_only->column_int64(0), 0);
}

// An authorizer with SQLite's callback signature that refuses every action, so any statement
// compiled under it fails.
int deny_everything(int, const char*, const char*, const char*, const char*) {
    return SQLITE_DENY;
}

TEST(Connection, RestrictionHoldsForItsScopeAndForCachedStatements) {
    PoolFixture f;
    auto pool = f.pool({});
    auto connection = take(*pool);
    // Cached before the restriction takes effect.
    ASSERT_TRUE(connection->prepare_cached("select x from t"));
    {
        // The restriction lasts as long as the returned value lives, which is until the end of
        // this block.
        const auto restricted = connection->restrict_to(deny_everything);
        // Cached before the restriction: compiled again under it, and refused.
        EXPECT_FALSE(connection->prepare_cached("select x from t"));
        EXPECT_FALSE(connection->prepare("select 1"));
    }
    // Once the guard is gone, cached and new statements compile again.
    EXPECT_TRUE(connection->prepare_cached("select x from t"));
    EXPECT_TRUE(connection->prepare("select 1"));
}

}  // namespace
}  // namespace velmarox
