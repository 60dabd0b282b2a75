#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "commands/library_commands.hpp"
#include "library/library_scan.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

namespace fs = std::filesystem;

// The reply as load_library_files sends it, written from the records the scan gives.
std::string listing_reply(const LibraryListing& listing) {
    JsonWriter out;
    out.begin_object().key("library_with_metas").begin_array();
    for (const auto& library : listing.library_with_metas) EXPECT_TRUE(write_json(out, library));
    out.end_array().key("warnings").begin_array();
    for (const auto& warning : listing.warnings) EXPECT_TRUE(write_json(out, warning));
    out.end_array().end_object();
    return std::move(out).take();
}

// Many files over few workers: every file is loaded once and both lists come back in path
// order, whatever the pool size. A few long libraries keep one worker busy while the others
// finish the files after them.
TEST(ScanLibraries, KeepsPathOrderAcrossWorkers) {
    testing::TempDir dir;
    const std::string root = (dir / "lib").string();
    fs::create_directories(root);
    std::vector<std::string> good;
    std::vector<std::string> bad;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "lib" + std::to_string(i * 7919 % 1000) + ".velmarox.yaml";
        const bool broken = i % 10 == 3;
        std::string text = "title: " + std::to_string(i) + "\ndescription: 'say \"" + std::to_string(i) +
                           "\"'\nsentence_infos:\n";
        for (int s = 0; s < (i % 25 == 0 ? 3000 : i % 3); ++s)
            text += "- {text: t" + std::to_string(s) + ", translation: 訳}\n";
        testing::write_file(fs::path(root) / name, broken ? "title: [\n" : text);
        (broken ? bad : good).push_back(root + "/" + name);
    }
    std::sort(good.begin(), good.end());
    std::sort(bad.begin(), bad.end());

    for (unsigned threads : {1u, 4u}) {
        WorkerPool pool(threads);
        const auto listing = scan_libraries(root, pool);
        ASSERT_TRUE(listing) << listing.error().debug();
        std::vector<std::string> paths;
        for (const auto& library : listing->library_with_metas) paths.push_back(library.path);
        EXPECT_EQ(paths, good) << threads;
        std::vector<std::string> warned;
        for (const auto& warning : listing->warnings) warned.push_back(warning.path);
        EXPECT_EQ(warned, bad) << threads;

        // The reply, written record by record on the workers, is those records in the same order.
        const Answer answer = library_list_answer(root, pool);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.json, listing_reply(*listing)) << threads;
        const auto reply = nlohmann::json::parse(answer.json);
        std::vector<std::string> replied;
        for (const auto& library : reply["library_with_metas"]) replied.push_back(library["path"]);
        EXPECT_EQ(replied, good) << threads;
        replied.clear();
        for (const auto& warning : reply["warnings"]) replied.push_back(warning["path"]);
        EXPECT_EQ(replied, bad) << threads;
    }
}

TEST(ScanLibraries, ReportsFilesThatCannotBeReadAsWarnings) {
    testing::TempDir dir;
    const std::string root = dir.str();
    testing::write_file(dir / "utf16.velmarox.yaml", std::string("\xff\xfet\0i\0", 6));
    const auto listing = scan_libraries(root, process_worker_pool());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->warnings.size(), 1u);
    EXPECT_EQ(listing->warnings[0].message,
              "warning Some(\"" + root +
                  "/utf16.velmarox.yaml\"): Io(Custom { kind: InvalidData, error: \"stream did not contain valid "
                  "UTF-8\" })");
}

}  // namespace
}  // namespace velmarox
