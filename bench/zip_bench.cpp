// Zip reads beside zlib's raw inflate of the same data: one library entry per method fixture
// (archive opened each time), and our enhanced-deflate inflater on 128 KiB of prose beside
// zlib on the same prose. And the read that play makes, one clip of a library of 5,000 clips,
// with the directory cache and without it, beside reading the clip's bytes alone (open the
// file, read them at their offset). Ends with the ratios; the inflater's goal is within 2x of
// zlib. The cached read still finds the entry, checks its local header and its CRC-32, which
// reading the bytes alone does not.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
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
#include "stored_zip.hpp"
#include "zip/inflate64.hpp"
#include "zip/zip_archive.hpp"
#include "zip/zip_directory_cache.hpp"
#include "zip/zip_library_file.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path fixtures = fs::path(VELMAROX_FIXTURES_DIR) / "zip";

// The compressed bytes of an entry, as they lie in the archive after the local header.
Bytes raw_data(const fs::path& archive_path, const std::string& name) {
    // The archive is opened only to learn the entry's header offset and compressed size. The bytes
    // themselves are then sliced from a copy of the whole file.
    auto archive = velmarox::ZipArchive::open(archive_path.string());
    if (!archive) throw std::runtime_error(archive.error().debug());
    std::ifstream in(archive_path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& entry : archive->entries()) {
        if (entry.name != name) continue;
        const std::size_t header = entry.local_header_offset;
        // The data begins after the 30-byte fixed local header, the name and the local extra
        // field, whose lengths sit little-endian at bytes 26 and 28 of that header. For example, a
        // 13-byte name and no extra field put the data 43 bytes after the header.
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
    // Negative window bits select raw deflate with no zlib header or trailer, which is the form
    // the archive holds.
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH must decode the whole stream into the preallocated buffer. If `size`
    // is smaller than the real output, the result is not Z_STREAM_END and this throws.
    const int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
    return out;
}

// The uncompressed length of both prose entries. Each inflate gets exactly this much room, and the
// enhanced inflater's result is checked against it.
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
        // A failed or short result marks the run as an error instead of reporting a time for it.
        if (!out || out->size() != prose_size) state.SkipWithError("enhanced deflate failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prose_size));
}

void zlib_library_entry(benchmark::State& state) {
    const Bytes data = raw_data(fixtures / "deflate.zip", "velmarox.yaml");
    // The expected size comes from the loose copy of the file, so deflate.zip's entry must hold
    // exactly that content.
    const auto size = static_cast<std::size_t>(fs::file_size(fixtures / "velmarox.yaml"));
    for (auto _ : state) benchmark::DoNotOptimize(zlib_inflate(data, size));
}

void read_library_entry(benchmark::State& state, const std::string& archive) {
    const std::string path = (fixtures / archive).string();
    for (auto _ : state) {
        // Built inside the loop, so each iteration pays for opening the archive as well as for
        // reading the entry.
        velmarox::ZipLibraryFile file(path);
        auto content = file.read_zip_entry("velmarox.yaml");
        if (!content) state.SkipWithError(content.error().debug().c_str());
        benchmark::DoNotOptimize(content);
    }
}

// A library of 5,000 sentence clips, written once for the run. Only the directory's size
// matters to the cache, so only the clip that is played has the size of a spoken sentence.
class ClipLibrary {
  public:
    static constexpr int clips = 5000;
    static constexpr std::size_t clip_size = 24 * 1024;
    static constexpr std::size_t other_clip_size = 256;
    // The played clip is the 2,501st of 5,000 entries, midway through the directory.
    static constexpr const char* played = "s2500.mp3";

    // Built on first use and shared by every clip benchmark. The function-local static is
    // destroyed at exit, which removes the temporary directory.
    static const ClipLibrary& get() {
        static const ClipLibrary library;
        return library;
    }
    ~ClipLibrary() { fs::remove_all(dir_); }

    std::string path() const { return (dir_ / "clips.velmarox.zip").string(); }
    std::uint64_t played_offset() const { return played_offset_; }

  private:
    ClipLibrary() {
        std::string pattern = (fs::temp_directory_path() / "velmarox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::vector<std::pair<std::string, std::string>> entries;
        for (int n = 0; n < clips; ++n) {
            std::string name = "s" + std::to_string(n) + ".mp3";
            const std::size_t size = name == played ? clip_size : other_clip_size;
            // Each clip is filled with the byte of its index, truncated to char, so neighbouring
            // clips differ in content.
            entries.emplace_back(std::move(name), std::string(size, static_cast<char>(n)));
        }
        const std::string archive = bench_zip::stored_zip(entries);
        std::ofstream(path(), std::ios::binary) << archive;
        const auto at = velmarox::ZipArchive::open(path());
        // The played clip's bytes start after the 30-byte local header and its name. No extra
        // length is added because stored_zip writes no extra field.
        for (const auto& entry : at->entries())
            if (entry.name == played) played_offset_ = entry.local_header_offset + 30 + entry.name.size();
    }
    fs::path dir_;
    std::uint64_t played_offset_ = 0;
};

void clip_bytes_alone(benchmark::State& state) {
    const auto& library = ClipLibrary::get();
    Bytes clip(ClipLibrary::clip_size);
    for (auto _ : state) {
        // The file is opened and closed on every iteration because play_read builds a new
        // ZipLibraryFile each time, so both sides include opening the file.
        const int fd = ::open(library.path().c_str(), O_RDONLY | O_CLOEXEC);
        // One positioned read of exactly the clip's 24 KiB, at the offset found when the library
        // was built.
        if (::pread(fd, clip.data(), clip.size(), static_cast<off_t>(library.played_offset())) !=
            static_cast<ssize_t>(clip.size()))
            state.SkipWithError("short read");
        ::close(fd);
        benchmark::DoNotOptimize(clip.data());
    }
}

void play_read(benchmark::State& state, bool cached) {
    const auto& library = ClipLibrary::get();
    // Declared outside the loop so the cache persists across iterations while the file object is
    // rebuilt each time. The uncached variant passes nullptr instead.
    velmarox::ZipDirectoryCache cache;
    for (auto _ : state) {
        velmarox::ZipLibraryFile file(library.path(), cached ? &cache : nullptr);
        auto clip = file.read_zip_entry(ClipLibrary::played);
        // The clip must come back at its full 24 KiB; anything else marks the run as an error.
        if (!clip || clip->size() != ClipLibrary::clip_size) state.SkipWithError("the clip was not read");
        benchmark::DoNotOptimize(clip);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Each name selects the fixture <name>.zip and forms the benchmark name read_entry/<name>. The
    // ratio loop below walks the same list.
    const char* methods[] = {"stored", "deflate", "deflate64", "bzip2", "lzma", "xz", "zstd", "zip64"};
    benchmark::RegisterBenchmark("zlib_inflate/prose", zlib_prose);
    benchmark::RegisterBenchmark("inflate64/prose", inflate64_prose);
    benchmark::RegisterBenchmark("zlib_inflate/library_entry", zlib_library_entry);
    for (const char* method : methods)
        benchmark::RegisterBenchmark((std::string("read_entry/") + method).c_str(), read_library_entry,
                                     std::string(method) + ".zip");
    benchmark::RegisterBenchmark("play_read/clip_bytes_alone", clip_bytes_alone);
    benchmark::RegisterBenchmark("play_read/cached_directory", play_read, true);
    benchmark::RegisterBenchmark("play_read/directory_parsed_each_time", play_read, false);
    // Called after registration, this parses command-line flags such as filters, which may leave
    // some registered benchmarks unrun.
    benchmark::Initialize(&argc, argv);
    // Collects each benchmark's time under its name; the ratio printing below looks times up by
    // that name.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto& t = reporter.times;
    std::printf("\nratios to zlib inflate of the same data\n");
    // A ratio is printed only when both benchmarks ran, since a filter may have excluded either
    // one.
    if (t.contains("inflate64/prose") && t.contains("zlib_inflate/prose"))
        std::printf("  enhanced deflate, 128 KiB prose: %.2fx (goal: at most 2x)\n",
                    t["inflate64/prose"] / t["zlib_inflate/prose"]);
    for (const char* method : methods) {
        const std::string name = std::string("read_entry/") + method;
        if (t.contains(name) && t.contains("zlib_inflate/library_entry"))
            std::printf("  %s library entry, archive opened each time: %.2fx\n", method,
                        t[name] / t["zlib_inflate/library_entry"]);
    }
    std::printf("\nplay's read of one clip in a library of %d, ratio to reading its bytes alone\n",
                ClipLibrary::clips);
    for (const char* name : {"play_read/cached_directory", "play_read/directory_parsed_each_time"})
        if (t.contains(name) && t.contains("play_read/clip_bytes_alone"))
            std::printf("  %s: %.2fx\n", name, t[name] / t["play_read/clip_bytes_alone"]);
    benchmark::Shutdown();
    return 0;
}
