// load_library_files, the whole command with its reply, over 1,000 YAML libraries of 100
// sentences and 100 zip libraries: on one worker beside libfyaml's bare event parse of the same
// bytes on one thread, and on the process-wide pool beside the same bare parse spread over as
// many threads. Then the command on the pool over 100, 1,000 and 10,000 libraries (one in eleven
// zipped), per library. Ends with the ratios and their goals.

#include <benchmark/benchmark.h>
#include <libfyaml.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/library_commands.hpp"
#include "platform/files.hpp"
#include "ratio_reporter.hpp"
#include "stored_zip.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int sentences = 100;
constexpr int main_libraries = 1100;

std::string library_text(int n) {
    std::string text = "title: Library " + std::to_string(n) + "\ndescription: 'Benchmark: prose and translations'\n"
                       "sentence_infos:\n";
    for (int s = 0; s < sentences; ++s) {
        const std::string id = std::to_string(n) + "-" + std::to_string(s);
        text += "- id: s" + id + "\n  text: Sentence " + id +
                " tells of the quick brown fox that jumps over the lazy dog.\n"
                "  translation: 素早い茶色の狐がのろまな犬を飛び越える文、その" + id + "。\n  audio_path: null\n";
    }
    return text;
}

struct Folder {
    fs::path root;
    std::vector<fs::path> yaml_files;
    std::vector<fs::path> zip_files;
    std::vector<std::string> zip_texts;  // the library entries, for the bare parse

    // `libraries` files, one in eleven of them a zip library.
    explicit Folder(int libraries)
        : root(fs::temp_directory_path() /
               ("velmarox-scan-bench-" + std::to_string(::getpid()) + "-" + std::to_string(libraries))) {
        fs::create_directories(root);
        const int zips = libraries / 11;
        for (int n = 0; n < libraries - zips; ++n) {
            yaml_files.push_back(root / ("library-" + std::to_string(n) + ".velmarox.yaml"));
            std::ofstream(yaml_files.back(), std::ios::binary) << library_text(n);
        }
        for (int n = 0; n < zips; ++n) {
            zip_texts.push_back(library_text(libraries + n));
            zip_files.push_back(root / ("archive-" + std::to_string(n) + ".velmarox.zip"));
            std::ofstream(zip_files.back(), std::ios::binary) << bench_zip::stored_zip({{"velmarox.yaml", zip_texts.back()}});
        }
    }
    ~Folder() { fs::remove_all(root); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::size_t libraries() const { return yaml_files.size() + zip_files.size(); }
};

const Folder& folder(int libraries) {
    static std::map<int, std::unique_ptr<Folder>> made;
    auto& slot = made[libraries];
    if (!slot) slot = std::make_unique<Folder>(libraries);
    return *slot;
}

// As the scan reads a file: into one buffer per thread.
const std::string& read_whole(const fs::path& path) {
    thread_local std::string bytes;
    if (!velmarox::read_file_into(bytes, path.string())) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// A bare event parse: a parser as libfyaml makes it by default, every event taken and freed.
std::size_t count_events(const std::string& text) {
    const fy_parse_cfg config{nullptr, FYPCF_QUIET, nullptr, nullptr};
    fy_parser* parser = fy_parser_create(&config);
    if (parser == nullptr || fy_parser_set_string(parser, text.data(), text.size()) != 0)
        throw std::runtime_error("libfyaml cannot start");
    std::size_t events = 0;
    while (fy_event* event = fy_parser_parse(parser)) {
        fy_parser_event_free(parser, event);
        ++events;
    }
    const bool failed = fy_parser_get_stream_error(parser);
    fy_parser_destroy(parser);
    if (failed) throw std::runtime_error("libfyaml failed");
    return events;
}

// The bare parse of every library text (the zip libraries' entries as they are stored), the
// files read as the scan reads them, spread over the pool's threads in the same parts.
void bare_parse(benchmark::State& state, velmarox::WorkerPool& pool) {
    const auto& f = folder(main_libraries);
    const std::size_t files = f.libraries();
    const std::size_t parts = std::min<std::size_t>(files, std::size_t{pool.size()} * 4);
    for (auto _ : state) {
        pool.run(parts, [&](std::size_t part) {
            for (std::size_t i = part * files / parts; i < (part + 1) * files / parts; ++i) {
                if (i < f.yaml_files.size()) {
                    benchmark::DoNotOptimize(count_events(read_whole(f.yaml_files[i])));
                } else {
                    benchmark::DoNotOptimize(read_whole(f.zip_files[i - f.yaml_files.size()]));
                    benchmark::DoNotOptimize(count_events(f.zip_texts[i - f.yaml_files.size()]));
                }
            }
        });
    }
}

void command(benchmark::State& state, const Folder& f, velmarox::WorkerPool& pool) {
    const std::string root = f.root.string();
    const std::string expected_end = R"(],"warnings":[]})";
    for (auto _ : state) {
        auto answer = velmarox::library_list_answer(root, pool);
        if (!answer.ok || !answer.json.ends_with(expected_end)) state.SkipWithError("the command did not read every library");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["libraries"] = static_cast<double>(f.libraries());
}

// One worker kept for every round, as the program keeps its pool: a round then measures warm
// runs, not a new thread's first use of its memory.
velmarox::WorkerPool& one_worker() {
    static velmarox::WorkerPool pool(1);
    return pool;
}

void bare_parse_one_thread(benchmark::State& state) { bare_parse(state, one_worker()); }

void bare_parse_pool(benchmark::State& state) { bare_parse(state, velmarox::process_worker_pool()); }

void command_one_worker(benchmark::State& state) { command(state, folder(main_libraries), one_worker()); }

void command_pool(benchmark::State& state) { command(state, folder(main_libraries), velmarox::process_worker_pool()); }

void command_growth(benchmark::State& state) {
    command(state, folder(static_cast<int>(state.range(0))), velmarox::process_worker_pool());
}

}  // namespace

int main(int argc, char** argv) {
    // Real time for the ratios on a quiet machine; the process's CPU time beside it, which other
    // programs on a busy machine disturb far less (it says nothing of the speedup, though). Each
    // benchmark runs in several short rounds, the rounds of all of them shuffled together, and
    // the ratios take the median round: a command and its baseline then meet the same changes
    // in the machine's load instead of each having a stretch of its own. The median also leaves
    // out a benchmark's first round, which faults in the memory that later rounds reuse.
    constexpr double round_time = 0.5;
    constexpr int rounds = 9;
    using Body = void (*)(benchmark::State&);
    const std::pair<const char*, Body> runs[] = {{"bare_parse/one_thread", bare_parse_one_thread},
                                                 {"command/one_worker", command_one_worker},
                                                 {"bare_parse/pool", bare_parse_pool},
                                                 {"command/pool", command_pool}};
    const auto configure = [&](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMillisecond)
            ->MinTime(round_time)
            ->Repetitions(rounds)
            ->ReportAggregatesOnly(true)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    };
    for (const auto& [name, body] : runs) configure(benchmark::RegisterBenchmark(name, body));
    configure(
        benchmark::RegisterBenchmark("command/growth", command_growth)->Arg(100)->Arg(1000)->Arg(10000));
    // Shuffled rounds unless the command line says otherwise.
    char shuffle[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments{argv[0], shuffle};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each full name carries the settings above; the median round is the one taken.
    char settings[96];
    std::snprintf(settings, sizeof settings, "/min_time:%.3f/repeats:%d/process_time/real_time_median",
                  round_time, rounds);
    const auto time = [&](const std::map<std::string, double>& times, const std::string& name) {
        const auto found = times.find(name + settings);
        return found == times.end() ? 0.0 : found->second;
    };
    const auto ratio = [&](const char* what, const std::string& a, double a_count, const std::string& b,
                           double b_count, const char* goal) {
        const double real = time(reporter.times, a) / a_count / (time(reporter.times, b) / b_count);
        const double cpu = time(reporter.cpu_times, a) / a_count / (time(reporter.cpu_times, b) / b_count);
        if (std::isfinite(real) && real > 0) std::printf("  %s: %.2fx real, %.2fx CPU%s\n", what, real, cpu, goal);
    };
    std::printf("\nratios (%u threads in the pool)\n", velmarox::process_worker_pool().size());
    ratio("command on one worker / bare parse on one thread", "command/one_worker", 1, "bare_parse/one_thread", 1,
          " (goal: at most 1.5x)");
    ratio("command on the pool / bare parse on the pool", "command/pool", 1, "bare_parse/pool", 1, "");
    ratio("speedup of the pool over one worker", "command/one_worker", 1, "command/pool", 1,
          " (goal: at least 4x real on 8 cores)");
    ratio("cost per library, 1,000 / 100 libraries", "command/growth/1000", 1000, "command/growth/100", 100,
          " (goal: within 1.2x)");
    ratio("cost per library, 10,000 / 100 libraries", "command/growth/10000", 10000, "command/growth/100", 100,
          " (goal: within 1.2x)");
    benchmark::Shutdown();
    return 0;
}
