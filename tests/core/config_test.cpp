/*
 * Covers the settings file: how ConfigImpl saves itself, how load_config_file and
 * parse_config_file read text back and what they refuse, how load_config_or_default falls back
 * with one stderr line, and how read_config_impl reads the request forms. The save tests check
 * that a failed or refused save leaves the previous file and no stray file behind. Those cases
 * include links, FIFOs, folders that take no new file, and writes cut short by a file size limit.
 * TempDir gives each test its own folder; LockedFolder makes a folder refuse new files where the
 * file system allows it.
 */
#include "config/config.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "config/config_file.hpp"
#include "support/locked_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using namespace std::string_view_literals;
using testing::LockedFolder;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Counts occurrences that do not overlap: each search resumes after the previous match, so "aa" in
// "aaaa" counts 2.
std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(ConfigFile, SavedRecordsReadBackEqual) {
    // Empty texts, escaped quotes, non-ASCII text, control characters, an embedded NUL (kept by
    // the sv literal) and DEL must all come back unchanged after a save and a load.
    const ConfigImpl cases[] = {
        {"/home/u/velmarox", std::nullopt},
        {"/home/u/velmarox", "en-us-female"},
        {"", ""},
        {"C:\\Users\\\"ユーザー\"\\velmarox", "Microsoft Haruka"},
        {std::string("tab\there\x01 nul\0 del\x7F"sv), "\b\f\n\r"},
    };
    TempDir dir;
    const std::string path = (dir / "config.json").string();
    for (const auto& config : cases) {
        // Every case overwrites the same file, so the loop also checks that a save replaces
        // earlier content.
        ASSERT_TRUE(config.save(path).has_value());
        const auto loaded = load_config_file(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().debug();
        EXPECT_EQ(*loaded, config) << config.library_root_path_value;
    }
}

TEST(ConfigFile, WritesTheExactLayout) {
    TempDir dir;
    const std::string path = (dir / "config.json").string();
    ASSERT_TRUE(ConfigImpl("C:\\Users\\\"山田\"\\velmarox", std::nullopt).save(path).has_value());
    // The layout is fixed: two-space indentation, keys in this order, no trailing newline,
    // backslashes and quotes escaped, and non-ASCII written as raw UTF-8.
    EXPECT_EQ(read_file(path), "{\n  \"library_root_path\": \"C:\\\\Users\\\\\\\"山田\\\"\\\\velmarox\",\n"
                               "  \"voice_id\": null\n}");
    ASSERT_TRUE(ConfigImpl("/v", std::string("a\x1f\x7F" "é")).save(path).has_value());
    EXPECT_EQ(read_file(path), "{\n  \"library_root_path\": \"/v\",\n  \"voice_id\": \"a\\u001f\x7F" "é\"\n}");
    // Only the settings file is left in the folder: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ConfigFile, CompactFormForReplies) {
    // The compact form has no spaces, keeps the same key order and writes a missing voice as null.
    EXPECT_EQ(config_compact_json({"C:\\v", std::nullopt}), R"({"library_root_path":"C:\\v","voice_id":null})");
    EXPECT_EQ(config_compact_json({"/v", "日本語"}), R"({"library_root_path":"/v","voice_id":"日本語"})");
}

TEST(ConfigFile, AcceptsObjectsWithExtraKeysAndTwoElementArrays) {
    const struct {
        std::string text;
        ConfigImpl expected;
    } cases[] = {
        {R"({"library_root_path":"/l"})", {"/l", std::nullopt}},
        {" \t\r\n{\"voice_id\":null,\"library_root_path\":\"/l\"}\n\r\t ", {"/l", std::nullopt}},
        {R"({"extra":{"a":[1,{"b":null}],"a":2},"voice_id":"v","x":-1.5e300,"library_root_path":"/l","extra":[]})",
         {"/l", "v"}},
        {R"({"Library_Root_Path":1,"library_root_path":"/l"})", {"/l", std::nullopt}},
        {R"(["/l",null])", {"/l", std::nullopt}},
        {R"(["/l","v"])", {"/l", "v"}},
        {R"({"library_root_path":"\u65e5\ud83d\ude00"})", {"日😀", std::nullopt}},
    };
    for (const auto& c : cases) {
        // parse_config_file takes the text directly, so no file is needed here.
        const auto parsed = parse_config_file(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().debug();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(ConfigFile, MalformedFilesFallBackToTheDefaultWithOneMessage) {
    // Every case must yield the default record and exactly one message naming the path and a Json
    // error; cause is a fragment that must appear in that message.
    const struct {
        std::string_view name;
        std::string text;
        std::string_view cause;  // part of the Json error's debug form
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"library_root_path\":\"/l\"}", "byte-order mark"},
        {"empty", "", "unexpected end of input"},
        {"only white space", " \n", "unexpected end of input"},
        {"trailing garbage", "{\"library_root_path\":\"/l\"} x", "syntax error"},
        {"two values", "{\"library_root_path\":\"/l\"}{}", "syntax error"},
        {"missing folder", "{\"voice_id\":\"v\"}", "missing field `library_root_path`"},
        {"repeated folder", "{\"library_root_path\":\"/a\",\"library_root_path\":\"/b\"}",
         "duplicate field `library_root_path`"},
        {"repeated voice", "{\"voice_id\":null,\"library_root_path\":\"/a\",\"voice_id\":\"v\"}",
         "duplicate field `voice_id`"},
        {"number as voice", "{\"library_root_path\":\"/l\",\"voice_id\":3}", "invalid type: integer `3`"},
        {"number as folder", "{\"library_root_path\":1.5}", "invalid type: floating point `1.5`"},
        {"one element", "[\"/l\"]", "invalid length 1, expected struct ConfigImpl with 2 elements"},
        {"three elements", "[\"/l\",null,null]", "invalid length 3, expected fewer elements in array"},
        {"plain text", "\"/l\"", "expected struct ConfigImpl"},
        {"null", "null", "expected struct ConfigImpl"},
        {"bad UTF-8", "{\"library_root_path\":\"\xC3\x28\"}", "invalid string"},
        {"lone surrogate", "{\"library_root_path\":\"\\ud800\"}", "surrogate"},
        {"deep nesting", "{\"x\":" + std::string(600, '[') + std::string(600, ']') + ",\"library_root_path\":\"/l\"}",
         "nested deeper than 512 levels"},
        {"NUL then garbage", std::string("{\"library_root_path\":\"/l\"}\0x"sv), "NUL byte at offset 26"},
        {"unterminated", "{\"library_root_path\":\"/l\"", "unexpected end of input"},
    };
    TempDir dir;
    const std::string path = (dir / "config.json").string();
    const ConfigImpl expected_default = default_config();
    for (const auto& c : cases) {
        write_file(path, c.text);
        ::testing::internal::CaptureStderr();
        // Capture starts afresh around each load, so the message count is per case.
        const ConfigImpl loaded = load_config_or_default(path);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, expected_default) << c.name;
        // Exactly one message, so a fallback that logged twice would fail here.
        EXPECT_EQ(count_of(err, "failed to open the config file from "), 1u) << c.name;
        EXPECT_TRUE(err.starts_with("failed to open the config file from \"" + path + "\" because Json(\""))
            << c.name << ": " << err;
        EXPECT_TRUE(err.ends_with("\"). using default")) << c.name << ": " << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << c.name << ": " << err;
    }
}

TEST(ConfigFile, DepthLimitIsInclusive) {
    // nested(d) is one object holding d - 1 nested arrays. With the 512 levels the deep-nesting
    // message names, nested(512) is the object plus 511 arrays, exactly 512 levels.
    const auto nested = [](std::size_t depth) {
        return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + ",\"library_root_path\":\"/l\"}";
    };
    EXPECT_TRUE(parse_config_file(nested(max_config_depth)).has_value());
    EXPECT_FALSE(parse_config_file(nested(max_config_depth + 1)).has_value());
    // Far deeper input is refused without exhausting anything.
    EXPECT_FALSE(parse_config_file(std::string(1'000'000, '[')).has_value());
}

TEST(ConfigFile, UnreadableFilesAreIoErrors) {
    TempDir dir;
    const std::string missing = (dir / "missing.json").string();
    // A missing file gives an Io error whose debug form mirrors the OS error, here code 2,
    // NotFound.
    const auto not_found = load_config_file(missing);
    ASSERT_FALSE(not_found.has_value());
    EXPECT_EQ(not_found.error().debug(),
              "Io(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })");

    std::filesystem::create_directory(dir / "folder.json");
    // Reading a folder also fails as Io; only the kind is checked.
    const auto folder = load_config_file((dir / "folder.json").string());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), AppError::Kind::Io);

    // Settings padded to the bound are read; one byte more and the file is not a settings file.
    std::string padded = "{\"library_root_path\":\"/p\"}";
    // Padded with spaces to exactly max_config_file_bytes; trailing whitespace is valid JSON, so
    // only the size is under test.
    padded.resize(max_config_file_bytes, ' ');
    write_file(dir / "padded.json", padded);
    EXPECT_TRUE(load_config_file((dir / "padded.json").string()).has_value());
    write_file(dir / "padded.json", padded + ' ');
    // One byte over the bound gives an Io FileTooLarge error, not a Json one.
    const auto too_long = load_config_file((dir / "padded.json").string());
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().debug(),
              "Io(Os { code: 27, kind: FileTooLarge, message: \"File too large\" })");

    ::testing::internal::CaptureStderr();
    // The quote in the file name shows up escaped as \' in the message, which prints the path in
    // its debug form.
    load_config_or_default((dir / "it's.json").string());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "failed to open the config file from \"" + dir.str() +
                  "/it\\'s.json\" because Io(Os { code: 2, kind: NotFound, message: \"No such file or "
                  "directory\" }). using default");
}

// Every case of the JSON parsing test suite: refused cases never pass as settings, accepted
// cases pass the JSON stage (the settings shape may still refuse them), nothing crashes.
TEST(ConfigFile, JsonTestSuiteCorpus) {
    // The corpus is looked for beside the source tree, then at a fixed folder; with neither
    // present the test is skipped rather than failed.
    std::filesystem::path corpus = std::filesystem::path(VELMAROX_SOURCE_DIR) / "../shared/corpora";
    if (!std::filesystem::is_directory(corpus)) corpus = "/work/shared/corpora";
    corpus /= "JSONTestSuite/test_parsing";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = read_file(entry.path());
        const auto as_json = parse_config_json(bytes);
        const auto as_settings = parse_config_file(bytes);
        // Files starting n_ must be refused at both stages, files starting y_ must pass the JSON
        // stage, and the rest may go either way.
        if (name.starts_with("n_")) {
            EXPECT_FALSE(as_json.has_value()) << name;
            EXPECT_FALSE(as_settings.has_value()) << name;
        } else if (name.starts_with("y_")) {
            EXPECT_TRUE(as_json.has_value()) << name << ": " << as_json.error();
        }
        // Whatever the case, a settings refusal is a Json error whose debug form holds no newline.
        if (!as_settings) {
            EXPECT_EQ(as_settings.error().kind(), AppError::Kind::Json) << name;
            EXPECT_EQ(as_settings.error().debug().find('\n'), std::string::npos) << name;
        }
        ++seen;
    }
    // Requiring more than 300 files catches a folder that is found but empty.
    EXPECT_GT(seen, 300);
}

TEST(ConfigFile, SaveCreatesMissingFoldersWithOneLine) {
    TempDir dir;
    const std::filesystem::path folder = dir / "a" / "b" / "net.velmarox.app";
    ::testing::internal::CaptureStderr();
    // The first save creates a, a/b and net.velmarox.app and prints a single line naming the
    // deepest folder.
    ASSERT_TRUE(ConfigImpl("/l", std::nullopt).save((folder / "config.json").string()).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "created missing directories: \"" + folder.string() + "\"\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "config.json"));

    ::testing::internal::CaptureStderr();
    // A second save into the existing folder prints nothing.
    ASSERT_TRUE(ConfigImpl("/m", std::nullopt).save((folder / "config.json").string()).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ConfigFile, FailedSavesAreIoErrorsAndLeaveTheFileAlone) {
    TempDir dir;
    write_file(dir / "blocker", "x");
    // A path under a regular file cannot be saved to; only the Io( prefix of the error is checked.
    const auto under_file = ConfigImpl("/l", std::nullopt).save((dir / "blocker" / "config.json").string());
    ASSERT_FALSE(under_file.has_value());
    EXPECT_EQ(under_file.error().debug().substr(0, 3), "Io(");

    std::filesystem::create_directory(dir / "config.json");
    const auto onto_folder = ConfigImpl("/l", std::nullopt).save((dir / "config.json").string());
    ASSERT_FALSE(onto_folder.has_value());
    EXPECT_EQ(onto_folder.error().kind(), AppError::Kind::Io);
    // The folder standing at the settings path is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.json"));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ConfigFile, SavesOnlyWhatTheNextLoadReadsBack) {
    // A folder text that makes the written file exactly `file_bytes` long.
    const std::size_t frame = config_file_text(ConfigImpl("", std::nullopt)).size();
    const auto folder_for = [frame](std::size_t file_bytes) { return std::string(file_bytes - frame, 'f'); };
    // A save is refused when the next load would refuse its text: one byte over the size bound, a
    // 5 MiB voice, or a folder that is not UTF-8. The file at the bound itself saves and reads
    // back.
    const struct {
        std::string_view name;
        ConfigImpl config;
        std::string refusal;  // part of the Json error; empty when the save goes through
    } cases[] = {
        {"as long as a settings file may be", {folder_for(max_config_file_bytes), std::nullopt}, ""},
        {"one byte longer",
         {folder_for(max_config_file_bytes + 1), std::nullopt},
         "Json(\"the settings take 4194305 bytes, more than the 4194304 a settings file may hold\")"},
        {"a voice of 5 MiB", {"/l", std::string(5 << 20, 'v')}, "a settings file may hold"},
        {"a folder that is not UTF-8", {"/\xC3\x28", std::nullopt}, "invalid string: ill-formed UTF-8 byte"},
    };
    TempDir dir;
    const std::string path = (dir / "config.json").string();
    for (const auto& c : cases) {
        // Each case starts from a fresh /kept file, so a refused case can show it unchanged.
        ASSERT_TRUE(ConfigImpl("/kept", "v").save(path).has_value());
        const std::string before = read_file(path);
        const auto saved = c.config.save(path);
        if (c.refusal.empty()) {
            ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error().debug();
            EXPECT_EQ(load_config_file(path), c.config) << c.name;
            continue;
        }
        ASSERT_FALSE(saved.has_value()) << c.name;
        EXPECT_EQ(saved.error().kind(), AppError::Kind::Json) << c.name;
        EXPECT_NE(saved.error().debug().find(c.refusal), std::string::npos)
            << c.name << ": " << saved.error().debug();
        EXPECT_EQ(read_file(path), before) << c.name;
        // One entry in the folder means the refused save left no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.name;
    }
}

TEST(ConfigFile, ReadOnlyFileIsNotReplaced) {
    // Root ignores the read-only mode, so the refusal cannot be shown as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    const auto path = dir / "config.json";
    write_file(path, "{\"library_root_path\":\"/old\"}");
    // Owner read only, while the folder stays writable: the save must still refuse with
    // PermissionDenied and keep the old text.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    const auto saved = ConfigImpl("/new", std::nullopt).save(path.string());
    ASSERT_FALSE(saved.has_value());
    EXPECT_NE(saved.error().debug().find("PermissionDenied"), std::string::npos);
    EXPECT_EQ(read_file(path), "{\"library_root_path\":\"/old\"}");
}

TEST(ConfigFile, SaveKeepsTheModeAndWritesThroughLinks) {
    namespace fs = std::filesystem;
    TempDir dir;
    const auto path = dir / "config.json";
    write_file(path, "{}");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ConfigImpl("/private", std::nullopt).save(path.string()).has_value());
    // The mode set before the save, owner read and write, is the mode after it.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(load_config_file(path.string()), ConfigImpl("/private", std::nullopt));

    // A relative link, through a second link: the file at the end gets the settings.
    fs::create_directory(dir / "dotfiles");
    write_file(dir / "dotfiles/velmarox.json", "{}");
    // middle.json points relatively into dotfiles, and linked.json points at middle.json by
    // absolute path; both links must survive the save.
    fs::create_symlink("dotfiles/velmarox.json", dir / "middle.json");
    fs::create_symlink(dir / "middle.json", dir / "linked.json");
    ASSERT_TRUE(ConfigImpl("/linked", std::nullopt).save((dir / "linked.json").string()).has_value());
    EXPECT_TRUE(fs::is_symlink(dir / "linked.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "middle.json"));
    EXPECT_EQ(load_config_file((dir / "dotfiles/velmarox.json").string()),
              ConfigImpl("/linked", std::nullopt));
}

// Renaming over a FIFO would put a plain file in its place; writing into one would save nothing.
TEST(ConfigFile, SaveThroughALinkToAFifoFailsAndTouchesNothing) {
    namespace fs = std::filesystem;
    // Runs once with the FIFO itself as the path and once through a relative link to it.
    for (const bool through_link : {true, false}) {
        SCOPED_TRACE(through_link ? "link to a FIFO" : "FIFO");
        TempDir dir;
        const auto fifo = dir / "pipe";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const auto path = through_link ? dir / "config.json" : fifo;
        if (through_link) fs::create_symlink("pipe", path);
        const auto saved = ConfigImpl("/new", std::nullopt).save(path.string());
        ASSERT_FALSE(saved.has_value());
        EXPECT_NE(saved.error().debug().find("not a regular file"), std::string::npos)
            << saved.error().debug();
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(fs::is_symlink(path), through_link);
        // Only the FIFO remains, plus the link when there is one: no temporary file and no
        // replacement.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), through_link ? 2 : 1);
    }
}

TEST(ConfigFile, SaveWritesInPlaceWhereTheFolderTakesNoNewFile) {
    TempDir dir;
    const auto folder = dir / "settings";
    std::filesystem::create_directory(folder);
    write_file(folder / "config.json", "{\"library_root_path\":\"/a much longer folder than the new one\"}");
    // LockedFolder makes the folder refuse new files; where the file system cannot do that, the
    // test skips.
    LockedFolder locked(folder);
    if (!locked.locked()) GTEST_SKIP() << "this file system cannot lock a folder";
    // Confirms the lock holds: creating any file in the folder must fail.
    ASSERT_LT(::open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644), 0);

    // The new text is shorter than the old one, so writing in place must also drop the old tail
    // for the file to match exactly.
    const auto saved = ConfigImpl("/short", std::nullopt).save((folder / "config.json").string());
    ASSERT_TRUE(saved.has_value()) << saved.error().debug();
    EXPECT_EQ(read_file(folder / "config.json"), config_file_text(ConfigImpl("/short", std::nullopt)));
}

// Lets this process write files no longer than `bytes`, the way a full disk stops a write part-way.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead
    // of ending the process; the old handler is kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the
        // soft one back.
        const rlimit limit{bytes, old_limit_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is raised back before the handler is restored, so no write can hit the low limit
    // once the signal is no longer ignored.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    void (*old_handler_)(int);
    rlimit old_limit_{};
};

TEST(ConfigFile, AWriteThatStopsPartWayLeavesTheFileAsItWas) {
    // Runs once with a folder that takes new files, so the save can write beside the file, and
    // once locked, so it must write in place.
    for (const bool folder_takes_new_files : {true, false}) {
        SCOPED_TRACE(folder_takes_new_files ? "beside the file" : "in place");
        TempDir dir;
        const auto folder = dir / "settings";
        std::filesystem::create_directory(folder);
        const std::string path = (folder / "config.json").string();
        ASSERT_TRUE(ConfigImpl("/kept", "v").save(path).has_value());
        const std::string before = read_file(path);
        std::optional<LockedFolder> locked;
        if (!folder_takes_new_files) {
            locked.emplace(folder);
            // A folder that cannot be locked skips only this pass, with continue, so the first
            // pass still counts.
            if (!locked->locked()) continue;  // this file system cannot lock a folder
        }
        {
            // 1024 bytes is below the file a 4096-byte folder makes, so the write stops part-way.
            const FileSizeLimit limit(1024);
            const auto saved = ConfigImpl("/" + std::string(4096, 'n'), std::nullopt).save(path);
            ASSERT_FALSE(saved.has_value());
            EXPECT_NE(saved.error().debug().find("FileTooLarge"), std::string::npos) << saved.error().debug();
        }
        // In both passes the old text is whole and config.json is the folder's only entry.
        EXPECT_EQ(read_file(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

TEST(ConfigFile, DefaultLibraryFolderFollowsTheProfileFolder) {
    const struct {
        std::optional<std::string> profile;
        std::string_view expected;
    } cases[] = {
        {"/home/u", "/home/u/velmarox"},
        {"/home/u/", "/home/u/velmarox"},
        {"/", "/velmarox"},
        {std::nullopt, "velmarox"},
        {"/home/\xFF", ""},
    };
    // The profile folder gets velmarox appended with one slash between, e.g. "/home/u/" gives
    // "/home/u/velmarox". No profile gives a bare relative velmarox, and a profile whose bytes are
    // not valid text gives an empty result.
    for (const auto& c : cases) EXPECT_EQ(default_library_root(c.profile), c.expected) << c.profile.value_or("none");
    const ConfigImpl fallback = default_config();
    // For default_config only the ending is checked, along with the missing voice.
    EXPECT_TRUE(fallback.library_root_path_value.ends_with("/velmarox"));
    EXPECT_FALSE(fallback.voice_id_value.has_value());
}

// read_config_impl reads an already parsed JSON value in either form. It reports refusals with the
// same texts that the save_config replies wrap.
TEST(ConfigRequest, ReadsBothFormsWithTheProtocolTexts) {
    using nlohmann::json;
    const struct {
        json value;
        std::optional<ConfigImpl> expected;
        std::string_view error;
    } cases[] = {
        {{{"library_root_path", "/l"}}, ConfigImpl{"/l", std::nullopt}, ""},
        {{{"library_root_path", "/l"}, {"voice_id", nullptr}, {"other", {1, 2}}}, ConfigImpl{"/l", std::nullopt}, ""},
        {json::array({"/l", "v"}), ConfigImpl{"/l", "v"}, ""},
        {json::array({"/l", nullptr}), ConfigImpl{"/l", std::nullopt}, ""},
        {{{"voice_id", "v"}}, std::nullopt, "missing field `library_root_path`"},
        {{{"library_root_path", "/l"}, {"voice_id", 1}}, std::nullopt, "invalid type: integer `1`, expected a string"},
        {json::array({"/l"}), std::nullopt, "invalid length 1, expected struct ConfigImpl with 2 elements"},
        {json::array(), std::nullopt, "invalid length 0, expected struct ConfigImpl with 2 elements"},
        {json::array({"/l", nullptr, 1}), std::nullopt, "invalid length 3, expected fewer elements in array"},
        {"x", std::nullopt, "invalid type: string \"x\", expected struct ConfigImpl"},
    };
    for (const auto& c : cases) {
        const auto read = read_config_impl(c.value);
        if (c.expected) {
            ASSERT_TRUE(read.has_value()) << c.value.dump() << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.value.dump();
        } else {
            ASSERT_FALSE(read.has_value()) << c.value.dump();
            EXPECT_EQ(read.error(), c.error) << c.value.dump();
        }
    }
}

}  // namespace
}  // namespace velmarox
