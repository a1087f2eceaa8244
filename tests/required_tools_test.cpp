// Where the run requires tmux or Chromium, a terminal or browser test that cannot find it
// fails instead of skipping.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/browser.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

void needTmux() {
    ZEBDEX_NEED_TMUX();
}

TEST(TmuxRequirementTest, AMissingTmuxFailsATerminalTestWhereItIsRequired) {
    TempDir noPrograms;
    ScopedEnv path("PATH", noPrograms.path().string());
    ScopedEnv required("ZEBDEX_REQUIRE_TMUX", "1");
    ASSERT_FALSE(TmuxSession::available());
    EXPECT_FATAL_FAILURE(needTmux(), "tmux is required");
}

void needBrowser() {
    ZEBDEX_NEED_BROWSER();
}

TEST(BrowserRequirementTest, AMissingChromiumFailsABrowserTestWhereItIsRequired) {
    TempDir noPrograms;
    ScopedEnv path("PATH", noPrograms.path().string());
    ScopedEnv required("ZEBDEX_REQUIRE_BROWSER", "1");
    ASSERT_FALSE(HeadlessBrowser::available());
    EXPECT_FATAL_FAILURE(needBrowser(), "chromium is required");
}

}  // namespace
}  // namespace zebdex::testing
