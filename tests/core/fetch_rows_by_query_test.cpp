#include "db/fetch_rows_by_query.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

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

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends the process when it cannot map more, instead of failing.
constexpr bool address_space_can_be_limited = false;
#else
constexpr bool address_space_can_be_limited = true;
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

TEST(FetchRowsByQuery, HostileQueriesFailAloneAndTheStoreGoesOn) {
    Store store;
    std::uint64_t serial = 0;
    const auto fresh = store.settings(serial);
    struct Case {
        std::string sql;
        std::vector<std::string> params;
        std::string error;
        bool little_memory = false;
    };
    const std::string refused = "not authorized to use function: fts3_tokenizer";
    const std::string out_of_memory = "SqliteError { code: 7, message: \"out of memory\" }";
    const std::vector<Case> cases{
        {"with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c",
         {},
         "stopped after running longer than 3 seconds"},
        {"select hex(fts3_tokenizer('simple'))", {}, refused},
        {"select fts3_tokenizer('x', x'4141414141414141')", {}, refused},
        {"select fts3_tokenizer(?, ?)", {"x", "AAAAAAAA"}, refused},
        // A cell SQLite itself cannot make room for.
        {"select printf('%.*c', 15000000, 'x')", {}, out_of_memory, true},
        // Cells that would fill one step for seconds, out of the deadline's reach.
        {"select randomblob(999999999)", {}, "string or blob too big"},
        {"select length(replace(printf('%.*c', 1000, 'x'), 'x', zeroblob(1000000)))", {}, "string or blob too big"},
        // Cells SQLite makes one at a time, adding up to a reply larger than the memory left.
        {"with recursive c(x) as (select 1 union all select x + 1 from c where x < 400000) "
         "select x, printf('%.*c', 1000, 'y') as pad from c",
         {},
         out_of_memory,
         true},
    };
    std::int64_t inserted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.little_memory && !address_space_can_be_limited) continue;
        AppResult<std::string> rows;
        {
            std::optional<AddressSpaceCeiling> ceiling;
            if (c.little_memory) ceiling.emplace(std::size_t{12} << 20);
            rows = fetch_rows_by_query(*store.pool, c.sql, c.params);
        }
        const std::string failure = rows ? "answered " + rows->substr(0, 100) : rows.error().debug();
        EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
        EXPECT_TRUE(insert_study_log(*store.pool, {"a.velmarox.yaml", "s", 0, 0, 0, ++inserted}));
        EXPECT_EQ(
            fetch_rows_by_query(*store.pool, "select count(*) as n from study_logs", {}).value_or("failed"),
            "[{\"n\":" + std::to_string(inserted) + "}]");
        std::uint64_t now_serial = 0;
        EXPECT_EQ(store.settings(now_serial), fresh);
        EXPECT_EQ(now_serial, serial);
    }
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
