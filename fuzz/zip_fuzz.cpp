// libFuzzer target for the zip reader: the input is taken once as an archive (open, then read
// every entry) and once as a bare enhanced-deflate stream. Any crash, leak or undefined
// behaviour is a finding; errors are the expected answer to most inputs.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "zip/inflate64.hpp"
#include "zip/zip_archive.hpp"

namespace {

// The reader opens archives by path, so each input goes through one scratch file per process.
const std::string& scratch_path() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("velmarox-zip-fuzz-" + std::to_string(getpid()) + ".zip"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    (void)velmarox::inflate64(input, 1 << 20);

    {
        std::ofstream out(scratch_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto archive = velmarox::ZipArchive::open(scratch_path());
    if (!archive) return 0;
    for (const auto& entry : archive->entries()) (void)archive->read(entry);
    return 0;
}
