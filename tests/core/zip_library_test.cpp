/*
 * Tests the library layer on zip fixtures. read_zip_library reads and parses the archive's root
 * velmarox.yaml, passes on the zip reader's errors and adds an Io error for text that is not
 * UTF-8. load_zip_library turns a failure into a LibraryWarning carrying the archive path.
 */
#include <gtest/gtest.h>

#include "library/library_files.hpp"

namespace velmarox {
namespace {

// Which error kind each archive's library entry gives; the zip reader's own cases are tested
// with the reader, these are the ones the library layer adds or passes on.
TEST(ReadZipLibrary, ReadsTheRootEntryAsUtf8Yaml) {
    struct Case {
        const char* fixture;
        std::optional<AppError::Kind> error;
        std::string_view cause_part;
    };
    const Case cases[] = {
        {"deflate.zip", std::nullopt, ""},
        {"nested.zip", AppError::Kind::Zip, ""},
        {"case.zip", AppError::Kind::Zip, ""},
        {"utf16.zip", AppError::Kind::Io, "stream did not contain valid UTF-8"},
        {"encrypted-aes.zip", AppError::Kind::Zip, "Password required to decrypt file"},
        {"not-a-zip.zip", AppError::Kind::Zip, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The fixture directory macro is a string literal, so it joins "/zip/" at compile time.
        ZipLibraryFile file(std::string(VELMAROX_FIXTURES_DIR "/zip/") + c.fixture);
        const auto library = read_zip_library(file);
        if (!c.error) {
            ASSERT_TRUE(library) << library.error().debug();
            EXPECT_EQ(library->title, "Zip fixture library");
            EXPECT_EQ(library->sentence_infos.at(0).id, "s001");
            continue;
        }
        ASSERT_FALSE(library);
        EXPECT_EQ(library.error().kind(), *c.error) << library.error().debug();
        // An empty cause_part matches any cause, so those rows check only the error kind.
        EXPECT_NE(library.error().cause().find(c.cause_part), std::string::npos) << library.error().debug();
    }
}

TEST(ReadZipLibrary, FailureBecomesAWarningNamingThePath) {
    const std::string path = VELMAROX_FIXTURES_DIR "/zip/case.zip";
    const auto loaded = load_zip_library(path, "case.zip");
    const auto* warning = std::get_if<LibraryWarning>(&loaded);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->path, path);
    // The message starts with the path in a quoted Some(...) and then the Zip error; the prefix
    // check fixes this format without depending on the cause text.
    EXPECT_TRUE(warning->message.starts_with("warning Some(\"" + path + "\"): Zip(")) << warning->message;
}

}  // namespace
}  // namespace velmarox
