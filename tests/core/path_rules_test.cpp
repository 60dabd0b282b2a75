/*
 * Checks both path rule sets side by side. join must add a name to a base by each platform's
 * separator rules. compare must order paths component by component, comparing bytes within a
 * component and treating repeated separators as one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/path_rules.hpp"

namespace velmarox {
namespace {

TEST(PathRules, JoinsLikeEachPlatform) {
    struct Case {
        std::string_view base, name, posix, windows;
    };
    // Each row gives a base and a name with the POSIX and Windows results. An empty base yields
    // the name alone, and a trailing separator gets nothing added. POSIX treats a backslash as an
    // ordinary byte, so "C:\\" still gets a slash. Windows adds nothing after the bare drive "C:",
    // but "CC:" is no drive and gets a backslash.
    const Case cases[] = {
        {"/lib", "a.velmarox.yaml", "/lib/a.velmarox.yaml", "/lib\\a.velmarox.yaml"},
        {"/lib/", "a", "/lib/a", "/lib/a"},
        {"", "a", "a", "a"},
        {"C:", "a", "C:/a", "C:a"},
        {"C:\\lib", "a", "C:\\lib/a", "C:\\lib\\a"},
        {"C:\\", "a", "C:\\/a", "C:\\a"},
        {"lib\\", "a", "lib\\/a", "lib\\a"},
        {"CC:", "a", "CC:/a", "CC:\\a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(posix_path::join(c.base, c.name), c.posix) << c.base;
        EXPECT_EQ(windows_path::join(c.base, c.name), c.windows) << c.base;
    }
    // An absolute name replaces the base rather than being appended to it.
    EXPECT_EQ(posix_path::join("/lib", "/abs"), "/abs");
}

TEST(PathRules, OrdersComponentByComponentAsBytes) {
    // Sorted order; the plain byte order of whole texts differs for several of these.
    const std::vector<std::string> sorted{
        "/lib/B.velmarox.yaml", "/lib/a/b", "/lib/a-b", "/lib/a.velmarox.zip", "/lib/ab.velmarox.yaml",
        "/lib/b.velmarox.yaml", "/lib/b.velmarox.zip",  "/lib/é",   "relative",
    };
    // The reversed list must sort back to the listed order; stable_sort would leave any tie
    // reversed, so a tie would show as a failure. Example: as whole texts "/lib/a-b" sorts first,
    // since '-' is below '/', but by component "a" is a prefix of "a-b" and sorts first.
    std::vector<std::string> shuffled(sorted.rbegin(), sorted.rend());
    std::stable_sort(shuffled.begin(), shuffled.end(),
                     [](const auto& a, const auto& b) { return posix_path::compare(a, b) < 0; });
    EXPECT_EQ(shuffled, sorted);

    EXPECT_EQ(posix_path::compare("/lib//a", "/lib/a"), std::strong_ordering::equal);
    EXPECT_EQ(posix_path::compare("/lib", "/lib/a"), std::strong_ordering::less);
    // On Windows the backslashes split "a\\b" into "a" and "b", and "a" is a prefix of "a-b", so
    // the left side is less.
    EXPECT_EQ(windows_path::compare("C:\\lib\\a\\b", "C:/lib/a-b"), std::strong_ordering::less);
    EXPECT_EQ(windows_path::compare("C:\\lib\\a", "C:/lib/a"), std::strong_ordering::equal);
    // On POSIX "a\\b" is one component, and it is longer than "a" with "a" as its prefix, so it is
    // greater.
    EXPECT_EQ(posix_path::compare("/lib/a\\b", "/lib/a/b"), std::strong_ordering::greater);
}

}  // namespace
}  // namespace velmarox
