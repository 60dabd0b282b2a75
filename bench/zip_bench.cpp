// Zip reads beside zlib's raw inflate of the same data: one library entry per method fixture
// (archive opened each time), and our enhanced-deflate inflater on 128 KiB of prose beside
// zlib on the same prose. Ends with the ratios; the inflater's goal is within 2x of zlib.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"
#include "zip/inflate64.hpp"
#include "zip/zip_archive.hpp"
#include "zip/zip_library_file.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path fixtures = fs::path(VELMAROX_FIXTURES_DIR) / "zip";

// The compressed bytes of an entry, as they lie in the archive after the local header.
Bytes raw_data(const fs::path& archive_path, const std::string& name) {
    auto archive = velmarox::ZipArchive::open(archive_path.string());
    if (!archive) throw std::runtime_error(archive.error().debug());
    std::ifstream in(archive_path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& entry : archive->entries()) {
        if (entry.name != name) continue;
        const std::size_t header = entry.local_header_offset;
        const std::size_t start = header + 30 + (file[header + 26] | (file[header + 27] << 8)) +
                                  (file[header + 28] | (file[header + 29] << 8));
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                     file.begin() + static_cast<std::ptrdiff_t>(start + entry.compressed_size));
    }
    throw std::runtime_error("no entry " + name);
}

Bytes zlib_inflate(const Bytes& data, std::size_t size) {
    Bytes out(size);
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
    return out;
}

constexpr std::size_t prose_size = 128 * 1024;

void zlib_prose(benchmark::State& state) {
    const Bytes data = raw_data(fixtures / "bench-prose.zip", "prose.deflate");
    for (auto _ : state) benchmark::DoNotOptimize(zlib_inflate(data, prose_size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prose_size));
}

void inflate64_prose(benchmark::State& state) {
    const Bytes data = raw_data(fixtures / "bench-prose.zip", "prose.deflate64");
    for (auto _ : state) {
        auto out = velmarox::inflate64(data, prose_size);
        if (!out || out->size() != prose_size) state.SkipWithError("enhanced deflate failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prose_size));
}

void zlib_library_entry(benchmark::State& state) {
    const Bytes data = raw_data(fixtures / "deflate.zip", "velmarox.yaml");
    const auto size = static_cast<std::size_t>(fs::file_size(fixtures / "velmarox.yaml"));
    for (auto _ : state) benchmark::DoNotOptimize(zlib_inflate(data, size));
}

void read_library_entry(benchmark::State& state, const std::string& archive) {
    const std::string path = (fixtures / archive).string();
    for (auto _ : state) {
        velmarox::ZipLibraryFile file(path);
        auto content = file.read_zip_entry("velmarox.yaml");
        if (!content) state.SkipWithError(content.error().debug().c_str());
        benchmark::DoNotOptimize(content);
    }
}


}  // namespace

int main(int argc, char** argv) {
    const char* methods[] = {"stored", "deflate", "deflate64", "bzip2", "lzma", "xz", "zstd", "zip64"};
    benchmark::RegisterBenchmark("zlib_inflate/prose", zlib_prose);
    benchmark::RegisterBenchmark("inflate64/prose", inflate64_prose);
    benchmark::RegisterBenchmark("zlib_inflate/library_entry", zlib_library_entry);
    for (const char* method : methods)
        benchmark::RegisterBenchmark((std::string("read_entry/") + method).c_str(), read_library_entry,
                                     std::string(method) + ".zip");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto& t = reporter.times;
    std::printf("\nratios to zlib inflate of the same data\n");
    if (t.contains("inflate64/prose") && t.contains("zlib_inflate/prose"))
        std::printf("  enhanced deflate, 128 KiB prose: %.2fx (goal: at most 2x)\n",
                    t["inflate64/prose"] / t["zlib_inflate/prose"]);
    for (const char* method : methods) {
        const std::string name = std::string("read_entry/") + method;
        if (t.contains(name) && t.contains("zlib_inflate/library_entry"))
            std::printf("  %s library entry, archive opened each time: %.2fx\n", method,
                        t[name] / t["zlib_inflate/library_entry"]);
    }
    benchmark::Shutdown();
    return 0;
}
