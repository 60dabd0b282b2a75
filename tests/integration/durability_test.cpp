#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "support/invoke_runner.hpp"
#include "support/sqlite_file.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

nlohmann::json insert_command(const std::string& sentence_id, int created_at) {
    return {{"cmd", "insert_study_log"},
            {"args",
             {{"req",
               {{"file_path", "/lib/a.velmarox.yaml"},
                {"sentence_id", sentence_id},
                {"hint_count", created_at},
                {"audio_count", 0},
                {"duration_ms", 0},
                {"created_at", created_at}}}}}};
}

nlohmann::json count_query() {
    return {
        {"cmd", "fetch_rows_by_query"},
        {"args",
         {{"req", {{"sql", "select count(*) as n from study_logs"}, {"params", nlohmann::json::array()}}}}}};
}

std::filesystem::path config_folder(const TempDir& home) {
    const auto config_dir = home / ".config/net.velmarox.app";
    std::filesystem::create_directories(config_dir);
    write_file(config_dir / "config.json", R"({"library_root_path": "/lib", "voice_id": null})");
    return config_dir;
}

// A learner who copies database.db alone, after the program ended normally, has every entry.
TEST(Durability, ANormalExitLeavesTheDatabaseFileWhole) {
    TempDir home;
    const auto config_dir = config_folder(home);
    const auto run = run_invoke({insert_command("s0", 0), insert_command("s1", 1)}, home_only(home.str()));
    ASSERT_EQ(run.answer_lines, (std::vector<std::string>{R"({"reply":null})", R"({"reply":null})"}))
        << run.stderr_text;
    EXPECT_EQ(run.exit_status, 0);

    TempDir elsewhere;
    std::filesystem::copy_file(config_dir / "database.db", elsewhere / "database.db");
    SqliteFile copy((elsewhere / "database.db").string());
    EXPECT_EQ(
        copy.value("select group_concat(sentence_id) from (select sentence_id from study_logs order by id)"),
        "s0,s1");

    // The next start goes on from the folded file.
    const auto again = run_invoke({count_query()}, home_only(home.str()));
    ASSERT_EQ(again.answer_lines, std::vector<std::string>{R"({"reply":[{"n":2}]})"}) << again.stderr_text;
}

// velmarox-invoke fed a long stream of inserts and killed outright once some were answered.
TEST(Durability, EveryAnsweredInsertSurvivesAKill) {
    TempDir home;
    const auto config_dir = config_folder(home);

    std::string input;
    constexpr int sent = 5000;
    for (int i = 0; i < sent; ++i) input += insert_command("s" + std::to_string(i), i).dump() + "\n";

    std::vector<std::string> env_strings = invoke_environment(home_only(home.str()));
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    int in_pipe[2];
    int out_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    // The child dies while we may still be writing to it.
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
        char* argv[] = {const_cast<char*>(VELMAROX_INVOKE_PATH), nullptr};
        execve(VELMAROX_INVOKE_PATH, argv, envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    std::jthread writer([&] {
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        close(in_pipe[1]);
    });

    // Answers come in input order, so the first `answered` inserts are the answered ones.
    int answered = 0;
    std::string pending;
    char buffer[4096];
    while (answered < 300) {
        const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "velmarox-invoke ended early";
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            ASSERT_EQ(pending.substr(0, end), R"({"reply":null})");
            ++answered;
            pending.erase(0, end + 1);
        }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    close(out_pipe[0]);
    writer.join();
    ASSERT_LT(answered, sent) << "the stream ended before the kill";

    SqliteFile db((config_dir / "database.db").string());
    EXPECT_EQ(db.value("pragma integrity_check"), "ok");
    std::set<std::string> stored;
    for (const auto& row : db.rows("select sentence_id from study_logs")) stored.insert(row[0]);
    for (int i = 0; i < answered; ++i) EXPECT_TRUE(stored.contains("s" + std::to_string(i))) << i;
    EXPECT_GE(stored.size(), static_cast<std::size_t>(answered));

    // No checkpoint ran: the next start reads the entries from the log.
    const auto again = run_invoke({count_query()}, home_only(home.str()));
    ASSERT_EQ(again.answers.size(), 1u) << again.stderr_text;
    EXPECT_EQ(again.answers[0]["reply"][0]["n"], stored.size());
}

// Another file put at the log's path while the app runs, as a learner restoring a backup or a
// tool rewriting the file does. An insert answered after it must be in the file at the path (read
// here once the app has ended), or fail as a failed insert does; once the file at the path is
// whole the commands work again, and what the app had written for the replaced file stays out of
// the new one.
TEST(Durability, AnsweredInsertsReachTheFileAtThePathWhenItIsReplaced) {
    namespace fs = std::filesystem;
    struct Way {
        std::string name;
        std::function<void(const fs::path& db, const fs::path& backup)> replace;
        bool original_put_back;  // its bytes written back in place before the last inserts
    };
    const std::vector<Way> ways{
        {"deleted and the backup copied back",
         [](const fs::path& db, const fs::path& backup) {
             fs::remove(db);
             fs::copy_file(backup, db);
         },
         false},
        {"the backup moved over it",
         [](const fs::path& db, const fs::path& backup) {
             const fs::path moved = db.string() + ".new";
             fs::copy_file(backup, moved);
             fs::rename(moved, db);
         },
         false},
        {"truncated", [](const fs::path& db, const fs::path&) { fs::resize_file(db, 0); }, true},
        {"overwritten",
         [](const fs::path& db, const fs::path&) { write_file(db, std::string(fs::file_size(db), 'x')); },
         true},
    };
    constexpr std::size_t filler = 3000;
    const auto stored_reply = nlohmann::json::parse(R"({"reply":null})");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        TempDir home;
        const auto db = config_folder(home) / "database.db";
        const auto backup = home / "backup.db";
        // The backup is a whole file from an earlier run; the log has moved on since. The log spans
        // many pages, so the app reads pages it has not read before once the file is replaced.
        ASSERT_EQ(run_invoke({insert_command("b0", 0)}, home_only(home.str())).exit_status, 0);
        SqliteFile(db.string())
            .exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                  std::to_string(filler) +
                  ") insert into study_logs (file_path, sentence_id, hint_count, audio_count, "
                  "duration_ms, created_at) select 'a.velmarox.yaml', 'f', 0, 0, 0, i from n");
        fs::copy_file(db, backup);
        ASSERT_EQ(run_invoke({insert_command("b1", 1)}, home_only(home.str())).exit_status, 0);

        InvokeSession app(home_only(home.str()));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(app.call(insert_command("a" + std::to_string(i), 2 + i)), stored_reply);
        const std::string original = read_file(db);
        std::set<std::string> expected{"b0"};
        if (way.original_put_back) expected.insert({"b1", "a0", "a1", "a2"});

        way.replace(db, backup);
        for (int i = 0; i < 4; ++i) {
            const std::string id = "d" + std::to_string(i);
            const auto answer = app.call(insert_command(id, 10 + i));
            if (answer == stored_reply) {
                expected.insert(id);
            } else {
                const auto message = answer["reject"]["message"].get<std::string>();
                ASSERT_TRUE(message.starts_with("failed to insert record: ")) << answer;
            }
            ASSERT_FALSE(app.call(count_query()).is_null());
        }
        if (way.original_put_back) write_file(db, original);

        for (int i = 0; i < 3; ++i) {
            const std::string id = "r" + std::to_string(i);
            ASSERT_EQ(app.call(insert_command(id, 20 + i)), stored_reply);
            expected.insert(id);
        }
        const auto counted = app.call(count_query());
        ASSERT_TRUE(counted.contains("reply")) << counted;
        EXPECT_EQ(counted["reply"][0]["n"], expected.size() + filler);
        const auto run = app.finish();
        EXPECT_EQ(run.exit_status, 0) << run.stderr_text;

        SqliteFile file(db.string());
        EXPECT_EQ(file.value("pragma integrity_check"), "ok");
        std::multiset<std::string> stored;
        for (const auto& row : file.rows("select sentence_id from study_logs where sentence_id <> 'f'"))
            stored.insert(row[0]);
        EXPECT_EQ(stored, std::multiset<std::string>(expected.begin(), expected.end()));
        EXPECT_EQ(file.value("select count(*) from study_logs where sentence_id = 'f'"),
                  std::to_string(filler));
    }
}

}  // namespace
}  // namespace velmarox::testing
