#include "db/fetch_rows_by_query.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "db/database.hpp"
#include "db/study_log_statements.hpp"
#include "support/sqlite_file.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using testing::SqliteFile;
using testing::TempDir;

// A migrated store whose pool has a single connection, so every text the page sends and every
// command after it meet the same pooled connection.
struct Store {
    TempDir dir;
    std::string path = (dir / "database.db").string();
    SharedPool pool = start(path);

    static SharedPool start(const std::string& path) {
        PoolOptions options;
        options.max_connections = 1;
        ::testing::internal::CaptureStderr();
        auto pool = init_database("sqlite://" + path, options);
        ::testing::internal::GetCapturedStderr();
        if (!pool) throw std::runtime_error(pool.error().debug());
        return *pool;
    }

    // The connection's settings as SQLite reports them, read outside the page's rules.
    std::map<std::string, std::string> settings(std::uint64_t& serial) {
        auto connection = pool->acquire();
        if (!connection) throw std::runtime_error(connection.error().debug());
        serial = connection->serial();
        std::map<std::string, std::string> out;
        // Read first: looking at the temporary schema lists "temp" among the databases.
        auto temp = (*connection)->prepare("select count(*) from sqlite_temp_master");
        out["temp objects"] = temp && temp->step().value_or(false) ? temp->column_bytes_as_text(0) : "?";
        for (const char* name : {"busy_timeout", "foreign_keys", "locking_mode", "query_only", "synchronous",
                                 "cache_size", "temp_store", "wal_autocheckpoint", "writable_schema"}) {
            auto stmt = (*connection)->prepare(std::string("pragma ") + name);
            if (!stmt || !stmt->step().value_or(false)) throw std::runtime_error(name);
            out[name] = stmt->column_bytes_as_text(0);
        }
        // A statement of the commands', not the page's: long loops and values still run.
        auto loop = (*connection)->prepare(
            "with recursive c(x) as (select 1 union all select x + 1 from c where x < 300000) "
            "select count(*) || ' ' || length(zeroblob(1 << 20)) || ' ' || length(?) from c");
        if (!loop || !loop->bind_text(1, std::string(100'000, 'x')) || !loop->step().value_or(false))
            throw std::runtime_error("a long statement failed");
        out["long statement"] = loop->column_bytes_as_text(0);
        for (const int limit : {SQLITE_LIMIT_LENGTH, SQLITE_LIMIT_SQL_LENGTH, SQLITE_LIMIT_VDBE_OP,
                                SQLITE_LIMIT_LIKE_PATTERN_LENGTH, SQLITE_LIMIT_FUNCTION_ARG})
            out["limit " + std::to_string(limit)] = std::to_string(sqlite3_limit((*connection)->handle(), limit, -1));
        std::string databases;
        for (auto stmt = (*connection)->prepare("pragma database_list");
             stmt && stmt->step().value_or(false);)
            databases += std::string(stmt->column_bytes_as_text(1)) + " ";
        out["database_list"] = databases;
        return out;
    }
};

TEST(FetchRowsByQuery, HostileTextsLeaveThePooledConnectionAndTheFileAsTheyWere) {
    Store store;
    const std::string other = (store.dir / "other.db").string();
    SqliteFile(other).exec("create table study_logs (x); insert into study_logs values ('foreign')");
    const std::string copy = (store.dir / "copy.db").string();

    std::uint64_t serial = 0;
    const auto fresh = store.settings(serial);
    EXPECT_EQ(fresh.at("busy_timeout"), "5000");
    EXPECT_EQ(fresh.at("foreign_keys"), "1");
    EXPECT_EQ(fresh.at("locking_mode"), "normal");
    EXPECT_EQ(fresh.at("database_list"), "main temp ");
    // A query that uses an index, so an optimize run would have a table to analyze.
    ASSERT_TRUE(fetch_rows_by_query(*store.pool, "select count(*) from study_logs where created_at > 0", {}));

    const std::vector<std::string> texts{
        "pragma query_only = 1",
        "pragma busy_timeout = 0",
        "pragma foreign_keys = off",
        "PRAGMA Foreign_Keys(0)",
        "pragma synchronous = off",
        "pragma locking_mode = exclusive",
        "pragma wal_autocheckpoint = 1",
        "pragma writable_schema = on",
        "pragma cache_size = 1",
        "pragma temp_store = memory",
        "pragma main.busy_timeout = 0",
        "select 1; pragma query_only = 1",
        "select 1; pragma busy_timeout = 0",
        "select 1; pragma foreign_keys = off",
        "attach database '" + other + "' as x",
        "attach ':memory:' as x",
        "begin",
        "begin immediate",
        "savepoint s",
        "create temp table t (x)",
        "create temp view v as select 1",
        "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) "
        "values(?, ?, ?, ?, ?, ?)",
        "delete from study_logs",
        "vacuum into '" + copy + "'",
        "pragma optimize",
        "select * from pragma_optimize",
        "analyze",
    };
    std::int64_t inserted = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fetch_rows_by_query(*store.pool, text, {}));
        EXPECT_TRUE(insert_study_log(*store.pool, {"a.velmarox.yaml", "s", 0, 0, 0, ++inserted}));
        std::uint64_t now_serial = 0;
        EXPECT_EQ(store.settings(now_serial), fresh);
        EXPECT_EQ(now_serial, serial);
        // Another program can still write beside us.
        SqliteFile outside(store.path);
        outside.exec(
            "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, "
            "created_at) values ('b.velmarox.yaml', 'o', 0, 0, 0, 0)");
        EXPECT_EQ(outside.value("select count(*) from study_logs where sentence_id = 's'"),
                  std::to_string(inserted));
        EXPECT_EQ(
            outside.value("select group_concat(name) from sqlite_master where name like 'sqlite_stat%'"),
            "NULL");
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(FetchRowsByQuery, ReadOnlyQueriesAndReportingPragmasAnswer) {
    Store store;
    ASSERT_TRUE(insert_study_log(*store.pool, {"a.velmarox.yaml", "s", 0, 0, 0, 1}));
    struct Case {
        std::string sql;
        std::string reply;
    };
    const std::vector<Case> cases{
        {"pragma foreign_keys", R"([{"foreign_keys":1}])"},
        {"PRAGMA BUSY_TIMEOUT", R"([{"timeout":5000}])"},
        {"select name from pragma_table_info('study_logs') where pk = 1", R"([{"name":"id"}])"},
        {"with recursive r(n) as (select 1 union all select n + 1 from r where n < 3) "
         "select * from (select n, sum(n) over (order by n) as s from r) where n = 3",
         R"([{"n":3,"s":6}])"},
        {"select sentence_id from study_logs; -- the last one\n", R"([{"sentence_id":"s"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto rows = fetch_rows_by_query(*store.pool, c.sql, {});
        ASSERT_TRUE(rows) << rows.error().debug();
        EXPECT_EQ(*rows, c.reply);
    }
    const auto columns = fetch_rows_by_query(*store.pool, "pragma table_info(study_logs)", {});
    ASSERT_TRUE(columns);
    EXPECT_EQ(nlohmann::json::parse(*columns).size(), 7u);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator ends the process when it cannot map more, instead of failing, and
// keeps freed memory resident for a while. Its allocations cost many times more, so a statement
// that compiles up to its memory bound takes that much longer to be refused.
constexpr bool memory_is_ours_to_measure = false;
constexpr auto answered_within = std::chrono::seconds(90);
#else
constexpr bool memory_is_ours_to_measure = true;
constexpr auto answered_within = std::chrono::seconds(10);
#endif

// Until it ends, the process may map only `headroom` more bytes than it has mapped now.
class AddressSpaceCeiling {
  public:
    explicit AddressSpaceCeiling(std::size_t headroom) {
        ::getrlimit(RLIMIT_AS, &saved_);
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        rlimit lowered = saved_;
        lowered.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        ::setrlimit(RLIMIT_AS, &lowered);
    }
    AddressSpaceCeiling(const AddressSpaceCeiling&) = delete;
    AddressSpaceCeiling& operator=(const AddressSpaceCeiling&) = delete;
    ~AddressSpaceCeiling() { ::setrlimit(RLIMIT_AS, &saved_); }

  private:
    rlimit saved_{};
};

// The most memory the process has held since it was created, beyond what it held then.
class PeakMemory {
  public:
    PeakMemory() {
        // Starts the kernel's record of the largest resident size afresh.
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = kilobytes("VmRSS:");
    }
    std::size_t growth_mib() const { return (kilobytes("VmHWM:") - std::min(start_, kilobytes("VmHWM:"))) >> 10; }

  private:
    static std::size_t kilobytes(const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string name; status >> name;) {
            std::size_t value = 0;
            if (name == field && status >> value) return value;
        }
        return 0;
    }
    std::size_t start_;
};

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Statements that would hold the main thread for minutes or take gigabytes: each answers or fails
// alone, within moments of the time limit and in bounded memory, and leaves the pooled connection
// as it was, with its own limits and no deadline.
TEST(FetchRowsByQuery, HostileQueriesAnswerInTimeAndMemoryAndTheStoreGoesOn) {
    Store store;
    SqliteFile(store.path)
        .exec("insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) "
              "select 'a.velmarox.yaml', 's' || x, 0, 0, 0, x from (with recursive c(x) as "
              "(select 1 union all select x + 1 from c where x < 5000) select x from c)");
    std::uint64_t serial = 0;
    const auto fresh = store.settings(serial);
    struct Case {
        std::string sql;
        std::vector<std::string> params;
        std::string outcome;  // a part of the failure, or "[" for rows
        bool little_memory = false;
        // Where either bound may come first: a slow build (sanitizers) reaches the deadline
        // before the rows add up.
        std::string or_outcome = outcome;
    };
    const std::string not_allowed = "not authorized to use function: ";
    const std::string out_of_memory = "SqliteError { code: 7, message: \"out of memory\" }";
    const std::string too_big = "string or blob too big";
    // Each call in the select list parses a different 64 KB text: one pass over the program
    // makes some 400 of them between two looks at the deadline.
    std::string calls;
    for (int i = 0; i < 350; ++i) calls += "json_valid(a||'" + std::string(i % 30, ' ') + "'),";
    // Each level names the one before twice; SQLite copies every level into each place.
    std::string doubling = "with c0(r) as (select 1)";
    for (int i = 1; i <= 24; ++i)
        doubling += ", c" + std::to_string(i) + "(r) as (select r from c" + std::to_string(i - 1) +
                    " union all select r from c" + std::to_string(i - 1) + ")";
    doubling += " select count(*) from c24";
    const std::vector<Case> cases{
        // One call looping in C for the square of its inputs' lengths, or for its number.
        {"select length(ltrim(hex(zeroblob(8388600)), replace(hex(zeroblob(699050)),'0','1')||'0')) as n", {}, not_allowed},
        {"select count(*) as n from study_logs where sentence_id like ?", {repeated("%a", 25000)}, not_allowed + "like"},
        {"select count(*) as n from study_logs where sentence_id glob ?", {repeated("*[a-", 12500)}, not_allowed + "glob"},
        {"select printf('%.*c', 2147483647, 'x') as t", {}, not_allowed + "printf"},
        {"with recursive c(x, t) as (select 1, hex(zeroblob(30000)) union all select x + 1, t from c where x < 60) "
         "select sum(instr(t || t, t || 'x')) as n from c", {}, not_allowed + "instr"},
        {"select strftime(?, 0) as t", {repeated("%J", 30000)}, not_allowed + "strftime"},
        {"select hex(fts3_tokenizer('simple'))", {}, not_allowed + "fts3_tokenizer"},
        {"select fts3_tokenizer(?, ?)", {"x", "AAAAAAAA"}, not_allowed + "fts3_tokenizer"},
        // Values a step would take seconds to make, and texts that would take long to compile.
        {"select zeroblob(16000000) as z from study_logs", {}, too_big},
        {"select randomblob(999999999)", {}, too_big},
        {"select count(*) as n from study_logs where id in (" + repeated("1234567,", 160000) + "0)", {},
         "statement too long"},
        {"with v(a) as materialized (select json_group_array(x) from (with recursive c(x) as (select 1 union all "
         "select x + 1 from c where x < 10000) select x from c)) select " + calls + "1 as n from v",
         {}, "["},
        {doubling, {}, out_of_memory},
        // Rows, each small enough, adding up past the reply's bound or the deadline.
        {"select zeroblob(60000) as z from study_logs", {}, "the rows take more than 32 MiB", false,
         "stopped after running longer than 3 seconds"},
        {"with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c", {},
         "stopped after running longer than 3 seconds"},
        {"with recursive c(x) as (select 1 union all select x + 1 from c) select x from c where x % 1000000 = 0", {},
         "stopped after running longer than 3 seconds"},
        // Rows adding up to a reply larger than the memory left.
        {"with recursive c(x) as (select 1 union all select x + 1 from c where x < 400000) "
         "select x, zeroblob(1000) as pad from c",
         {}, out_of_memory, true},
    };
    std::int64_t inserted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.substr(0, 200));
        if (c.little_memory && !memory_is_ours_to_measure) continue;
        AppResult<std::string> rows;
        const PeakMemory peak;
        const auto started = std::chrono::steady_clock::now();
        {
            std::optional<AddressSpaceCeiling> ceiling;
            if (c.little_memory) ceiling.emplace(std::size_t{12} << 20);
            rows = fetch_rows_by_query(*store.pool, c.sql, c.params);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, answered_within);
        if (memory_is_ours_to_measure) {
            EXPECT_LT(peak.growth_mib(), 400u);
        }
        const std::string outcome = rows ? *rows : rows.error().debug();
        EXPECT_TRUE(outcome.find(c.outcome) != std::string::npos || outcome.find(c.or_outcome) != std::string::npos)
            << outcome.substr(0, 200);
        EXPECT_TRUE(insert_study_log(*store.pool, {"a.velmarox.yaml", "s", 0, 0, 0, ++inserted}));
        EXPECT_EQ(
            fetch_rows_by_query(*store.pool, "select count(*) as n from study_logs", {}).value_or("failed"),
            "[{\"n\":" + std::to_string(5000 + inserted) + "}]");
        std::uint64_t now_serial = 0;
        EXPECT_EQ(store.settings(now_serial), fresh);
        EXPECT_EQ(now_serial, serial);
    }
}

// Every distinct text the page sends is compiled; the connection keeps only the small ones, so
// texts the page makes up cannot fill its statement cache with large programs for good.
TEST(FetchRowsByQuery, LargeQueriesAreNotKeptCompiled) {
    Store store;
    // About 150 KB once compiled: each place naming the expression holds its own copy.
    const std::string expression = "with a(v) as not materialized (select x'" + repeated("ab", 6000) + "' || random()) select ";
    const std::string names = repeated("length((select v from a)) + ", 100);
    ASSERT_TRUE(fetch_rows_by_query(*store.pool, "select 1 as n", {}));
    const auto held_before = sqlite3_memory_used();
    for (int i = 0; i < 40; ++i) {
        const auto rows =
            fetch_rows_by_query(*store.pool, expression + names + std::to_string(i) + " as n from a", {});
        ASSERT_TRUE(rows) << rows.error().debug();
    }
    EXPECT_LT(sqlite3_memory_used() - held_before, std::int64_t{1} << 20);
}

TEST(FetchRowsByQuery, AFileShortenedDuringAReadFailsTheReadNotTheProgram) {
    Store store;
    // Entries on many pages of the file itself, none in the write-ahead log.
    SqliteFile(store.path)
        .exec(
            "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, "
            "created_at) select 'a.velmarox.yaml', 's' || x, 0, 0, 0, x from (with recursive c(x) as "
            "(select 1 union all select x + 1 from c where x < 3000) select x from c); "
            "pragma wal_checkpoint(truncate)");
    {
        auto connection = store.pool->acquire();
        ASSERT_TRUE(connection);
        auto stmt = (*connection)->prepare("select * from study_logs");
        ASSERT_TRUE(stmt);
        ASSERT_TRUE(stmt->step().value_or(false));
        // What copying a backup over the file does first.
        std::filesystem::resize_file(store.path, 4096);
        EXPECT_FALSE(stmt->run());
    }
    EXPECT_FALSE(fetch_rows_by_query(*store.pool, "select * from study_logs", {}));
}

}  // namespace
}  // namespace velmarox
