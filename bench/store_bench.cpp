// The study log store: insert_study_log beside the sqlite3 shell inserting the same row, and each
// of the interface's progress statements (read from ui/src/logic/progressQueries.ts, so the bench
// follows the page) on logs of 10,000, 100,000 and 1,000,000 entries over 200 libraries, with
// windows of 8, 31 and 91 days. Each statement runs through the store beside a plain pass over
// the entries it needs (the same SQLite, a connection of the same pool, the same thread): a select
// reading exactly those rows once. `ratio` near 1 means one read of them; a statement that read
// them once per day, or sorted the window through a temporary B-tree, shows as a multiple. Times
// are the best of interleaved rounds, so load on the machine weighs on both sides alike. The
// query plans are printed for the largest log.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/fetch_rows_by_query.hpp"
#include "db/study_log_statements.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmarox;

constexpr int libraries = 200;
constexpr int sentences_per_library = 500;
constexpr int days_of_log = 400;
constexpr std::int64_t day_ms = 86'400'000;
constexpr std::array<int, 3> log_sizes{10'000, 100'000, 1'000'000};
constexpr std::array<int, 3> window_days{8, 31, 91};
const std::string chosen_library = "library-100.velmarox.yaml";

struct ProgressStatement {
    std::string name;
    std::string sql;
    std::vector<std::string> params;
    bool per_library = false;
    bool dated = false;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Evaluates the template literals of the progress statements' module: string constants, ${NAME}
// substitutions, and each statement's parameter list mapped to the values of this run.
std::vector<ProgressStatement> progress_statements(const std::map<std::string, std::string>& values) {
    const std::string source = read_text(fs::path(VELMAROX_SOURCE_DIR) / "ui/src/logic/progressQueries.ts");
    std::map<std::string, std::string> constants;
    auto substitute = [&](std::string text) {
        static const std::regex placeholder(R"(\$\{(\w+)\})");
        std::smatch m;
        while (std::regex_search(text, m, placeholder))
            text.replace(m.position(0), m.length(0), constants.at(m[1]));
        return text;
    };
    static const std::regex constant(R"re(const (\w+) = (?:"([^"]*)"|`([^`]*)`);)re");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), constant); it != std::sregex_iterator();
         ++it)
        constants[(*it)[1]] = substitute((*it)[2].matched ? (*it)[2].str() : (*it)[3].str());

    static const std::regex statement(
        R"(export const \w+: ProgressQuery<[^>]*> = \{\s*sql: `([^`]*)`,\s*params: \([^)]*\) => \[([^\]]*)\])");
    static const std::regex table_entry(R"((fetch_\w+): (\w+),)");
    std::map<std::string, std::string> names;  // export name -> command-side name
    for (auto it = std::sregex_iterator(source.begin(), source.end(), table_entry);
         it != std::sregex_iterator(); ++it)
        names[(*it)[2]] = (*it)[1];
    static const std::regex export_name(R"(export const (\w+): ProgressQuery)");
    std::vector<ProgressStatement> out;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), statement);
         it != std::sregex_iterator(); ++it) {
        const std::string whole = (*it)[0];
        std::smatch name_match;
        std::regex_search(whole, name_match, export_name);
        ProgressStatement s{names.at(name_match[1]), substitute((*it)[1]), {}};
        static const std::regex identifier(R"(\w+)");
        const std::string list = (*it)[2];
        for (auto p = std::sregex_iterator(list.begin(), list.end(), identifier); p != std::sregex_iterator();
             ++p) {
            s.params.push_back(values.at((*p)[0]));
            s.per_library = s.per_library || (*p)[0] == "filePath";
            s.dated = s.dated || (*p)[0] == "toDate";
        }
        out.push_back(std::move(s));
    }
    if (out.size() != 5)
        throw std::runtime_error("expected five progress statements, found " + std::to_string(out.size()));
    return out;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::tm local_tm(std::int64_t ms) {
    const std::time_t seconds = ms / 1000;
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

// The local calendar date (YYYY-MM-DD) of a time, as the page forms its dates.
std::string local_date(std::int64_t ms) {
    const std::tm tm = local_tm(ms);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// Local midnight `days_after` days after the local date of `ms`, in milliseconds.
std::int64_t local_midnight(std::int64_t ms, int days_after) {
    std::tm tm = local_tm(ms);
    tm.tm_mday += days_after;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

void check(const AppResult<void>& done) {
    if (!done) throw std::runtime_error(done.error().debug());
}

// A migrated database holding `entries` entries written in time order, as a learner writes them:
// the libraries take turns, so each library's entries lie scattered over the whole file, and the
// last entry is now.
SharedPool build_log(const fs::path& file, int entries, std::int64_t now) {
    fs::create_directories(file.parent_path());
    fs::remove(file);
    auto pool = init_database("sqlite://" + file.string());
    if (!pool) throw std::runtime_error(pool.error().debug());
    auto connection = (*pool)->acquire();
    if (!connection) throw std::runtime_error(connection.error().debug());
    auto& c = **connection;
    check(c.execute("begin"));
    const std::int64_t span = days_of_log * day_ms;
    std::uint64_t seed = 42;
    for (int i = 0; i < entries; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto r = static_cast<std::int64_t>(seed >> 33);
        auto insert = c.prepare_cached(
            "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, "
            "created_at) values (?, ?, ?, ?, ?, ?)");
        if (!insert) throw std::runtime_error(insert.error().debug());
        check(insert->bind_text(1, "library-" + std::to_string(i % libraries) + ".velmarox.yaml"));
        check(insert->bind_text(2, "sentence " + std::to_string(i / libraries % sentences_per_library)));
        check(insert->bind_int64(3, (r % 7) < 4 ? 0 : r % 3));
        check(insert->bind_int64(4, (r % 5) < 3 ? 0 : r % 4));
        check(insert->bind_int64(5, 2000 + r % 20000));
        check(insert->bind_int64(6, now - span + span * (i + 1) / entries));
        check(insert->run());
    }
    check(c.execute("commit"));
    return *pool;
}

std::string sql_literal(const std::string& text) {
    std::string out = "'";
    for (const char ch : text) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + "'";
}

// The shell binds named parameters only, so each "?" becomes "?N" (no statement holds a "?"
// inside a literal). Its .parameter command takes an SQL expression; the double quotes keep the
// literal's own quotes through its argument parsing.
std::string numbered_placeholders(const std::string& sql) {
    std::string out;
    int n = 0;
    for (const char ch : sql) {
        out += ch;
        if (ch == '?') out += std::to_string(++n);
    }
    return out;
}

double seconds_of_shell_run(const fs::path& file, const std::string& script) {
    const fs::path script_file = file.parent_path() / "script.sql";
    std::ofstream(script_file) << script;
    const std::string command =
        "sqlite3 -bail " + file.string() + " < " + script_file.string() + " > /dev/null";
    const auto started = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 failed: " + command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Seconds per statement in the shell: a run repeating it `repeats` times, less a run without it.
double shell_seconds(const fs::path& file, const std::string& sql, const std::vector<std::string>& params,
                     int repeats) {
    std::string setup = ".parameter init\n";
    for (std::size_t i = 0; i < params.size(); ++i)
        setup += ".parameter set ?" + std::to_string(i + 1) + " \"" + sql_literal(params[i]) + "\"\n";
    std::string script = setup;
    const std::string statement = numbered_placeholders(sql) + ";\n";
    for (int i = 0; i < repeats; ++i) script += statement;
    double best = 1e9;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, seconds_of_shell_run(file, script) - seconds_of_shell_run(file, setup));
    return best / repeats;
}

std::vector<std::string> query_plan(ConnectionPool& pool, const ProgressStatement& s) {
    std::vector<std::string> plan;
    auto rows = fetch_rows_by_query(pool, "explain query plan " + s.sql, s.params);
    if (!rows) throw std::runtime_error(rows.error().debug());
    for (const auto& row : nlohmann::json::parse(*rows)) plan.push_back(row.at("detail").get<std::string>());
    return plan;
}

// The plain pass under a statement: one read of the entries it needs inside SQLite, on a
// connection of the same pool, touching every column the statement reads, with nothing grouped,
// sorted or converted (stepping the rows out one by one would cost more than the statements).
struct PlainPass {
    std::string sql;
    std::vector<std::int64_t> numbers;  // bound after the library's path, if any
};

PlainPass plain_pass(const std::string& name, std::int64_t now, int days) {
    const std::int64_t from = local_midnight(now, -(days - 1));
    const std::int64_t until = local_midnight(now, 1);
    const std::string read =
        "select count(*), sum(hint_count), sum(audio_count), sum(duration_ms), max(created_at), "
        "max(sentence_id) from study_logs";
    if (name == "fetch_total_study_log_summary") return {read, {}};
    if (name == "fetch_study_log_daily_summaries")
        return {read + " where created_at >= ? and created_at < ?", {from, until}};
    if (name == "fetch_study_log_file_summary_daily_stack")
        return {read + " where file_path = ? and created_at < ?", {until}};
    return {read + " where file_path = ?", {}};
}

std::int64_t run_plain_pass(ConnectionPool& pool, const PlainPass& pass, bool per_library) {
    auto connection = pool.acquire();
    if (!connection) throw std::runtime_error(connection.error().debug());
    auto statement = (*connection)->prepare_cached(pass.sql);
    if (!statement) throw std::runtime_error(statement.error().debug());
    int index = 1;
    if (per_library) check(statement->bind_text(index++, chosen_library));
    for (const auto number : pass.numbers) check(statement->bind_int64(index++, number));
    std::int64_t touched = 0;
    for (;;) {
        auto row = statement->step();
        if (!row) throw std::runtime_error(row.error().debug());
        if (!*row) return touched;
        for (int column = 0; column < statement->column_count(); ++column)
            touched += statement->column_type(column) == SQLITE_TEXT
                           ? static_cast<std::int64_t>(statement->column_bytes_as_text(column).size())
                           : statement->column_int64(column);
    }
}

std::string run_statement(ConnectionPool& pool, const ProgressStatement& s) {
    auto rows = fetch_rows_by_query(pool, s.sql, s.params);
    if (!rows) throw std::runtime_error(rows.error().debug());
    return std::move(*rows);
}

struct Log {
    int entries;
    fs::path file;
    SharedPool pool;
};

struct Fixture {
    fs::path dir;
    std::int64_t now = now_ms();
    std::vector<Log> logs;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        char pattern[] = "/tmp/velmarox-store-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        made.dir = pattern;
        for (const int entries : log_sizes) {
            const fs::path file = made.dir / std::to_string(entries) / "database.db";
            made.logs.push_back({entries, file, build_log(file, entries, made.now)});
        }
        return made;
    }();
    return f;
}

std::vector<ProgressStatement> statements_for(const Fixture& f, int days) {
    return progress_statements({{"filePath", chosen_library},
                                {"fromDate", local_date(local_midnight(f.now, -(days - 1)))},
                                {"toDate", local_date(f.now)}});
}

template <typename Work>
double seconds_per_run(Work&& work, int times) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) benchmark::DoNotOptimize(work());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / times;
}

void bench_statement(benchmark::State& state, const Log& log, const ProgressStatement& s, int days) {
    auto& f = fixture();
    const PlainPass pass = plain_pass(s.name, f.now, days);
    auto ours = [&] { return run_statement(*log.pool, s); };
    auto floor = [&] { return run_plain_pass(*log.pool, pass, s.per_library); };
    for (auto _ : state) benchmark::DoNotOptimize(ours());
    const int times = std::max(1, static_cast<int>(0.05 / std::max(seconds_per_run(ours, 1), 1e-6)));
    double best_ours = 1e9;
    double best_floor = 1e9;
    for (int round = 0; round < 5; ++round) {
        best_ours = std::min(best_ours, seconds_per_run(ours, times));
        best_floor = std::min(best_floor, seconds_per_run(floor, times));
    }
    state.counters["ms"] = best_ours * 1e3;
    state.counters["pass_ms"] = best_floor * 1e3;
    state.counters["ratio"] = best_ours / best_floor;
}

void bench_insert(benchmark::State& state) {
    auto& f = fixture();
    const Log& log = f.logs.back();
    StudyLogEntry entry{chosen_library, "sentence 1", 1, 2, 3000, now_ms()};
    for (auto _ : state) check(insert_study_log(*log.pool, entry));
    const int repeats = 200;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) (void)insert_study_log(*log.pool, entry);
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / repeats;
    const std::string sql =
        "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) "
        "values(?, ?, ?, ?, ?, ?)";
    const double shell = shell_seconds(
        log.file, sql, {chosen_library, "sentence 1", "1", "2", "3000", std::to_string(now_ms())}, repeats);
    state.counters["shell_us"] = shell * 1e6;
    state.counters["ratio"] = ours / shell;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto& f = fixture();
    const Log& largest = f.logs.back();
    std::cout << "logs of " << log_sizes[0] << ", " << log_sizes[1] << " and " << log_sizes[2]
              << " entries over " << libraries << " libraries in " << f.dir << "\n";
    for (const auto& s : statements_for(f, window_days[1])) {
        std::cout << "query plan of " << s.name << " (" << window_days[1] << " days):\n";
        for (const auto& line : query_plan(*largest.pool, s)) std::cout << "  " << line << "\n";
    }
    // The statements stay alive for the whole run: each benchmark holds a reference to one.
    static std::vector<std::vector<ProgressStatement>> by_window;
    for (const int days : window_days) by_window.push_back(statements_for(f, days));
    for (const auto& log : f.logs) {
        for (std::size_t w = 0; w < window_days.size(); ++w) {
            for (const auto& s : by_window[w]) {
                if (!s.dated && w > 0) continue;
                std::string name = s.name;
                name += '/';
                name += std::to_string(log.entries);
                if (s.dated) {
                    name += '/';
                    name += std::to_string(window_days[w]);
                    name += 'd';
                }
                benchmark::RegisterBenchmark(name.c_str(), bench_statement, std::cref(log), std::cref(s),
                                             window_days[w])
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::RegisterBenchmark("insert_study_log", bench_insert)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    f.logs.clear();
    fs::remove_all(f.dir);
}
