/*
 * Tests how the Linux platform opens an address in a browser. browser_commands splits a BROWSER
 * value into commands the way desktops write it. open_url tries those commands in turn: the first
 * that starts gets the address, and when none starts the first one's error is returned.
 * ScopedVariable sets or removes environment variables for one test and puts the prior values back
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/open_url.hpp"
#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using testing::TempDir;

// Sets or removes a variable of this process for the scope, then puts back what was there.
class ScopedVariable {
  public:
    // The old value is saved before the new one is set, so the destructor puts it back, or unsets
    // the variable if there was none.
    ScopedVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// ':' separates commands and spaces or tabs split words, with no shell quoting or variable
// expansion. %s becomes the address, even inside a word, and %% becomes %, while other % forms
// stay as they are. The address is appended only to a command holding no %s, and empty commands
// are dropped.
TEST(OpenUrl, BrowserValueListsCommandsAsDesktopsWriteThem) {
    // The address holds '%' of its own, which must reach the browser untouched.
    const std::string url = "https://dictionary.invalid/search?q=a%20b";
    using Commands = std::vector<std::vector<std::string>>;
    const struct {
        std::string_view browser;
        Commands expected;
    } cases[] = {
        {"firefox", {{"firefox", url}}},
        {"firefox --new-window", {{"firefox", "--new-window", url}}},
        {"prog %s", {{"prog", url}}},
        {"prog --url=%s --again %s", {{"prog", "--url=" + url, "--again", url}}},
        {"prog 100%% %d %", {{"prog", "100%", "%d", "%", url}}},
        {"first:second %s --x", {{"first", url}, {"second", url, "--x"}}},
        {" \ta  b\t: :: c ", {{"a", "b", url}, {"c", url}}},
        {"\"quoted name\" $HOME", {{"\"quoted", "name\"", "$HOME", url}}},
        {"", {}},
        {" : ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(browser_commands(c.browser, url), c.expected) << c.browser;
}

// Where GL is software the shell sets the web view's painting variable for itself, after the
// platform is made; the browser must not get it.
TEST(OpenUrl, TheFirstBrowserThatStartsGetsTheAddressAndTheEnvironmentOfTheStart) {
    TempDir dir;
    const auto script = dir / "browser.sh";
    const auto record = dir / "environment.txt";
    const auto arguments = dir / "arguments.txt";
    const auto ignored = dir / "ignored-signals.txt";
    // The script records its arguments and its ignored-signal mask from /proc. It writes the
    // environment to a .part file and then renames it, so the test's wait for the record never
    // sees a half-written file.
    testing::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + arguments.string() +
                                    "\"\nsed -n 's/^SigIgn:\\t//p' /proc/$$/status > \"" + ignored.string() +
                                    "\"\nenv > \"$0.part\" && mv \"$0.part\" \"" + record.string() + "\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // The first command names no program, so only the script, run with -n and the address, can
    // start.
    const std::string browser_value = "no-such-browser --new-window:" + script.string() + " -n %s";
    const ScopedVariable browser("BROWSER", browser_value);
    const ScopedVariable painting("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt);

    // setenv with 0 keeps an existing value, but the variable was just removed, so this sets it;
    // the ScopedVariable removes it again at the end.
    const auto platform = make_platform();
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    ASSERT_TRUE(platform->open_url("https://dictionary.invalid/search?q=word"));
    // The script runs on its own after open_url returns, so the test polls up to 500 times 10 ms,
    // about 5 seconds, for the record to appear.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testing::read_file(arguments), "-n\nhttps://dictionary.invalid/search?q=word\n");
    // The app ignores the file-size signal for itself only.
    const std::string ignored_mask = testing::read_file(ignored);
    // SigIgn is a hex mask in which signal n is bit n-1. The SIGXFSZ bit must be clear in the
    // browser.
    EXPECT_EQ(std::stoull(ignored_mask, nullptr, 16) & (1ull << (SIGXFSZ - 1)), 0u) << ignored_mask;
    // The leading newline lets every variable be matched as \nNAME=, including the first line of
    // the record.
    const std::string environment = "\n" + testing::read_file(record);
    EXPECT_NE(environment.find("\nBROWSER=" + browser_value + "\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("\nWEBKIT_SKIA_ENABLE_CPU_RENDERING="), std::string::npos) << environment;

    // An address the browser would get cut short is not handed over.
    EXPECT_EQ(platform->open_url(std::string("https://dictionary.invalid/\0x", 29)), std::unexpected(EINVAL));
}

// Both commands fail: the first names no program and the second is a directory. The result must be
// ENOENT, the first command's error, whatever the directory gives.
TEST(OpenUrl, WhenNoBrowserStartsTheFirstOnesErrorIsReported) {
    TempDir dir;
    const ScopedVariable browser("BROWSER", "no-such-browser %s:" + dir.str());
    EXPECT_EQ(make_platform()->open_url("https://dictionary.invalid/"), std::unexpected(ENOENT));
}

}  // namespace
}  // namespace velmarox
