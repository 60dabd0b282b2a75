/*
 * Lays out each entry as a local header followed by its name and bytes, and collects a matching
 * central-directory record in a second buffer that holds the entry's offset. It then appends that
 * directory and the end record that points to it. Every field is written little-endian, and no
 * compression, extra fields or comments are emitted.
 */
#pragma once
// Writing a stored (uncompressed) zip archive in memory, for benchmarks that need archives of a
// size no committed fixture has.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench_zip {

// Little-endian: put16(out, 0x1234) appends 0x34 and then 0x12.
inline void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Each entry as {name, content}, in this order.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    std::string directory;
    for (const auto& [name, content] : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        const auto size = static_cast<std::uint32_t>(content.size());
        // Taken before the header is written, so the directory record points at this entry's own
        // header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        for (unsigned v : {20u, 0u, 0u, 0u, 0u}) put16(out, v);
        put32(out, crc);
        put32(out, size);
        // The data is stored, so the compressed and uncompressed sizes are the same value.
        put32(out, size);
        put16(out, static_cast<unsigned>(name.size()));
        put16(out, 0);
        out += name + content;

        put32(directory, 0x02014b50);
        for (unsigned v : {20u, 20u, 0u, 0u, 0u, 0u}) put16(directory, v);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<unsigned>(name.size()));
        for (unsigned v : {0u, 0u, 0u, 0u}) put16(directory, v);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // Sizes, offsets and counts must fit the 32-bit and 16-bit fields, because the casts drop any
    // higher bits.
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    for (unsigned v : {0u, 0u}) put16(out, v);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

}  // namespace bench_zip
