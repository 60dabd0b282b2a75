#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace velmarox::testing
