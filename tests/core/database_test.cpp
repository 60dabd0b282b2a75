#include "db/database.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "db/migration.hpp"
#include "db/study_log_statements.hpp"
#include "support/sqlite_file.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using testing::read_file;
using testing::SqliteFile;
using testing::TempDir;
using testing::write_file;

// sha384sum of migrations/20240930094122_init.up.sql as committed (CRLF line ends, no final
// line break); a rewrite of its line ends changes it.
constexpr std::string_view up_script_sha384 =
    "514CF6980FBE22B3735FC6D94710DC78F757B2A41C30B3A19706C547506BE32D64A7AD0123E8E25A17D14AE2862BD312";
// The single version that both embedded scripts and every expected record carry.
constexpr std::int64_t version = 20240930094122;

struct Started {
    AppResult<SharedPool> pool;
    std::string stderr_text;
};

Started start(const std::filesystem::path& file, const PoolOptions& options = {}) {
    ::testing::internal::CaptureStderr();
    // The path is prefixed to form the URL that init_database expects.
    auto pool = init_database("sqlite://" + file.string(), options);
    return {std::move(pool), ::testing::internal::GetCapturedStderr()};
}

// Lists every object in the schema sorted by name, including SQLite's own tables and automatic
// indexes.
std::vector<std::vector<std::string>> own_objects(const std::filesystem::path& file) {
    SqliteFile db(file.string());
    return db.rows("select type, name from sqlite_master order by name");
}

TEST(EmbeddedMigrations, AreTheInitScriptsByteForByte) {
    const auto set = embedded_migrations();
    // The down script comes first and the up script second, and both share one version and one
    // description.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].kind, Migration::Kind::ReversibleDown);
    EXPECT_EQ(set[1].kind, Migration::Kind::ReversibleUp);
    for (const auto& m : set) {
        EXPECT_EQ(m.version, version);
        EXPECT_EQ(m.description, "init");
        // 48 bytes is the size of a SHA-384 digest.
        EXPECT_EQ(m.checksum.size(), 48u);
    }
    EXPECT_EQ(set[0].script, "-- Add down migration script here\r\ndrop table study_logs;");
    // 458 counts the CRLF pairs, so changing the line endings changes both this size and the
    // checksum.
    EXPECT_EQ(set[1].script.size(), 458u);
    EXPECT_TRUE(
        set[1].script.starts_with("-- Add up migration script here\r\ncreate table study_logs (\r\n"));
    EXPECT_TRUE(set[1].script.ends_with(
        ");\r\n\r\ncreate index idx_study_logs_created_at on study_logs(created_at);\r\n"
        "create index idx_study_logs_file_path_sentence_id on study_logs(file_path, "
        "sentence_id);"));
}

TEST(InitDatabase, CreatesAMissingFileInWalModeWithTheSchema) {
    TempDir dir;
    const auto file = dir / "database.db";
    auto started = start(file);
    ASSERT_TRUE(started.pool) << started.pool.error().debug();
    // One line is printed before creation and one after, and the text must match exactly.
    EXPECT_EQ(started.stderr_text, "database didn't exists. creating ...\ndatabase was created\n");
    EXPECT_EQ((*started.pool)->status().open, 1u);
    // The connection used for migrating stays open as the pool's one idle connection.
    EXPECT_EQ((*started.pool)->status().idle, 1u);
    // Drops the pool so its connections close before the file is inspected directly.
    started.pool->reset();

    // sqlite_sequence comes from an AUTOINCREMENT column, and the autoindex from a uniqueness
    // constraint on _schema_migrations.
    const std::vector<std::vector<std::string>> expected{
        {"table", "_schema_migrations"},
        {"index", "idx_study_logs_created_at"},
        {"index", "idx_study_logs_file_path_sentence_id"},
        {"index", "sqlite_autoindex__schema_migrations_1"},
        {"table", "sqlite_sequence"},
        {"table", "study_logs"},
    };
    EXPECT_EQ(own_objects(file), expected);
    SqliteFile db(file.string());
    EXPECT_EQ(db.value("pragma journal_mode"), "wal");
    // Each underscore in LIKE matches exactly one character, so installed_on must have the form
    // YYYY-MM-DD HH:MM:SS.
    const auto record = db.rows(
        "select version, description, success, hex(checksum), length(checksum), execution_time >= 0, "
        "installed_on like '____-__-__ __:__:__' from _schema_migrations");
    const std::vector<std::vector<std::string>> expected_record{
        {std::to_string(version), "init", "1", std::string(up_script_sha384), "48", "1", "1"}};
    EXPECT_EQ(record, expected_record);
    db.exec(
        "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) "
        "values ('a', 's', 0, 0, 0, 0)");
    // The id is assigned automatically, starting at 1.
    EXPECT_EQ(db.value("select id from study_logs"), "1");
}

TEST(InitDatabase, SecondStartWritesNothing) {
    TempDir dir;
    const auto file = dir / "database.db";
    ASSERT_TRUE(start(file).pool);
    const std::string before = read_file(file);
    const auto record =
        SqliteFile(file.string()).rows("select installed_on, execution_time from _schema_migrations");

    auto again = start(file);
    ASSERT_TRUE(again.pool) << again.pool.error().debug();
    EXPECT_EQ(again.stderr_text, "");
    again.pool->reset();
    // The file is byte-identical after the second start, so nothing was rewritten.
    EXPECT_TRUE(read_file(file) == before);
    // After the pool is dropped, no -wal file remains.
    EXPECT_FALSE(std::filesystem::exists(dir / "database.db-wal"));
    EXPECT_EQ(SqliteFile(file.string()).rows("select installed_on, execution_time from _schema_migrations"),
              record);
}

TEST(InitDatabase, EmptyFileKeepsItsJournalModeAndGetsTheSchema) {
    TempDir dir;
    const auto file = dir / "database.db";
    write_file(file, "");
    auto started = start(file);
    ASSERT_TRUE(started.pool) << started.pool.error().debug();
    // The file already exists, so no creation lines are printed.
    EXPECT_EQ(started.stderr_text, "");
    started.pool->reset();
    EXPECT_EQ(own_objects(file).size(), 6u);
    // WAL mode is set only on a file that init_database creates, so an empty file keeps the delete
    // journal mode.
    EXPECT_EQ(SqliteFile(file.string()).value("pragma journal_mode"), "delete");
}

// Each start-up that must fail, with what the failure names and what it leaves behind.
struct FailureCase {
    std::string name;
    // Shapes the file or folder at the given path before start runs.
    std::function<void(const std::filesystem::path&)> prepare;
    AppError::Kind kind;
    // A fragment searched for in the error's debug text.
    std::string debug_part;
    bool untouched = true;  // else only the bookkeeping table may have been added
};

// Runs a successful start first, then alters the migrated file with sql. The temporary pool is
// gone by then.
void migrated_then(const std::filesystem::path& file, const std::string& sql) {
    ASSERT_TRUE(start(file).pool);
    SqliteFile(file.string()).exec(sql);
}

TEST(InitDatabase, FailuresEndTheStartUpAndWriteNothingOfTheMigration) {
    const std::string own = std::to_string(version);
    // A folder at the path fails to open and gives a Database error, while 4096 bytes of 'x' give
    // a Migration error. In the study_logs case the bookkeeping table is created before the
    // script's create table fails, which is why untouched is false.
    const std::vector<FailureCase> cases{
        {"folder named database.db", [](const auto& f) { std::filesystem::create_directory(f); },
         AppError::Kind::Database, "unable to open database file"},
        {"not a database", [](const auto& f) { write_file(f, std::string(4096, 'x')); },
         AppError::Kind::Migration, "file is not a database"},
        {"modified checksum",
         [](const auto& f) { migrated_then(f, "update _schema_migrations set checksum = x'00'"); },
         AppError::Kind::Migration, "Modified(" + own + ")"},
        {"foreign version alone",
         [](const auto& f) { migrated_then(f, "update _schema_migrations set version = 20250101000000"); },
         AppError::Kind::Migration, "ForeignVersion(20250101000000)"},
        // The foreign version is reported before the program's own record is compared.
        {"foreign version beside a modified own record",
         [](const auto& f) {
             // Spoils the checksum of the program's own record and adds a row with a later
             // version.
             migrated_then(
                 f,
                 "update _schema_migrations set checksum = x'00';"
                 "insert into _schema_migrations (version, description, success, checksum, execution_time) "
                 "values (30000000000000, 'later', true, x'00', 1)");
         },
         AppError::Kind::Migration, "ForeignVersion(30000000000000)"},
        {"success false",
         [](const auto& f) { migrated_then(f, "update _schema_migrations set success = false"); },
         AppError::Kind::Migration, "PartiallyApplied(" + own + ")"},
        {"study_logs without a record",
         [](const auto& f) {
             SqliteFile(f.string()).exec("create table study_logs (id integer primary key)");
         },
         AppError::Kind::Migration, "ScriptFailed { version: " + own + ", error: SqliteError", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "database.db";
        c.prepare(file);
        const bool is_file = std::filesystem::is_regular_file(file);
        // A folder has no contents to compare, so before stays empty.
        const std::string before = is_file ? read_file(file) : "";

        auto started = start(file);
        ASSERT_FALSE(started.pool);
        EXPECT_EQ(started.pool.error().kind(), c.kind);
        EXPECT_NE(started.pool.error().debug().find(c.debug_part), std::string::npos)
            << started.pool.error().debug();
        // The path already exists in every case, so no creation line is printed.
        EXPECT_EQ(started.stderr_text, "");
        // There are three outcomes. A file may be byte-identical, or may have an empty bookkeeping
        // table. A folder stays an empty folder.
        if (c.untouched && is_file) {
            EXPECT_TRUE(read_file(file) == before);
        } else if (is_file) {
            EXPECT_EQ(SqliteFile(file.string()).value("select count(*) from _schema_migrations"), "0");
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            EXPECT_TRUE(std::filesystem::is_empty(file));
        }
    }
}

TEST(InitDatabase, FailedScriptLeavesNoneOfItsStatements) {
    TempDir dir;
    const auto file = dir / "database.db";
    // The first index name is taken, so the script fails after creating its table.
    SqliteFile(file.string())
        .exec("create table other (x); create index idx_study_logs_created_at on other(x)");
    // The script creates study_logs and then fails on the duplicate index name.
    ASSERT_FALSE(start(file).pool);
    SqliteFile db(file.string());
    // No study_logs table and no record remain, so the script's statements were undone together
    // with its bookkeeping.
    EXPECT_EQ(db.value("select count(*) from sqlite_master where name = 'study_logs'"), "0");
    EXPECT_EQ(db.value("select count(*) from _schema_migrations"), "0");
}

TEST(InitDatabase, PathIsTakenLiterallyNotAsAUri) {
    TempDir dir;
    // In a URI, ? and # would start parameters and a fragment. Here they are only part of a folder
    // name.
    const auto folder = dir / "a?mode=ro#b";
    std::filesystem::create_directory(folder);
    auto started = start(folder / "database.db");
    ASSERT_TRUE(started.pool) << started.pool.error().debug();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "database.db"));
}

TEST(InitDatabase, CreationFailureIsADatabaseErrorAfterTheFirstLine) {
    TempDir dir;
    auto started = start(dir / "missing-folder" / "database.db");
    ASSERT_FALSE(started.pool);
    EXPECT_EQ(started.pool.error().kind(), AppError::Kind::Database);
    // Only the first line is printed, because creation fails before the second.
    EXPECT_EQ(started.stderr_text, "database didn't exists. creating ...\n");
}

// What a backup of database.db alone holds.
std::string sentences_in_a_copy(const std::filesystem::path& file) {
    TempDir elsewhere;
    std::filesystem::copy_file(file, elsewhere / "database.db");
    return SqliteFile((elsewhere / "database.db").string())
        .value("select group_concat(sentence_id) from study_logs");
}

TEST(Checkpoint, LeavesEveryEntryInTheFileItself) {
    // A file made here is in write-ahead-log mode; an empty file found at start-up keeps its
    // rollback journal and has nothing to fold in.
    for (const bool found_empty : {false, true}) {
        SCOPED_TRACE(found_empty);
        TempDir dir;
        const auto file = dir / "database.db";
        if (found_empty) write_file(file, "");
        auto started = start(file);
        ASSERT_TRUE(started.pool) << started.pool.error().debug();
        // The inserted row's second field is the sentence_id that the copy is later checked for.
        ASSERT_TRUE(insert_study_log(**started.pool, {"a.velmarox.yaml", "s", 0, 0, 0, 1}));
        const auto folded = checkpoint(**started.pool);
        EXPECT_TRUE(folded) << folded.error().debug();
        EXPECT_EQ(sentences_in_a_copy(file), "s");
    }
}

TEST(Checkpoint, GivesUpWhenAnotherProgramKeepsReadingAndTheLogStillCounts) {
    TempDir dir;
    const auto file = dir / "database.db";
    PoolOptions options;
    options.busy_timeout = std::chrono::milliseconds(100);
    auto started = start(file, options);
    ASSERT_TRUE(started.pool) << started.pool.error().debug();
    ASSERT_TRUE(insert_study_log(**started.pool, {"a.velmarox.yaml", "s", 0, 0, 0, 1}));
    SqliteFile reader(file.string());
    // The open read transaction keeps a snapshot of the log, so a checkpoint cannot finish.
    reader.exec("begin; select count(*) from study_logs");

    const auto folded = checkpoint(**started.pool);
    ASSERT_FALSE(folded);
    // Code 5 is SQLITE_BUSY, returned once the 100 ms busy timeout runs out.
    EXPECT_NE(folded.error().debug().find("code: 5,"), std::string::npos) << folded.error().debug();
    reader.exec("commit");
    started.pool->reset();
    // Once the reader commits and the pool closes, the entry is still readable, so the failed
    // checkpoint lost nothing.
    EXPECT_EQ(SqliteFile(file.string()).value("select group_concat(sentence_id) from study_logs"), "s");
}

}  // namespace
}  // namespace velmarox
