/*
 * Runs the study-log commands end to end. Each test writes a settings file naming the library
 * folder, sends a batch of commands to one run_invoke process, and compares the answers, often as
 * exact JSON text. The helpers wrap their argument in args.req. Home owns the temp folder and the
 * settings, and database() is the SQLite file the program keeps there, which some tests open
 * directly through SqliteFile to check it or lock it. Later commands in a batch see rows written
 * by earlier ones, which is how the queries verify the inserts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "support/invoke_runner.hpp"
#include "support/sqlite_file.hpp"
#include "support/temp_dir.hpp"
#include "support/utc_date.hpp"

namespace velmarox::testing {
namespace {

using nlohmann::json;

// Every study-log command takes its input under the single args key req.
json command(const std::string& name, const json& req) {
    return {{"cmd", name}, {"args", {{"req", req}}}};
}

// The counts default to zero. created_at is in milliseconds since the epoch, which is how the
// summaries test computes it.
json insert(const std::string& file_path, const std::string& sentence_id, std::int64_t created_at,
            std::int64_t hints = 0, std::int64_t audio = 0, std::int64_t duration = 0) {
    return command("insert_study_log", {{"file_path", file_path},
                                        {"sentence_id", sentence_id},
                                        {"hint_count", hints},
                                        {"audio_count", audio},
                                        {"duration_ms", duration},
                                        {"created_at", created_at}});
}

// Parameters default to an empty array, so any ? placeholders stay unbound.
json query(const std::string& sql, const json& params = json::array()) {
    return command("fetch_rows_by_query", {{"sql", sql}, {"params", params}});
}

// A home folder whose settings name `library_root` as the library folder.
struct Home {
    TempDir dir;
    // This initializer relies on dir being declared before config_dir, so that the temp folder
    // already exists when the path is built from it.
    std::filesystem::path config_dir = dir / ".config/net.velmarox.app";
    std::string database() const { return (config_dir / "database.db").string(); }

    // The settings are written before any run, so the library root is known when the program
    // starts.
    explicit Home(const std::string& library_root = "/lib/books") {
        std::filesystem::create_directories(config_dir);
        write_file(config_dir / "config.json",
                   json({{"library_root_path", library_root}, {"voice_id", nullptr}}).dump());
    }
    // Each call starts a new process on the same home, so the database file persists from one run
    // to the next.
    InvokeRun run(const std::vector<json>& commands) const {
        return run_invoke(commands, home_only(dir.str()));
    }
};

// This is the exact answer line for a file_path that lies outside the library folder.
const std::string outside =
    R"({"reject":{"message":"file_path must be the absolute path in library path","name":"Generic"}})";

TEST(InsertStudyLog, StoresThePathRelativeToTheLibraryFolder) {
    struct Case {
        std::string root;
        std::string file_path;
        std::optional<std::string> stored;  // nothing: refused
    };
    // The cases show how matching works. A trailing slash on the root is allowed. The root with a
    // trailing slash is stored as an empty path, but the root without one is refused. Matching is
    // case-sensitive and by whole component, so /lib/Books and /lib/books2 are refused. A
    // backslash is not a separator, and a relative path is refused.
    const std::vector<Case> cases{
        {"/lib/books", "/lib/books/a.velmarox.yaml", "a.velmarox.yaml"},
        {"/lib/books/", "/lib/books/a.velmarox.yaml", "a.velmarox.yaml"},
        {"/lib/books", "/lib/books/sub/a.velmarox.zip", "sub/a.velmarox.zip"},
        {"/lib/books", "/lib/books/", ""},
        {"/", "/a.velmarox.yaml", "a.velmarox.yaml"},
        {"/lib/books", "/lib/Books/a.velmarox.yaml", std::nullopt},
        {"/lib/books", "/lib/books2/a.velmarox.yaml", std::nullopt},
        {"/lib/books", "/lib/books", std::nullopt},
        {"/lib/books", "/lib/books\\a.velmarox.yaml", std::nullopt},
        {"/lib/books", "lib/books/a.velmarox.yaml", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root + " | " + c.file_path);
        Home home(c.root);
        // The query after the insert shows whether a row was actually stored, and in what form.
        const auto run = home.run({insert(c.file_path, "s1", 1), query("select file_path from study_logs")});
        ASSERT_EQ(run.answer_lines.size(), 2u) << run.stderr_text;
        if (c.stored) {
            EXPECT_EQ(run.answer_lines[0], R"({"reply":null})");
            EXPECT_EQ(run.answers[1]["reply"], json::array({{{"file_path", *c.stored}}}));
        } else {
            // A refused insert leaves the table empty.
            EXPECT_EQ(run.answer_lines[0], outside);
            EXPECT_EQ(run.answer_lines[1], R"({"reply":[]})");
        }
    }
}

TEST(FetchStudyLogs, ListsTheLatestEntriesNewestFirst) {
    Home home;
    std::vector<json> commands;
    // Inserted out of time order; the same sentence twice gives two entries.
    for (const std::int64_t t : {5, 1, 9, 3, 7, 2, 10, 4, 8, 6})
        commands.push_back(
            insert("/lib/books/a.velmarox.yaml", "s" + std::to_string(t % 3), t * 1000, t, -t, t * 10));
    // days acts as a row limit: 3 gives the three newest entries, 0 gives none, and -1 gives all
    // ten.
    for (const int limit : {3, 0, -1}) commands.push_back(command("fetch_study_logs", {{"days", limit}}));
    // A req given as a positional array [1] is accepted and returns one entry.
    commands.push_back(command("fetch_study_logs", json::array({1})));
    const auto run = home.run(commands);
    // There are 10 inserts plus 4 fetches, so 14 answer lines.
    ASSERT_EQ(run.answer_lines.size(), 14u) << run.stderr_text;

    // Ids follow insertion order. t=10 was the 7th insert, so it gets id 7 and sentence s1
    // (10%3=1), hint 10, audio -10 and duration 100. t=9 gets id 3 and s0. t=8 gets id 9 and s2.
    EXPECT_EQ(
        run.answer_lines[10],
        R"({"reply":{"study_logs":[)"
        R"({"id":7,"file_path":"a.velmarox.yaml","sentence_id":"s1","hint_count":10,"audio_count":-10,"duration_ms":100,"created_at":10000},)"
        R"({"id":3,"file_path":"a.velmarox.yaml","sentence_id":"s0","hint_count":9,"audio_count":-9,"duration_ms":90,"created_at":9000},)"
        R"({"id":9,"file_path":"a.velmarox.yaml","sentence_id":"s2","hint_count":8,"audio_count":-8,"duration_ms":80,"created_at":8000}]}})");
    EXPECT_EQ(run.answer_lines[11], R"({"reply":{"study_logs":[]}})");
    const auto& all = run.answers[12]["reply"]["study_logs"];
    ASSERT_EQ(all.size(), 10u);
    // With no limit, created_at runs strictly downward from 10000 to 1000.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]["created_at"], (10 - static_cast<int>(i)) * 1000);
    EXPECT_EQ(run.answers[13]["reply"]["study_logs"].size(), 1u);
}

TEST(FetchRecentStudyLogSummaries, TotalsPerUtcDayOldestFirst) {
    Home home;
    // With no rows at all, the summaries list is empty rather than a list of zeroed days.
    const auto empty = home.run({command("fetch_recent_study_log_summaries", {{"days", 3}})});
    ASSERT_EQ(empty.answer_lines.size(), 1u);
    EXPECT_EQ(empty.answer_lines[0], R"({"reply":{"summaries":[]}})");

    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // One day in milliseconds.
    const std::int64_t day = 86'400'000;
    const std::string file = "/lib/books/a.velmarox.yaml";
    // Two entries fall today and one a day earlier. The entry from ten days ago lies outside a
    // three-day window.
    const auto run = home.run({
        insert(file, "a", now - 1000, 1, 2, 300),
        insert(file, "b", now - 2000, 4, 5, 600),
        insert(file, "c", now - day, 7, 8, 900),
        insert(file, "old", now - 10 * day, 100, 100, 100),
        command("fetch_recent_study_log_summaries", {{"days", 3}}),
        command("fetch_recent_study_log_summaries", {{"days", 0}}),
        command("fetch_recent_study_log_summaries", {{"days", 2147483648LL}}),
        command("fetch_recent_study_log_summaries", {{"days", 1.5}}),
    });
    ASSERT_EQ(run.answer_lines.size(), 8u) << run.stderr_text;
    // The entries just inserted can straddle midnight; group them by their own UTC dates.
    const std::string today = utc_date(now - 1000);
    ASSERT_EQ(today, utc_date(now - 2000)) << "ran across midnight UTC";
    // Oldest day first. Yesterday holds c alone: 1 sentence, 7 hints, 8 audio, 900 ms. Today sums
    // a and b: 2 sentences, 1+4=5 hints, 2+5=7 audio, 300+600=900 ms. The old entry is left out.
    EXPECT_EQ(run.answer_lines[4],
              R"({"reply":{"summaries":[{"date":")" + utc_date(now - day) +
                  R"(","sentence_count":1,"hint_count":7,"audio_count":8,"duration_ms":900},{"date":")" +
                  today + R"(","sentence_count":2,"hint_count":5,"audio_count":7,"duration_ms":900}]}})");
    EXPECT_EQ(run.answer_lines[5], R"({"reply":{"summaries":[]}})");
    // 2147483648 is one past the largest i32, so it is refused during argument parsing; the
    // fractional 1.5 is refused too.
    EXPECT_EQ(run.answers[6]["reject"],
              "invalid args `req` for command `fetch_recent_study_log_summaries`: invalid value: integer "
              "`2147483648`, expected i32");
    EXPECT_TRUE(run.answers[7].contains("reject"));
}

TEST(FetchRowsByQuery, CellsAreTypedByTheirStorageClass) {
    Home home;
    struct Case {
        json req;
        std::string answer;
    };
    // The cases pin down how cells are rendered. A null cell and an unbound or missing parameter
    // both come out as 0. A blob becomes a byte array. A real keeps its .0. Infinity becomes null.
    // Text that is not valid UTF-8 comes back as bytes. For a repeated column name, the last value
    // wins but the first position is kept. Only the quote, backslash, newline and control
    // characters are escaped. A req given as an array is read as [sql, params]. An empty result
    // gives [].
    const std::vector<Case> cases{
        {{{"sql",
           "select 1 as i, 2.5 as r, 'text' as t, x'0102' as b, null as n, 0 as z, 3.0 as r3, 3 as i3, "
           "1e999 as inf, cast(x'ff' as text) as bad, x'' as empty, '日本' as ja"},
          {"params", json::array()}},
         R"({"reply":[{"i":1,"r":2.5,"t":"text","b":[1,2],"n":0,"z":0,"r3":3.0,"i3":3,"inf":null,"bad":[255],"empty":[],"ja":"日本"}]})"},
        {{{"sql",
           "select 1500.0 as a, 0.001234 as b, 1e16 as c, 1.5e-7 as d, -2.0 as e, -9223372036854775808 as "
           "f"}},
         R"({"reply":[{"a":1500.0,"b":0.001234,"c":1e16,"d":1.5e-7,"e":-2.0,"f":-9223372036854775808}]})"},
        {{{"sql", "select 1 as x, 2 as y, 3 as x"}}, R"({"reply":[{"x":3,"y":2}]})"},
        {{{"sql", "select char(34) || char(92) || char(10) || char(31) || '/' as s"}},
         R"({"reply":[{"s":"\"\\\n\u001f/"}]})"},
        {{{"sql", "select ? as p, ? as q"}, {"params", {"a", "b"}}}, R"({"reply":[{"p":"a","q":"b"}]})"},
        {{{"sql", "select ? as p, ? as q"}, {"params", json::array()}}, R"({"reply":[{"p":0,"q":0}]})"},
        {{{"sql", "select ? as p, ? as q"}, {"params", nullptr}}, R"({"reply":[{"p":0,"q":0}]})"},
        {{{"sql", "select ? as p, ? as q"}}, R"({"reply":[{"p":0,"q":0}]})"},
        {json::array({"select ? as p", {"x"}}), R"({"reply":[{"p":"x"}]})"},
        {{{"sql", "select value as v from json_each('[1,2]') where value > 5"}}, R"({"reply":[]})"},
    };
    std::vector<json> commands;
    for (const auto& c : cases) commands.push_back(command("fetch_rows_by_query", c.req));
    const auto run = home.run(commands);
    ASSERT_EQ(run.answer_lines.size(), cases.size()) << run.stderr_text;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(run.answer_lines[i], cases[i].answer) << cases[i].req;
}

TEST(FetchRowsByQuery, RunsOnlyOneReadOnlyStatement) {
    Home home;
    const std::string file = "/lib/books/a.velmarox.yaml";
    const auto run = home.run({
        insert(file, "a", 1),
        insert(file, "b", 2),
        query("delete from study_logs"),
        query("select 1; delete from study_logs"),
        query("drop table study_logs"),
        query("selec 1"),
        query("select * from no_such_table"),
        query("select ? as p", {"a", "b"}),
        query("select ? as p", {1}),
        // A transaction the page opened would keep later inserts from the file.
        query("begin"),
        insert(file, "c", 3),
        query("select count(*) as n from study_logs"),
    });
    // Writes, multiple statements, syntax errors, missing tables, too many parameters and begin
    // are all refused by the database layer.
    ASSERT_EQ(run.answers.size(), 12u) << run.stderr_text;
    for (const std::size_t i : {2, 3, 4, 5, 6, 7, 9}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(run.answers[i].contains("reject"));
        EXPECT_EQ(run.answers[i]["reject"]["name"], "Generic");
        EXPECT_TRUE(run.answers[i]["reject"]["message"].get<std::string>().starts_with(
            "failed to fetch record: Database("));
    }
    EXPECT_NE(run.answer_lines[5].find("syntax error"), std::string::npos);
    EXPECT_EQ(
        run.answers[8]["reject"],
        "invalid args `req` for command `fetch_rows_by_query`: invalid type: integer `1`, expected a string");
    // The insert after the refused begin still succeeds, and the count of 3 shows that no
    // transaction was left open.
    EXPECT_EQ(run.answer_lines[10], R"({"reply":null})");
    EXPECT_EQ(run.answer_lines[11], R"({"reply":[{"n":3}]})");
    // A separate connection confirms that all three rows reached the file on disk.
    EXPECT_EQ(SqliteFile(home.database()).value("select group_concat(sentence_id) from study_logs"), "a,b,c");
}

// Without a configuration folder there is no database pool, so every study-log command is refused
// by name before it runs.
TEST(StudyLogCommands, WithoutAStoreTheShellRejectsThemBeforeTheyRun) {
    InvokeOptions options;
    options.env["HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    const std::vector<std::string> names{"insert_study_log", "fetch_study_logs", "fetch_rows_by_query",
                                         "fetch_recent_study_log_summaries"};
    std::vector<json> commands;
    for (const auto& name : names) commands.push_back({{"cmd", name}, {"args", json::object()}});
    const auto run = run_invoke(commands, options);
    ASSERT_EQ(run.answers.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string text = run.answers[i]["reject"];
        EXPECT_TRUE(text.starts_with("state not managed for field `pool` on command `" + names[i] + "`. "))
            << text;
    }
}

TEST(StudyLogStore, StartUpFailuresEndTheProgram) {
    {
        Home home;
        // 4096 bytes of 'x' where the database should be.
        write_file(home.database(), std::string(4096, 'x'));
        const auto run = home.run({query("select 1")});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(run.answers.empty());
        EXPECT_NE(
            run.stderr_text.find("failed to start database: Migration(Database(SqliteError { code: 26, "),
            std::string::npos)
            << run.stderr_text;
        // The failed start leaves the existing file untouched.
        EXPECT_EQ(read_file(home.database()), std::string(4096, 'x'));
    }
    {
        // A configuration path that is a file is used as it is; the database under it cannot be made.
        TempDir home;
        std::filesystem::create_directories(home / ".config");
        // A regular file takes the place of the configuration folder.
        write_file(home / ".config/net.velmarox.app", "");
        const auto run = run_invoke({query("select 1")}, home_only(home.str()));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(
            run.stderr_text.find("database didn't exists. creating ...\nfailed to start database: Database("),
            std::string::npos)
            << run.stderr_text;
    }
}

// Another program holds the write lock for `hold`; the insert waits up to the busy timeout.
InvokeRun insert_while_locked(const Home& home, std::chrono::seconds hold) {
    // A run with no commands makes the program create the database, so there is a file for the
    // other connection to lock.
    home.run({});
    SqliteFile other(home.database());
    // begin immediate takes the write lock at once, before any write is made.
    other.exec("begin immediate");
    // The thread is declared after other, so it is joined before other is destroyed; it commits
    // only after hold has passed.
    std::jthread release([&] {
        std::this_thread::sleep_for(hold);
        other.exec("commit");
    });
    return home.run(
        {insert("/lib/books/a.velmarox.yaml", "s", 1), query("select count(*) as n from study_logs")});
}

TEST(InsertStudyLog, WaitsForAnotherProgramsWriteLock) {
    Home home;
    // A two-second hold is expected to end within the insert's busy timeout.
    const auto run = insert_while_locked(home, std::chrono::seconds(2));
    ASSERT_EQ(run.answer_lines.size(), 2u) << run.stderr_text;
    EXPECT_EQ(run.answer_lines[0], R"({"reply":null})");
    EXPECT_EQ(run.answer_lines[1], R"({"reply":[{"n":1}]})");
}

TEST(InsertStudyLog, GivesUpAfterTheBusyTimeout) {
    Home home;
    // A seven-second hold outlasts the busy timeout.
    const auto run = insert_while_locked(home, std::chrono::seconds(7));
    ASSERT_EQ(run.answer_lines.size(), 2u) << run.stderr_text;
    EXPECT_EQ(run.answers[0]["reject"]["message"],
              R"(failed to insert record: Database(SqliteError { code: 5, message: "database is locked" }))");
    // The refused insert stored nothing, so the count that follows is 0.
    EXPECT_EQ(run.answer_lines[1], R"({"reply":[{"n":0}]})");
}

}  // namespace
}  // namespace velmarox::testing
