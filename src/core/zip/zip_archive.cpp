/*
 * Opens a zip archive and reads entries from it. read_directory scans the file's tail backwards
 * for end-record signatures. For each candidate, read_end_records finds the directory's bounds,
 * using the ZIP64 locator and record when they are present, and parse_directory turns the central
 * headers there into ZipEntry values, widening saturated fields from ZIP64 extras.
 * ZipArchive::open may take that directory from a cache instead. read() checks an entry's flags,
 * method and size, finds its data behind the local header, decompresses it to the declared size
 * and compares the CRC-32.
 */
#include "zip/zip_archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "zip/zip_decompress.hpp"
#include "zip/zip_directory_cache.hpp"
#include "zip/zip_errors.hpp"

namespace velmarox {
namespace {

// Signatures as read little-endian from the first four bytes of each record.
constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;

constexpr std::size_t local_header_size = 30;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t zip64_locator_size = 20;
// Largest comment the end record's 16-bit length can declare, which bounds how far from the file's
// end the record can sit.
constexpr std::size_t max_comment_size = 0xFFFF;

constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t encrypted_flag = 0x0001;
constexpr std::uint16_t strong_encryption_flag = 0x0040;
// Method number for AES-encrypted entries, which read() refuses just like flagged ones.
constexpr std::uint16_t aes_method = 99;

// Little-endian fields of a byte range; reading past the end is the caller's check.
class Fields {
public:
    explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t left() const { return bytes_.size() - pos_; }
    void skip(std::size_t n) { pos_ += n; }
    // Assembles width bytes least-significant first; for example, bytes 01 02 read as 0x0201.
    // Every read advances pos_.
    std::uint64_t le(unsigned width) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += width;
        return value;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    std::uint64_t u64() { return le(8); }
    // subspan past the end is not allowed, so callers compare left() before taking.
    std::span<const std::uint8_t> take(std::size_t n) {
        auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Reported for a short read and for entry data that would run past the end of the file.
AppError read_past_end() {
    return AppError::io_custom("UnexpectedEof", "failed to fill whole buffer");
}

// A read returning fewer than n bytes counts as hitting the end of the file, so callers get
// exactly n bytes or an error.
AppResult<std::vector<std::uint8_t>> read_at(const RegularFile& file, std::uint64_t offset, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    auto got = file.read_at(offset, bytes);
    if (!got) return std::unexpected(AppError::io(got.error()));
    if (*got != n) return std::unexpected(read_past_end());
    return bytes;
}

// Where the central directory lies, from the end record and, when present, the ZIP64 records.
struct DirectoryPlace {
    // read_end_records checks offset and size against the space before the end records before
    // returning them.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entry_count = 0;
};

AppResult<DirectoryPlace> read_end_records(const RegularFile& file, std::uint64_t file_size,
                                           std::uint64_t end_offset,
                                           std::span<const std::uint8_t> end_record) {
    // After the signature come: this disk, the directory's disk, entries on this disk, total
    // entries, directory size, directory offset and comment length.
    Fields end(end_record);
    end.skip(4);
    const std::uint16_t disk = end.u16();
    const std::uint16_t directory_disk = end.u16();
    const std::uint16_t entries_on_disk = end.u16();
    DirectoryPlace place;
    place.entry_count = end.u16();
    place.size = end.u32();
    place.offset = end.u32();
    const std::uint16_t comment_size = end.u16();
    // The comment must fit inside the file. Example: in a 100-byte file, an end record at 78 with
    // a 1-byte comment needs 101 bytes, so it is rejected.
    if (end_offset + end_record_size + comment_size > file_size)
        return std::unexpected(zip_invalid("Archive comment runs past the end of the file"));
    // Without ZIP64, the directory must end at or before the end record.
    std::uint64_t directory_end_limit = end_offset;
    // Any nonzero disk number, or a count on this disk that differs from the total, is treated as
    // a multi-disk archive.
    bool several_disks = disk != 0 || directory_disk != 0 || entries_on_disk != place.entry_count;

    // The ZIP64 locator, when present, sits immediately before the end record.
    if (end_offset >= zip64_locator_size) {
        auto locator_bytes = read_at(file, end_offset - zip64_locator_size, zip64_locator_size);
        if (!locator_bytes) return std::unexpected(locator_bytes.error());
        Fields locator(*locator_bytes);
        if (locator.u32() == zip64_locator_signature) {
            const std::uint32_t record_disk = locator.u32();
            const std::uint64_t record_offset = locator.u64();
            const std::uint32_t disk_count = locator.u32();
            if (record_disk != 0 || disk_count > 1)
                return std::unexpected(zip_unsupported("Multi-disk zip archives are not supported"));
            // The 56-byte fixed part of the ZIP64 record must fit between its offset and the
            // locator; the first test keeps the subtraction from wrapping.
            if (record_offset > end_offset - zip64_locator_size ||
                end_offset - zip64_locator_size - record_offset < zip64_end_record_size)
                return std::unexpected(zip_invalid("ZIP64 end of central directory record not found"));
            auto record_bytes = read_at(file, record_offset, zip64_end_record_size);
            if (!record_bytes) return std::unexpected(record_bytes.error());
            Fields record(*record_bytes);
            if (record.u32() != zip64_end_record_signature)
                return std::unexpected(zip_invalid("ZIP64 end of central directory record not found"));
            // Skips the record-size field and the two version fields.
            record.skip(8 + 2 + 2);
            const std::uint32_t disk64 = record.u32();
            const std::uint32_t directory_disk64 = record.u32();
            const std::uint64_t entries_on_disk64 = record.u64();
            place.entry_count = record.u64();
            place.size = record.u64();
            place.offset = record.u64();
            // ZIP64 values replace the 16- and 32-bit ones entirely, including those used for the
            // disk check.
            several_disks = disk64 != 0 || directory_disk64 != 0 || entries_on_disk64 != place.entry_count;
            // With ZIP64, the directory must end at or before the ZIP64 record.
            directory_end_limit = record_offset;
        }
    }
    if (several_disks) return std::unexpected(zip_unsupported("Multi-disk zip archives are not supported"));
    // Written so that offset + size is never computed and cannot overflow. Example: offset 100,
    // size 50 and limit 140 leave only 40 bytes, so the directory is rejected.
    if (place.offset > directory_end_limit || place.size > directory_end_limit - place.offset)
        return std::unexpected(zip_invalid("Central directory lies outside the archive"));
    return place;
}

// Replaces the saturated 32-bit fields by the ZIP64 extra field's values, which come in the
// order uncompressed size, compressed size, local header offset (then disk, last and unused),
// each present only when its field is saturated.
AppResult<void> apply_zip64_extra(ZipEntry& entry, std::span<const std::uint8_t> extra) {
    Fields fields(extra);
    // Each extra block is a 16-bit id and a 16-bit size, followed by that many bytes.
    while (fields.left() >= 4) {
        const std::uint16_t id = fields.u16();
        const std::uint16_t size = fields.u16();
        // A block claiming more bytes than remain ends the scan without an error.
        if (size > fields.left()) break;
        Fields data(fields.take(size));
        if (id != zip64_extra_id) continue;
        // Only fields holding 0xFFFFFFFF take the next 8 bytes, in this order. Example: if only
        // the compressed size is saturated, the block's first 8 bytes become the compressed size.
        auto widen = [&data](std::uint64_t& value) {
            if (value != 0xFFFFFFFF) return true;
            if (data.left() < 8) return false;
            value = data.u64();
            return true;
        };
        if (!widen(entry.uncompressed_size) || !widen(entry.compressed_size) ||
            !widen(entry.local_header_offset))
            return std::unexpected(zip_invalid("ZIP64 extra field is too short"));
        // Only the first ZIP64 block is used.
        return {};
    }
    return {};
}

AppResult<ZipDirectory> parse_directory(std::span<const std::uint8_t> directory, std::uint64_t entry_count) {
    ZipDirectory entries;
    // Capped by how many 46-byte headers the directory could hold, so a huge claimed count
    // allocates nothing up front.
    entries.reserve(std::min<std::uint64_t>(entry_count, directory.size() / central_header_size));
    Fields fields(directory);
    for (std::uint64_t i = 0; i < entry_count; ++i) {
        // The fixed 46 bytes are checked before any field is read.
        if (fields.left() < central_header_size || fields.u32() != central_header_signature)
            return std::unexpected(zip_invalid("Invalid central directory file header"));
        ZipEntry entry;
        // Skips the version-made-by and version-needed fields.
        fields.skip(2 + 2);
        entry.flags = fields.u16();
        entry.method = fields.u16();
        // Skips the modification time and date.
        fields.skip(2 + 2);
        entry.crc32 = fields.u32();
        entry.compressed_size = fields.u32();
        entry.uncompressed_size = fields.u32();
        const std::uint16_t name_size = fields.u16();
        const std::uint16_t extra_size = fields.u16();
        const std::uint16_t comment_size = fields.u16();
        // Skips the starting disk and the internal and external attributes.
        fields.skip(2 + 2 + 4);
        entry.local_header_offset = fields.u32();
        // Widened to size_t so the sum of the three 16-bit lengths cannot wrap.
        if (fields.left() < std::size_t{name_size} + extra_size + comment_size)
            return std::unexpected(zip_invalid("Central directory entry runs past the directory"));
        const auto name = fields.take(name_size);
        // Name bytes are copied unchanged, with no encoding conversion.
        entry.name.assign(name.begin(), name.end());
        // Runs after the 32-bit sizes and offset are set, so that saturated ones can be replaced.
        if (auto applied = apply_zip64_extra(entry, fields.take(extra_size)); !applied)
            return std::unexpected(applied.error());
        fields.skip(comment_size);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The end record sits before a comment of up to 64 KiB. A comment may itself hold the
// signature, so each candidate from the back is tried until one leads to a directory.
AppResult<ZipDirectory> read_directory(const RegularFile& file) {
    const std::uint64_t size = file.size();
    if (size < end_record_size) return std::unexpected(zip_invalid("File is too short to be a zip archive"));
    // Up to 22 + 65535 bytes, enough for the end record plus the longest possible comment.
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, end_record_size + max_comment_size);
    auto tail = read_at(file, size - tail_size, static_cast<std::size_t>(tail_size));
    if (!tail) return std::unexpected(tail.error());
    std::optional<AppError> first_error;
    // Tries every start from the last position where a whole end record fits, down to 0; the
    // post-decrement lets 0 be tried without wrapping. Example: a 100-byte file gives positions 78
    // down to 0.
    for (std::size_t at = tail->size() - end_record_size + 1; at-- > 0;) {
        if (Fields(std::span(*tail).subspan(at, 4)).u32() != end_record_signature) continue;
        const std::uint64_t end_offset = size - tail_size + at;
        // A failure here only moves the search on to the next earlier signature.
        auto entries = [&]() -> AppResult<ZipDirectory> {
            auto place =
                read_end_records(file, size, end_offset, std::span(*tail).subspan(at, end_record_size));
            if (!place) return std::unexpected(place.error());
            auto directory = read_at(file, place->offset, static_cast<std::size_t>(place->size));
            if (!directory) return std::unexpected(directory.error());
            return parse_directory(*directory, place->entry_count);
        }();
        if (entries) return entries;
        // If no candidate succeeds, the error from the candidate nearest the end is the one
        // reported.
        if (!first_error) first_error = entries.error();
    }
    if (first_error) return std::unexpected(*first_error);
    return std::unexpected(zip_invalid("Could not find central directory end"));
}

}  // namespace

AppResult<ZipArchive> ZipArchive::open(const std::string& path, ZipDirectoryCache* cache) {
    auto file = RegularFile::open(path);
    if (!file) return std::unexpected(AppError::io(file.error()));
    // A cached directory is looked up by both the path and the opened file's identity, not by the
    // path alone.
    if (cache) {
        if (auto kept = cache->find(path, file->identity())) return ZipArchive(std::move(*file), std::move(kept));
    }
    auto entries = read_directory(*file);
    if (!entries) return std::unexpected(std::move(entries.error()));
    // Shared and const, so the cache and any number of archives can hold the same directory.
    auto directory = std::make_shared<const ZipDirectory>(std::move(*entries));
    if (cache) cache->keep(path, file->identity(), directory);
    return ZipArchive(std::move(*file), std::move(directory));
}

AppResult<std::vector<std::uint8_t>> ZipArchive::read(std::string_view name) {
    // Linear search; when names repeat, the first in directory order wins.
    const auto found = std::find_if(entries_->begin(), entries_->end(),
                                    [name](const ZipEntry& entry) { return entry.name == name; });
    if (found == entries_->end()) return std::unexpected(zip_file_not_found());
    return read(*found);
}

AppResult<std::vector<std::uint8_t>> ZipArchive::read(const ZipEntry& entry) {
    // Either encryption flag, or the AES method, means the data cannot be read without a password.
    if ((entry.flags & (encrypted_flag | strong_encryption_flag)) != 0 || entry.method == aes_method)
        return std::unexpected(zip_unsupported(password_required_text));
    if (!is_supported_method(entry.method))
        return std::unexpected(zip_unsupported(method_not_supported_text));
    // Checked before any read, so an oversized entry is refused without allocating.
    if (entry.uncompressed_size > max_entry_size)
        return std::unexpected(
            zip_unsupported("Entry is larger than 512 MiB and cannot be read into memory"));

    // Ordered so that file_.size() - offset cannot wrap.
    if (entry.local_header_offset > file_.size() || file_.size() - entry.local_header_offset < local_header_size)
        return std::unexpected(zip_invalid(invalid_local_header_text));
    auto header_bytes = read_at(file_, entry.local_header_offset, local_header_size);
    if (!header_bytes) return std::unexpected(header_bytes.error());
    Fields header(*header_bytes);
    if (header.u32() != local_header_signature)
        return std::unexpected(zip_invalid(invalid_local_header_text));
    // Skips version, flags, method, time, date, CRC and both sizes (22 bytes) to reach the name
    // and extra lengths.
    header.skip(22);
    const std::uint16_t name_size = header.u16();
    const std::uint16_t extra_size = header.u16();
    // Sizes in the local header may be zero (streamed entries); the directory's are used.
    const std::uint64_t data_offset = entry.local_header_offset + local_header_size + name_size + extra_size;
    // Same non-wrapping order as the header check above.
    if (data_offset > file_.size() || entry.compressed_size > file_.size() - data_offset)
        return std::unexpected(read_past_end());
    auto data = read_at(file_, data_offset, static_cast<std::size_t>(entry.compressed_size));
    if (!data) return std::unexpected(data.error());

    auto content = decompress_entry(entry.method, *data, entry.uncompressed_size);
    if (!content) return std::unexpected(content.error());
    // crc32_z(0, Z_NULL, 0) yields zlib's initial CRC value, so the checksum covers exactly the
    // decoded bytes.
    const uLong crc = ::crc32_z(::crc32_z(0L, Z_NULL, 0), content->data(), content->size());
    if (crc != entry.crc32) return std::unexpected(AppError::io_custom("InvalidData", "Invalid checksum"));
    return content;
}

}  // namespace velmarox
