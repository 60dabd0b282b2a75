/*
 * Tests ZipLibraryFile on fixture archives. read_zip_entry either returns an entry's bytes or
 * fails with an error. The error's kind is Zip for lookup, encryption, method and
 * archive-structure failures, and Io for missing or unusable files, checksums and damaged
 * compressed data. Further tests show that one object keeps its archive open after a successful
 * read and retries a failed open on the next read. With a shared ZipDirectoryCache, a file
 * rewritten under the same path is read anew.
 */
#include "zip/zip_library_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"
#include "zip/zip_directory_cache.hpp"

namespace velmarox {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Every archive name below is joined to this directory, so an empty name leaves the directory
// itself.
const fs::path fixtures = fs::path(VELMAROX_FIXTURES_DIR) / "zip";

std::string library_text() {
    return read_file(fixtures / "velmarox.yaml");
}
// The stand-in clip that make_fixtures.py puts into the archives.
std::string clip_bytes() {
    // Ten header bytes are followed by the bytes 0 to 63. The explicit length keeps the embedded
    // zeros, where the C-string constructor would stop at the first one.
    std::string clip("ID3\x04\0\0\0\0\0\0", 10);
    for (int i = 0; i < 64; ++i) clip += static_cast<char>(i);
    return clip;
}
std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Holds either the exact content an entry must have or the kind and a cause fragment its error
// must have; content() and failure() build the two forms.
struct Expected {
    std::optional<std::string> bytes;  // the entry's content, or else:
    AppError::Kind kind = AppError::Kind::Io;
    std::string cause_part;  // a piece of the error's cause
};

Expected content(std::string bytes) {
    return {std::move(bytes), {}, {}};
}
Expected failure(AppError::Kind kind, std::string cause_part) {
    return {std::nullopt, kind, std::move(cause_part)};
}

TEST(ZipLibraryFile, ReadsOrRefusesEachFixtureEntry) {
    using Kind = AppError::Kind;
    const std::string text = library_text();
    const std::string password = "Password required to decrypt file";
    // Entry names match exactly. A root lookup misses an entry nested under library/, case.zip
    // differs only in letter case, and a leading slash is not stripped.
    const struct {
        std::string archive;
        std::string entry;
        Expected expected;
    } cases[] = {
        {"stored.zip", "velmarox.yaml", content(text)},
        {"deflate.zip", "velmarox.yaml", content(text)},
        {"deflate64.zip", "velmarox.yaml", content(text)},
        {"bzip2.zip", "velmarox.yaml", content(text)},
        {"lzma.zip", "velmarox.yaml", content(text)},
        {"xz.zip", "velmarox.yaml", content(text)},
        {"zstd.zip", "velmarox.yaml", content(text)},
        {"zip64.zip", "velmarox.yaml", content(text)},
        {"zip64.zip", "s001.mp3", content(clip_bytes())},
        {"nested.zip", "library/velmarox.yaml", content(text)},
        {"case.zip", "Velmarox.yaml", content(text)},

        {"nested.zip", "velmarox.yaml", failure(Kind::Zip, "FileNotFound")},
        {"case.zip", "velmarox.yaml", failure(Kind::Zip, "FileNotFound")},
        {"stored.zip", "/velmarox.yaml", failure(Kind::Zip, "FileNotFound")},
        {"encrypted-traditional.zip", "velmarox.yaml", failure(Kind::Zip, password)},
        {"encrypted-aes.zip", "velmarox.yaml", failure(Kind::Zip, password)},
        {"ppmd.zip", "velmarox.yaml", failure(Kind::Zip, "Compression method not supported")},
        {"bad-local-header.zip", "velmarox.yaml", failure(Kind::Zip, "Invalid local file header")},
        {"multi-disk.zip", "velmarox.yaml", failure(Kind::Zip, "Multi-disk")},
        {"not-a-zip.zip", "velmarox.yaml", failure(Kind::Zip, "InvalidArchive")},
        {"truncated.zip", "velmarox.yaml", failure(Kind::Zip, "InvalidArchive")},
        {"missing.zip", "velmarox.yaml", failure(Kind::Io, "NotFound")},
        {"", "velmarox.yaml", failure(Kind::Io, "IsADirectory")},
        {"/dev/null", "velmarox.yaml", failure(Kind::Io, "not a regular file")},
        {"damaged.zip", "huge", failure(Kind::Zip, "larger than 512 MiB")},

        {"crc-mismatch.zip", "velmarox.yaml", failure(Kind::Io, "Invalid checksum")},
        {"damaged.zip", "bad-deflate", failure(Kind::Io, "invalid block type")},
        {"damaged.zip", "bad-deflate64", failure(Kind::Io, "invalid block type")},
        {"damaged.zip", "bad-bzip2", failure(Kind::Io, "bzip2")},
        {"damaged.zip", "bad-xz", failure(Kind::Io, "InvalidData")},
        {"damaged.zip", "bad-zstd", failure(Kind::Io, "unexpected end of compressed data")},
        {"damaged.zip", "truncated-deflate", failure(Kind::Io, "unexpected end of compressed data")},
        {"damaged.zip", "longer-than-declared", failure(Kind::Io, "longer than its declared size")},
        {"damaged.zip", "shorter-than-declared", failure(Kind::Io, "shorter than its declared size")},
        {"damaged.zip", "longer-stored", failure(Kind::Io, "longer than its declared size")},
        {"damaged.zip", "data-past-end", failure(Kind::Io, "UnexpectedEof")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive + " / " + c.entry);
        // fs::path's operator/ replaces the left side when the right side is absolute, so
        // "/dev/null" is opened as itself. Each case gets a fresh object.
        ZipLibraryFile file((fixtures / c.archive).string());
        const auto result = file.read_zip_entry(c.entry);
        if (c.expected.bytes) {
            // ASSERT ends the case before a missing value could be dereferenced.
            ASSERT_TRUE(result.has_value()) << result.error().debug();
            EXPECT_EQ(as_text(*result), *c.expected.bytes);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind(), c.expected.kind) << result.error().debug();
            // The cause is only searched for the fragment, so the rest of the message may vary
            // without failing the case.
            EXPECT_NE(result.error().cause().find(c.expected.cause_part), std::string::npos)
                << result.error().debug();
        }
    }
}

// In both archives the library entry fails while the clip in the same object still reads, so one
// refused entry leaves the archive usable.
TEST(ZipLibraryFile, EncryptedLibraryLeavesPlainClipsReadable) {
    for (const char* archive : {"encrypted-traditional.zip", "encrypted-aes.zip"}) {
        ZipLibraryFile file((fixtures / archive).string());
        EXPECT_FALSE(file.read_zip_entry("velmarox.yaml").has_value()) << archive;
        const auto clip = file.read_zip_entry("s001.mp3");
        ASSERT_TRUE(clip.has_value()) << archive << ": " << clip.error().debug();
        EXPECT_EQ(as_text(*clip), clip_bytes());
    }
}

TEST(ZipLibraryFile, Deflate64CopiesFromBeyondThirtyTwoKibibytes) {
    // The second half repeats the first from 33,000 bytes back, which plain deflate cannot reach.
    ZipLibraryFile file((fixtures / "deflate64.zip").string());
    const auto long_text = file.read_zip_entry("long.txt");
    ASSERT_TRUE(long_text.has_value()) << long_text.error().debug();
    ASSERT_EQ(long_text->size(), 66000U);
    // The size check guarantees two halves of 33,000 bytes each, and the first half must equal the
    // second byte for byte.
    EXPECT_TRUE(std::equal(long_text->begin(), long_text->begin() + 33000, long_text->begin() + 33000));
}

TEST(ZipLibraryFile, KeepsTheArchiveOpenAfterTheFirstRead) {
    TempDir dir;
    const fs::path copy = dir / "library.velmarox.zip";
    // A copy in a temporary directory is used, so removing it leaves the fixture untouched.
    fs::copy_file(fixtures / "stored.zip", copy);
    ZipLibraryFile file(copy.string());
    ASSERT_TRUE(file.read_zip_entry("velmarox.yaml").has_value());
    // The path is unlinked after the first read; on POSIX a descriptor that is already open still
    // reads the unlinked file.
    fs::remove(copy);
    // The object reads on from the archive it opened; a fresh one finds no file.
    EXPECT_TRUE(file.read_zip_entry("s001.mp3").has_value());
    const auto fresh = ZipLibraryFile(copy.string()).read_zip_entry("velmarox.yaml");
    ASSERT_FALSE(fresh.has_value());
    // A missing file is an Io error, not a Zip one.
    EXPECT_EQ(fresh.error().kind(), AppError::Kind::Io);
}

TEST(ZipLibraryFile, FailedOpeningIsRetriedOnTheNextRead) {
    TempDir dir;
    const fs::path later = dir / "later.velmarox.zip";
    ZipLibraryFile file(later.string());
    // The first read fails because the file does not exist yet. That failure is not kept, so once
    // the archive is copied in, the same object's next read succeeds.
    ASSERT_FALSE(file.read_zip_entry("velmarox.yaml").has_value());
    fs::copy_file(fixtures / "deflate.zip", later);
    const auto text = file.read_zip_entry("velmarox.yaml");
    ASSERT_TRUE(text.has_value()) << text.error().debug();
    EXPECT_EQ(as_text(*text), library_text());
}

TEST(ZipDirectoryCache, ArchiveRewrittenUnderTheSamePathIsReadAnew) {
    // Capitalizes the first letter of every occurrence of the name, so "velmarox.yaml" becomes
    // "Velmarox.yaml" in the local header and in the directory, with the length unchanged.
    const auto rename_entry_in_place = [](const fs::path& archive) {
        // Same size and inode: the entry's name changes in its local header and in the directory.
        std::string bytes = read_file(archive);
        // The search resumes at the replaced position. That text no longer matches once it starts
        // with 'V', so the loop moves on and misses no occurrence.
        for (auto at = bytes.find("velmarox.yaml"); at != std::string::npos; at = bytes.find("velmarox.yaml", at))
            bytes[at] = 'V';
        struct stat before {};
        ASSERT_EQ(::stat(archive.c_str(), &before), 0);
        // Opening with in|out does not truncate, so the same-length bytes overwrite the file in
        // place, keeping its size and inode.
        std::ofstream(archive, std::ios::binary | std::ios::in | std::ios::out) << bytes;
        // Even the modification time is set back: only the change time tells.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    };
    const struct {
        std::string name;
        std::function<void(const fs::path&)> rewrite;
        std::string entry_now;
    } cases[] = {
        {"another archive copied over it",
         [](const fs::path& archive) {
             // nested.zip keeps the library under library/, so after the copy only that name finds
             // it.
             fs::copy_file(fixtures / "nested.zip", archive, fs::copy_options::overwrite_existing);
         },
         "library/velmarox.yaml"},
        {"an entry renamed in place", rename_entry_in_place, "Velmarox.yaml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path archive = dir / "library.velmarox.zip";
        fs::copy_file(fixtures / "stored.zip", archive);
        ZipDirectoryCache cache;
        // A first read goes through a short-lived object that shares the cache, before the
        // rewrite; the object below uses the same cache after the rewrite.
        ASSERT_TRUE(ZipLibraryFile(archive.string(), &cache).read_zip_entry("velmarox.yaml").has_value());
        c.rewrite(archive);

        ZipLibraryFile file(archive.string(), &cache);
        const auto now = file.read_zip_entry(c.entry_now);
        ASSERT_TRUE(now.has_value()) << now.error().debug();
        EXPECT_EQ(as_text(*now), library_text());
        // The old name must now be reported as FileNotFound, so the rewritten directory is the one
        // in use.
        const auto gone = file.read_zip_entry("velmarox.yaml");
        ASSERT_FALSE(gone.has_value());
        EXPECT_NE(gone.error().cause().find("FileNotFound"), std::string::npos) << gone.error().debug();
    }
}

}  // namespace
}  // namespace velmarox
