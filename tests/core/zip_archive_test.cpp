/*
 * Runs the zip reader over two directories of public corpus archives. Each file is opened and
 * every entry is read, and the outcome of each step is recorded as text keyed by corpus and file
 * name. A sample of known outcomes is then checked: several compression methods, zip64 and comment
 * layouts, encrypted entries, multi-disk and inconsistent archives, and a file that is not a zip.
 */
#include "zip/zip_archive.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace velmarox {
namespace {

namespace fs = std::filesystem;

// Prefers the corpora beside the source tree and falls back to a fixed path; if the corpora are in
// neither place, the test skips.
fs::path corpora_dir() {
    const fs::path beside_source = fs::path(VELMAROX_SOURCE_DIR) / ".." / "shared" / "corpora";
    if (fs::is_directory(beside_source)) return beside_source;
    return "/work/shared/corpora";
}

// Opens the archive and reads every entry; the outcome of each as one line.
std::string read_everything(const fs::path& path) {
    auto archive = ZipArchive::open(path.string());
    // A failed open gives a single line, and no entries are read.
    if (!archive) return "open: " + archive.error().debug();
    std::string outcome;
    for (const ZipEntry& entry : archive->entries()) {
        const auto content = archive->read(entry);
        outcome += entry.name + ": ";
        // Every entry is read even after an earlier one fails, so one broken entry does not hide
        // the others.
        outcome += content ? std::to_string(content->size()) + " bytes" : content.error().debug();
        outcome += '\n';
    }
    return outcome;
}

// Public archives collected elsewhere, broken and unusual ones among them: each must be read
// or refused with an error, never crash (the sanitizer build runs this too). Archives made by
// other writers also check the methods and layouts against data we did not make ourselves.
TEST(ZipArchiveCorpus, EveryArchiveIsReadOrRefused) {
    const fs::path root = corpora_dir();
    if (!fs::is_directory(root / "zip-libzip-regress")) GTEST_SKIP() << "no zip corpora at " << root;
    std::map<std::string, std::string> outcomes;
    for (const char* corpus : {"zip-libzip-regress", "zip-go-archive-zip"}) {
        for (const auto& item : fs::directory_iterator(root / corpus)) {
            if (!item.is_regular_file()) continue;
            // The key joins corpus and file name, so equal file names in the two corpora do not
            // overwrite each other.
            outcomes[std::string(corpus) + "/" + item.path().filename().string()] =
                read_everything(item.path());
        }
    }
    // Requires more than 150 archives, so a partly present corpus fails instead of checking only a
    // few files.
    ASSERT_GT(outcomes.size(), 150U);

    const struct {
        std::string archive;
        std::string outcome_part;
    } known[] = {
        {"zip-libzip-regress/testfile-lzma.zip", "abac-repeat.txt: 64 bytes"},
        {"zip-libzip-regress/lzma-no-eos.zip", "testfile-with-eos.data: 206 bytes"},
        {"zip-libzip-regress/testfile-xz.zip", "abac-repeat.txt: 64 bytes"},
        {"zip-libzip-regress/testfile-zstd.zip", "abac-repeat.txt: 64 bytes"},
        {"zip-libzip-regress/testbzip2.zip", "abac-repeat.txt: 60 bytes"},
        {"zip-libzip-regress/streamed-zip64.zip", "-: 2 bytes"},
        {"zip-go-archive-zip/zip64-2.zip", "README: 36 bytes"},
        {"zip-libzip-regress/zip-in-archive-comment.zip", "test: 5 bytes"},
        {"zip-libzip-regress/encrypt-aes256.zip", "Password required to decrypt file"},
        {"zip-libzip-regress/encrypt-pkware-noentropy.zip", "Password required to decrypt file"},
        {"zip-libzip-regress/multidisk.zip", "open: Zip(UnsupportedArchive(\"Multi-disk"},
        {"zip-libzip-regress/incons-local-magic-bad.zip",
         "Zip(InvalidArchive(\"Invalid local file header\"))"},
        {"zip-libzip-regress/incons-central-crc.zip",
         "a: Io(Custom { kind: InvalidData, error: \"Invalid checksum\" })"},
        {"zip-libzip-regress/incons-zip64-checkcons-overflow.zip", "larger than 512 MiB"},
        {"zip-go-archive-zip/readme.notzip", "open: Zip(InvalidArchive("},
    };
    for (const auto& k : known) {
        ASSERT_TRUE(outcomes.contains(k.archive)) << k.archive;
        // Only a part of the recorded outcome is matched, such as one entry's size line or the
        // start of an open error; the rest of the text is left unchecked.
        EXPECT_NE(outcomes[k.archive].find(k.outcome_part), std::string::npos) << k.archive << ":\n"
                                                                               << outcomes[k.archive];
    }
}

}  // namespace
}  // namespace velmarox
