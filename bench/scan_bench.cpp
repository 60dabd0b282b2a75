// The library folder scan on 1,000 YAML libraries of 100 sentences and 100 zip libraries,
// beside merely reading the same files and beside libyaml's own event parse of the same bytes;
// and the scan on one worker beside the scan on the process-wide pool. Ends with the ratios;
// the goals are the scan within 2x of the raw parse and at least 4x faster on 8 cores.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <yaml.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/library_scan.hpp"
#include "ratio_reporter.hpp"
#include "stored_zip.hpp"
#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int yaml_libraries = 1000;
constexpr int zip_libraries = 100;
constexpr int sentences = 100;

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
    std::vector<std::string> zip_texts;  // the library entries, for the raw parse

    Folder() : root(fs::temp_directory_path() / ("velmarox-scan-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(root);
        for (int n = 0; n < yaml_libraries; ++n) {
            yaml_files.push_back(root / ("library-" + std::to_string(n) + ".velmarox.yaml"));
            std::ofstream(yaml_files.back(), std::ios::binary) << library_text(n);
        }
        for (int n = 0; n < zip_libraries; ++n) {
            zip_texts.push_back(library_text(yaml_libraries + n));
            zip_files.push_back(root / ("archive-" + std::to_string(n) + ".velmarox.zip"));
            std::ofstream(zip_files.back(), std::ios::binary) << bench_zip::stored_zip({{"velmarox.yaml", zip_texts.back()}});
        }
    }
    ~Folder() { fs::remove_all(root); }
};

const Folder& folder() {
    static const Folder made;
    return made;
}

std::string read_whole(const fs::path& path) {
    auto bytes = velmarox::read_file_bytes(path.string());
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    return std::move(*bytes);
}

std::size_t count_events(const std::string& text) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::size_t events = 0;
    for (bool done = false; !done;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) throw std::runtime_error("libyaml failed");
        done = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
    }
    yaml_parser_delete(&parser);
    return events;
}

void read_files(benchmark::State& state) {
    const auto& f = folder();
    for (auto _ : state) {
        for (const auto& path : f.yaml_files) benchmark::DoNotOptimize(read_whole(path));
        for (const auto& path : f.zip_files) benchmark::DoNotOptimize(read_whole(path));
    }
}

void libyaml_events(benchmark::State& state) {
    const auto& f = folder();
    for (auto _ : state) {
        for (const auto& path : f.yaml_files) benchmark::DoNotOptimize(count_events(read_whole(path)));
        for (const auto& text : f.zip_texts) benchmark::DoNotOptimize(count_events(text));
    }
}

void scan(benchmark::State& state, velmarox::WorkerPool& pool) {
    const std::string root = folder().root.string();
    for (auto _ : state) {
        auto listing = velmarox::scan_libraries(root, pool);
        if (!listing || listing->library_with_metas.size() != yaml_libraries + zip_libraries || !listing->warnings.empty())
            state.SkipWithError("the scan did not read every library");
        benchmark::DoNotOptimize(listing);
    }
}

void scan_one_worker(benchmark::State& state) {
    velmarox::WorkerPool one(1);
    scan(state, one);
}

void scan_pool(benchmark::State& state) { scan(state, velmarox::process_worker_pool()); }


}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("read_files", read_files)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("libyaml_events", libyaml_events)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("scan/one_worker", scan_one_worker)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("scan/pool", scan_pool)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    // Each is measured in real time, which its full name carries.
    const auto ratio = [&](const char* what, const std::string& a, const std::string& b, const char* goal) {
        const std::string x = a + "/real_time";
        const std::string y = b + "/real_time";
        if (t.contains(x) && t.contains(y)) std::printf("  %s: %.2fx%s\n", what, t[x] / t[y], goal);
    };
    std::printf("\nratios (%u workers in the pool)\n", velmarox::process_worker_pool().size());
    ratio("scan on the pool / reading the files", "scan/pool", "read_files", "");
    ratio("scan on the pool / libyaml event parse on one thread", "scan/pool", "libyaml_events", " (goal: at most 2x)");
    ratio("scan on one worker / libyaml event parse", "scan/one_worker", "libyaml_events", "");
    ratio("speedup of the pool over one worker", "scan/one_worker", "scan/pool", " (goal: at least 4x on 8 cores)");
    benchmark::Shutdown();
    return 0;
}
