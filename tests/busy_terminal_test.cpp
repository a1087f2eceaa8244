// The real zebdex in a terminal (tmux) while it works without reading the keyboard: what
// was written last reaches the terminal at once, whether the suite itself is busy or a
// program it runs is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kSoon{1000};

class BusyTerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZEBDEX_NEED_TMUX();
        writeHostFile(dir_.path() / "VOLIST", "VOLUMES\r\n");
        writeHostFile(dir_.path() / "FILCAT.DTA",
                      catalogRecord("ZULU    .TXT") + catalogRecord("ALPHA   .DOC"));
    }

    // The suite with the catalog sort set up as "utility < input > output".
    TmuxSession& start(const std::string& sortUtility) {
        writeHostFile(dir_.path() / "ZEBDEX.CFG", cfgFile(cfgRecord1(), "", "",
                                                          cfgRecord4({.catalogName = "MYCAT",
                                                                      .sortUtility = sortUtility,
                                                                      .parm1 = "<",
                                                                      .parm2 = ">"})));
        TmuxSession::Options options;
        options.workDir = dir_.path();
        options.env = {"PATH=" + bin_.path().string() + ":" + std::getenv("PATH"),
                       "GO=" + (dir_.path() / "go").string()};
        session_ = std::make_unique<TmuxSession>(options);
        return *session_;
    }

    TempDir dir_, bin_;
    std::unique_ptr<TmuxSession> session_;
};

TEST_F(BusyTerminalTest, SortNoticeShowsWhileTheSortInputIsWritten) {
    // FILSORT is a pipe that nobody reads: the suite is held writing the sort input, just
    // after it has shown its notice.
    ASSERT_EQ(mkfifo((dir_.path() / "FILSORT").c_str(), 0600), 0);
    auto& tty = start("sort");
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("2");
    EXPECT_TRUE(tty.waitForAt("Please hold on while I sort things out", 5, 10, kSoon));
    EXPECT_TRUE(tty.waitForAt("  I'll beep three times when I'm done", 14, 10, kSoon));
}

TEST_F(BusyTerminalTest, OutputOfARunningProgramShowsWhileItWorks) {
    // A sort utility that says what it does, then works until the test lets it go on.
    ASSERT_EQ(mkfifo((dir_.path() / "go").c_str(), 0600), 0);
    writeHostFile(bin_.path() / "slowsort",
                  "#!/bin/sh\necho 'SORTING THE CATALOG' >&2\nread line < \"$GO\"\nexec sort\n");
    fs::permissions(bin_.path() / "slowsort", fs::perms::owner_all);
    auto& tty = start("slowsort");
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("2");
    EXPECT_TRUE(tty.waitForAt("SORTING THE CATALOG", 1, 1, kSoon));

    int go = open((dir_.path() / "go").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(go, 0) << "the sort utility is not waiting";
    ASSERT_EQ(write(go, "\n", 1), 1);
    close(go);
    EXPECT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the sort";
    EXPECT_EQ(readHostFile(dir_.path() / "FILCAT.DTA"),
              catalogRecord("ALPHA   .DOC") + catalogRecord("ZULU    .TXT"));
}

}  // namespace
}  // namespace zebdex::testing
