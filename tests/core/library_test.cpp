/*
 * Checks the JSON written for a library record and a warning: keys in a fixed order, absent
 * optional texts as null, and strings escaped. A path that is not valid UTF-8 is refused with a
 * Json error rather than written.
 */
#include <gtest/gtest.h>

#include "library/library.hpp"

namespace velmarox {
namespace {

TEST(LibraryJson, WritesEveryKeyInOrderWithNullForAbsentTexts) {
    // The first sentence has no id and no audio, so both must be null. The second has an empty id,
    // which must stay "" and not become null.
    const LibraryWithMeta meta{
        Library{"題\"", "", {{std::nullopt, "a\\b", "訳", std::nullopt}, {"", "t", "u", "c.mp3"}}},
        "/lib/x.velmarox.zip", "x.velmarox.zip", FileType::Zip};
    JsonWriter out;
    ASSERT_TRUE(write_json(out, meta));
    EXPECT_EQ(out.text(),
              R"({"library":{"title":"題\"","description":"","sentence_infos":[)"
              R"({"id":null,"text":"a\\b","translation":"訳","audio_path":null},)"
              R"({"id":"","text":"t","translation":"u","audio_path":"c.mp3"}]},)"
              R"("path":"/lib/x.velmarox.zip","relative_path":"x.velmarox.zip","filetype":"zip"})");

    JsonWriter warning;
    ASSERT_TRUE(write_json(warning, LibraryWarning{"/lib/a.velmarox.yaml", "warning Some(\"x\"): Yaml(y)"}));
    EXPECT_EQ(warning.text(), R"j({"path":"/lib/a.velmarox.yaml","message":"warning Some(\"x\"): Yaml(y)"})j");
}

TEST(LibraryJson, RefusesAPathThatIsNotUtf8) {
    JsonWriter out;
    const auto written = write_json(out, LibraryWarning{"/lib/\xff.velmarox.yaml", "m"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().debug(), "Json(path contains invalid UTF-8 characters)");
}

}  // namespace
}  // namespace velmarox
