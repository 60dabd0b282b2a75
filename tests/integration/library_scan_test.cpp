/*
 * Runs the app's command runner as its own process with a temporary home whose config.json names
 * the library root, then checks the JSON answers and stderr. Each answer is either a reply or a
 * reject carrying a message and a name. The tests cover the sample written into a new folder,
 * which files are listed and in what order, warnings for broken libraries, a root that is a file,
 * a missing configuration folder, and paths holding a NUL byte.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/invoke_runner.hpp"
#include "support/temp_dir.hpp"

namespace velmarox::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A valid one-sentence library, written under many names so that listing depends on the name
// alone.
const std::string good_yaml = "title: Good\ndescription: d\nsentence_infos:\n- {id: x1, text: Hi., translation: やあ。}\n";

const json load_command = {{"cmd", "load_library_files"}, {"args", {{"req", json::object()}}}};

// A home whose config.json names `library_root`.
InvokeOptions with_library_root(const TempDir& home, const std::string& library_root) {
    fs::create_directories(home / ".config/net.velmarox.app");
    write_file(home / ".config/net.velmarox.app/config.json",
               json{{"library_root_path", library_root}, {"voice_id", nullptr}}.dump());
    return home_only(home.str());
}

std::vector<std::string> relative_paths(const json& reply) {
    std::vector<std::string> out;
    for (const auto& library : reply["library_with_metas"]) out.push_back(library["relative_path"]);
    return out;
}

TEST(LibraryScan, NewFolderGetsTheSampleOnceAndAnEmptyFolderStaysEmpty) {
    TempDir home;
    // Three levels that do not exist yet: the scan creates them all and writes the sample into the
    // last.
    const std::string root = (home / "deep/er/lib").string();
    const auto run = run_invoke({load_command}, with_library_root(home, root));
    ASSERT_EQ(run.answers.size(), 1u);
    const json& reply = run.answers[0]["reply"];
    ASSERT_EQ(reply["library_with_metas"].size(), 1u) << run.answers[0].dump();
    const json& sample = reply["library_with_metas"][0];
    EXPECT_EQ(sample["path"], root + "/example.velmarox.yaml");
    EXPECT_EQ(sample["relative_path"], "example.velmarox.yaml");
    EXPECT_EQ(sample["filetype"], "file");
    EXPECT_EQ(sample["library"]["title"], "サンプルライブラリ");
    EXPECT_EQ(sample["library"]["sentence_infos"].size(), 5u);
    // A plain YAML library has no audio, so audio_path is null.
    EXPECT_EQ(sample["library"]["sentence_infos"][0]["audio_path"], nullptr);
    EXPECT_EQ(reply["warnings"], json::array());
    EXPECT_EQ(read_file(fs::path(root) / "example.velmarox.yaml"),
              read_file(VELMAROX_FIXTURES_DIR "/library/example.velmarox.yaml"));

    // Once the folder exists, a deleted sample stays deleted.
    fs::remove(fs::path(root) / "example.velmarox.yaml");
    const auto again = run_invoke({load_command}, with_library_root(home, root));
    ASSERT_EQ(again.answers.size(), 1u);
    EXPECT_EQ(again.answers[0]["reply"].dump(), R"({"library_with_metas":[],"warnings":[]})");
    EXPECT_TRUE(fs::is_empty(root));
}

TEST(LibraryScan, ListsPlainLibraryFilesInPathOrderWithWarningsForBrokenOnes) {
    TempDir home;
    const fs::path root = home / "lib";
    fs::create_directories(root / "sub");
    fs::create_directories(root / "folder.velmarox.yaml");
    for (const char* name : {"b.velmarox.yaml", "B.velmarox.yaml", ".velmarox.yaml", "upper.VELMAROX.YAML",
                             "backup.velmarox.yaml.bak", "sub/nested.velmarox.yaml", "\xff.velmarox.yaml"})
        write_file(root / name, good_yaml);
    fs::create_symlink(root / "b.velmarox.yaml", root / "link.velmarox.yaml");
    fs::copy_file(VELMAROX_FIXTURES_DIR "/zip/deflate.zip", root / "a.velmarox.zip");
    write_file(root / "broken.velmarox.yaml", "title: [unclosed\n");
    // Plain YAML text under a .zip name, so reading it as a zip fails.
    write_file(root / "broken.velmarox.zip", good_yaml);

    const auto run = run_invoke({load_command}, with_library_root(home, root.string()));
    ASSERT_EQ(run.answers.size(), 1u);
    const json& reply = run.answers[0]["reply"];
    // Only files directly in the root, ending in lower-case .velmarox.yaml or .velmarox.zip, are
    // listed, in byte order: "." and capitals sort before lower case. Left out are the subfolder's
    // file, the folder, the upper-case suffix, the .bak, the symlink and the name with byte 0xff.
    EXPECT_EQ(relative_paths(reply), (std::vector<std::string>{".velmarox.yaml", "B.velmarox.yaml", "a.velmarox.zip",
                                                               "b.velmarox.yaml"}))
        << run.answers[0].dump();
    const json& zip = reply["library_with_metas"][2];
    EXPECT_EQ(zip["filetype"], "zip");
    EXPECT_EQ(zip["library"]["title"], "Zip fixture library");

    // Warnings also follow path order, so the YAML warning comes before the zip one.
    ASSERT_EQ(reply["warnings"].size(), 2u);
    const std::string yaml_path = (root / "broken.velmarox.yaml").string();
    const std::string zip_path = (root / "broken.velmarox.zip").string();
    EXPECT_EQ(reply["warnings"][0]["path"], yaml_path);
    EXPECT_TRUE(reply["warnings"][0]["message"].get<std::string>().starts_with("warning Some(\"" + yaml_path + "\"): Yaml("));
    EXPECT_EQ(reply["warnings"][1]["path"], zip_path);
    const std::string zip_message = reply["warnings"][1]["message"];
    EXPECT_TRUE(zip_message.starts_with("warning Some(\"" + zip_path + "\"): Zip(")) << zip_message;
    // Only the zip warning is printed, as it is, on a line of its own.
    EXPECT_EQ(run.stderr_text.find("broken.velmarox.yaml"), std::string::npos) << run.stderr_text;
    const auto printed = run.stderr_text.find(zip_message);
    ASSERT_NE(printed, std::string::npos) << run.stderr_text;
    // The zip message must start a line and be followed by a newline.
    EXPECT_TRUE(printed == 0 || run.stderr_text[printed - 1] == '\n') << run.stderr_text;
    EXPECT_EQ(run.stderr_text.substr(printed + zip_message.size(), 1), "\n");
}

TEST(LibraryScan, RefusesALibraryPathThatIsAFile) {
    TempDir home;
    const std::string root = (home / "not-a-folder").string();
    write_file(root, "x");
    const auto run = run_invoke({load_command}, with_library_root(home, root));
    ASSERT_EQ(run.answers.size(), 1u);
    // A root that exists but is a file is rejected as Generic, not replaced by a new folder.
    EXPECT_EQ(run.answers[0]["reject"],
              json({{"message", "failed to open data files: Io(Custom { kind: Other, error: \"library_path is not a "
                                "directory\" })"},
                    {"name", "Generic"}}));
    const std::string line = "library_path is not a directory: \"" + root + "\"\n";
    const auto first = run.stderr_text.find(line);
    ASSERT_NE(first, std::string::npos) << run.stderr_text;
    // The path line must be printed once, not twice.
    EXPECT_EQ(run.stderr_text.find(line, first + 1), std::string::npos);
}

TEST(LibraryScan, ZipLibraryWithoutItsRootEntryGivesAZipWarning) {
    TempDir home;
    const fs::path root = home / "lib";
    fs::create_directories(root);
    fs::copy_file(VELMAROX_FIXTURES_DIR "/zip/nested.zip", root / ".velmarox.zip");
    const auto run = run_invoke({load_command}, with_library_root(home, root.string()));
    ASSERT_EQ(run.answers.size(), 1u);
    const json& reply = run.answers[0]["reply"];
    EXPECT_EQ(reply["library_with_metas"], json::array());
    ASSERT_EQ(reply["warnings"].size(), 1u);
    EXPECT_EQ(reply["warnings"][0]["path"], (root / ".velmarox.zip").string());
    // Only the "): Zip(" part is checked, not the full message.
    EXPECT_NE(reply["warnings"][0]["message"].get<std::string>().find("): Zip("), std::string::npos);
}

TEST(LibraryCommands, NeedTheConfigurationFolder) {
    InvokeOptions options;
    // With neither variable set, the configuration folder cannot be found, so both commands are
    // rejected as Shell "unknown path".
    options.env["HOME"] = std::nullopt;
    options.env["XDG_CONFIG_HOME"] = std::nullopt;
    const json reveal = {{"cmd", "reveal_library_directory"}, {"args", {{"req", json::array()}}}};
    const auto run = run_invoke({load_command, reveal}, options);
    ASSERT_EQ(run.answers.size(), 2u);
    for (const auto& answer : run.answers)
        EXPECT_EQ(answer["reject"], json({{"message", "unknown path"}, {"name", "Shell"}})) << answer.dump();
}

// The system would read each path only up to the NUL: the scan would create and list the folder
// "missing", the reveal show it, and play read the sound fixture.
TEST(LibraryCommands, PathsHoldingANulByteAreRefused) {
    using namespace std::string_literals;
    TempDir home;
    const std::string refusal = "Custom { kind: InvalidInput, error: \"the path holds a NUL byte\" }";
    const json play = {
        {"cmd", "play"},
        {"args",
         {{"req",
           {{"library_path", VELMAROX_FIXTURES_DIR "/sound/sound.velmarox.zip\0.velmarox.zip"s},
            {"sentence_id", "s001"}}}}}};
    const json reveal = {{"cmd", "reveal_library_directory"}, {"args", {{"req", json::object()}}}};
    const struct {
        json command;
        std::string message;
    } cases[] = {
        {load_command, "failed to open data files: Io(" + refusal + ")"},
        {reveal, "failed to reveal library directory: " + refusal},
        {play, "Failed to get content: Io(" + refusal + ")"},
    };
    std::vector<json> commands;
    for (const auto& c : cases) commands.push_back(c.command);
    // The NUL follows "missing", so a path cut at the NUL would name a folder inside the temporary
    // home.
    const auto run = run_invoke(commands, with_library_root(home, (home / "missing").string() + "\0/lib"s));
    ASSERT_EQ(run.answers.size(), std::size(cases)) << run.stderr_text;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(run.answers[i]["reject"], json({{"message", cases[i].message}, {"name", "Generic"}}))
            << run.answers[i];
    // The refusal must come before anything is created at the part of the path before the NUL.
    EXPECT_FALSE(fs::exists(home / "missing"));
}

}  // namespace
}  // namespace velmarox::testing
