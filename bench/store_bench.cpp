// The study log store on a log of 1,000,000 entries over 200 libraries: insert_study_log and
// each of the interface's progress statements (read from ui/src/logic/progressQueries.ts, so
// the bench follows the page) run through the store, beside the sqlite3 shell running the same
// statement on the same file. Each row reports our time, the shell's, and their ratio (goal:
// within 1.2x). Statements of one library are also timed on a file holding only that library
// (`alone_ratio` near 1 means the other libraries' rows cost nothing) and their EXPLAIN QUERY
// PLAN is printed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/fetch_rows_by_query.hpp"
#include "db/study_log_statements.hpp"
#include "support/utc_date.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmarox;
using velmarox::testing::utc_date;

constexpr int libraries = 200;
constexpr int sentences_per_library = 500;
constexpr int attempts_per_sentence = 10;
constexpr std::int64_t day_ms = 86'400'000;
const std::string chosen_library = "library-100.velmarox.yaml";

struct ProgressStatement {
    std::string name;
    std::string sql;
    std::vector<std::string> params;
    bool per_library = false;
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
        ProgressStatement s{names.at(name_match[1]), substitute((*it)[1]), {}, false};
        static const std::regex identifier(R"(\w+)");
        const std::string list = (*it)[2];
        for (auto p = std::sregex_iterator(list.begin(), list.end(), identifier); p != std::sregex_iterator();
             ++p) {
            s.params.push_back(values.at((*p)[0]));
            s.per_library = s.per_library || (*p)[0] == "filePath";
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

// A migrated database holding the log of every library, or of the chosen library only.
SharedPool build_log(const fs::path& file, bool only_chosen) {
    fs::remove(file);
    auto pool = init_database("sqlite://" + file.string());
    if (!pool) throw std::runtime_error(pool.error().debug());
    auto connection = (*pool)->acquire();
    if (!connection) throw std::runtime_error(connection.error().debug());
    auto& c = **connection;
    auto check = [](const AppResult<void>& done) {
        if (!done) throw std::runtime_error(done.error().debug());
    };
    check(c.execute("begin"));
    const std::int64_t start = now_ms() - 400 * day_ms;
    std::uint64_t seed = 42;
    for (int lib = 0; lib < libraries; ++lib) {
        const std::string path = "library-" + std::to_string(lib) + ".velmarox.yaml";
        for (int attempt = 0; attempt < attempts_per_sentence; ++attempt) {
            for (int s = 0; s < sentences_per_library; ++s) {
                // The same random stream either way, so the chosen library's rows are identical.
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                if (only_chosen && path != chosen_library) continue;
                const auto r = static_cast<std::int64_t>(seed >> 33);
                auto insert = c.prepare_cached(
                    "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, "
                    "created_at) values (?, ?, ?, ?, ?, ?)");
                if (!insert) throw std::runtime_error(insert.error().debug());
                check(insert->bind_text(1, path));
                check(insert->bind_text(2, "sentence " + std::to_string(s)));
                check(insert->bind_int64(3, (r % 7) < 4 ? 0 : r % 3));
                check(insert->bind_int64(4, (r % 5) < 3 ? 0 : r % 4));
                check(insert->bind_int64(5, 2000 + r % 20000));
                check(insert->bind_int64(6, start + (attempt * 40 + r % 40) * day_ms + r % day_ms));
                check(insert->run());
            }
        }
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
    for (const auto& row : *rows)
        for (const auto& [name, value] : row.entries())
            if (name == "detail") plan.push_back(std::get<std::string>(value));
    return plan;
}

struct Fixture {
    fs::path dir;
    fs::path big_file;
    fs::path alone_file;
    SharedPool big;
    SharedPool alone;
    std::vector<ProgressStatement> statements;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        char pattern[] = "/tmp/velmarox-store-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        made.dir = pattern;
        made.big_file = made.dir / "big" / "database.db";
        made.alone_file = made.dir / "alone" / "database.db";
        fs::create_directories(made.big_file.parent_path());
        fs::create_directories(made.alone_file.parent_path());
        made.big = build_log(made.big_file, false);
        made.alone = build_log(made.alone_file, true);
        const std::int64_t now = now_ms();
        made.statements = progress_statements({{"filePath", chosen_library},
                                               {"fromDate", utc_date(now - 30 * day_ms)},
                                               {"toDate", utc_date(now)}});
        return made;
    }();
    return f;
}

void report(benchmark::State& state, double ours, double shell) {
    state.counters["shell_us"] = shell * 1e6;
    state.counters["ratio"] = ours / shell;
}

void bench_statement(benchmark::State& state, std::size_t index) {
    auto& f = fixture();
    const auto& s = f.statements[index];
    auto run = [&](ConnectionPool& pool) {
        auto rows = fetch_rows_by_query(pool, s.sql, s.params);
        if (!rows) throw std::runtime_error(rows.error().debug());
        return query_rows_json(*rows);
    };
    for (auto _ : state) benchmark::DoNotOptimize(run(*f.big));
    const auto time_of = [&](ConnectionPool& pool, int times) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < times; ++i) benchmark::DoNotOptimize(run(pool));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / times;
    };
    const double one = time_of(*f.big, 1);
    const int repeats = std::max(3, static_cast<int>(0.5 / std::max(one, 1e-6)));
    const double big = time_of(*f.big, repeats);
    report(state, big, shell_seconds(f.big_file, s.sql, s.params, repeats));
    if (s.per_library) state.counters["alone_ratio"] = big / time_of(*f.alone, repeats);
}

void bench_insert(benchmark::State& state) {
    auto& f = fixture();
    StudyLogEntry entry{chosen_library, "sentence 1", 1, 2, 3000, now_ms()};
    for (auto _ : state) {
        if (auto done = insert_study_log(*f.big, entry); !done)
            throw std::runtime_error(done.error().debug());
    }
    const int repeats = 200;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) (void)insert_study_log(*f.big, entry);
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / repeats;
    const std::string sql =
        "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) "
        "values(?, ?, ?, ?, ?, ?)";
    report(
        state, ours,
        shell_seconds(f.big_file, sql,
                      {chosen_library, "sentence 1", "1", "2", "3000", std::to_string(now_ms())}, repeats));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto& f = fixture();
    std::cout << "log: " << libraries * sentences_per_library * attempts_per_sentence << " entries over "
              << libraries << " libraries in " << f.big_file << "\n";
    for (const auto& s : f.statements) {
        std::cout << "query plan of " << s.name << ":\n";
        for (const auto& line : query_plan(*f.big, s)) std::cout << "  " << line << "\n";
    }
    benchmark::RegisterBenchmark("insert_study_log", bench_insert)->Unit(benchmark::kMicrosecond);
    for (std::size_t i = 0; i < f.statements.size(); ++i)
        benchmark::RegisterBenchmark(("fetch_rows_by_query/" + f.statements[i].name).c_str(), bench_statement,
                                     i)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    f.big.reset();
    f.alone.reset();
    fs::remove_all(f.dir);
}
