#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace velmarox {
namespace {

using testing::TempDir;

// Sets or removes a variable of this process for the scope, then puts back what was there.
class ScopedVariable {
  public:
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

// Where GL is software the shell sets the web view's painting variable for itself, after the
// platform is made; the browser must not get it.
TEST(OpenUrl, TheBrowserGetsTheEnvironmentOfTheStartNotTheAppsLaterChanges) {
    TempDir dir;
    const auto script = dir / "browser.sh";
    const auto record = dir / "environment.txt";
    testing::write_file(script,
                        "#!/bin/sh\nenv > \"$0.part\" && mv \"$0.part\" \"" + record.string() + "\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const ScopedVariable browser("BROWSER", script.string());
    const ScopedVariable painting("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt);

    const auto platform = make_platform();
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    ASSERT_TRUE(platform->open_url("https://dictionary.invalid/search?q=word"));
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string environment = "\n" + testing::read_file(record);
    EXPECT_NE(environment.find("\nBROWSER=" + script.string() + "\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("\nWEBKIT_SKIA_ENABLE_CPU_RENDERING="), std::string::npos) << environment;

    // An address the browser would get cut short is not handed over.
    EXPECT_EQ(platform->open_url(std::string("https://dictionary.invalid/\0x", 29)), std::unexpected(EINVAL));
}

}  // namespace
}  // namespace velmarox
