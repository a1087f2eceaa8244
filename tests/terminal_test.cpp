// The real zebdex in a terminal (tmux): keys typed as a terminal sends them, the screen read
// back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

class TerminalTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ZEBDEX_NEED_TMUX();
        writeMenuConfig(dir_.path());
    }

    TmuxSession& start() {
        session_ = std::make_unique<TmuxSession>(
            TmuxSession::Options{.workDir = dir_.path(),
                                 .env = {"ZEBDEX_LPT1=" + (dir_.path() / "LPT1.PRN").string()},
                                 .term = GetParam(),
                                 .program = {}});
        return *session_;
    }

    TempDir dir_;
    std::unique_ptr<TmuxSession> session_;
};

TEST_P(TerminalTest, MainMenuClockAndQuit) {
    auto& tty = start();
    ASSERT_TRUE(tty.waitFor("ZEBDEX V3.0")) << "no main menu";
    struct Expected {
        int row, col;
        std::string text;
    };
    const Expected texts[] = {
        {2, 2, "\xC9\xCD\xCD\xCD"},  // the double frame: top-left corner
        {23, 79, "\xBC"},
        {5, 2, "\xCC\xCD\xCD"},
        {4, 8, "ZEBDEX V3.0"},
        {8, 5, "1.  Catalog Disks"},
        {16, 5, "9.  Archive Catalog Lists "},
        {8, 45, "A.  System Status Display"},
        {12, 45, "Q.  Quit ZEBDEX"},
        {18, 45, "Z.  DOS Level 'SHELL' "},
        {20, 5, "DOS Version = "},
        {20, 30, "Catalog = TESTCAT"},
        {21, 10, "This catalog last archived on"},
    };
    auto screen = tty.screen();
    ASSERT_EQ(screen.size(), 25u);
    for (const auto& e : texts)
        EXPECT_EQ(screen[e.row - 1].substr(e.col - 1, e.text.size()), e.text)
            << "row " << e.row << " column " << e.col;

    // The clock ticks while the menu waits.
    std::string time = tty.text(6, 45, 13);
    EXPECT_NE(time.find(':'), std::string::npos) << time;
    bool ticked = false;
    for (int i = 0; i < 60 && !ticked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ticked = tty.text(6, 45, 13) != time;
    }
    EXPECT_TRUE(ticked) << "the clock stayed at " << time;

    tty.type("q");
    EXPECT_TRUE(tty.waitForAt("THANKS FOR TRYING ZEBDEX", 12, 15));
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 0);
    EXPECT_EQ(tty.text(4, 8, 11), std::string(11, ' ')) << "the screen was not cleared";
    // The cursor waits on the line below the message, where the shell's prompt comes.
    EXPECT_EQ(tty.tmux({"display", "-p", "-t", "zebdex", "#{cursor_y},#{cursor_x}"}), "12,0\n");
    // The goodbye screen stays on the terminal's normal screen, not on an alternate one
    // that the shell would then be left on.
    EXPECT_EQ(tty.tmux({"display", "-p", "-t", "zebdex", "#{alternate_on}"}), "0\n");
}

TEST_P(TerminalTest, SmallTerminalShowsANoticeUntilResized) {
    auto& tty = start();
    ASSERT_TRUE(tty.waitFor("ZEBDEX V3.0"));
    tty.tmux({"resize-window", "-t", "zebdex", "-x", "70", "-y", "20"});
    EXPECT_TRUE(tty.waitFor("needs a terminal of at least 80 x 25"));
    EXPECT_FALSE(tty.waitFor("ZEBDEX V3.0", std::chrono::milliseconds(0)));
    // A key typed while the notice is up does nothing out of sight.
    tty.type("Q");
    EXPECT_FALSE(tty.waitForExit(std::chrono::milliseconds(500))) << "Q quit out of sight";
    tty.tmux({"resize-window", "-t", "zebdex", "-x", "80", "-y", "25"});
    EXPECT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8));
    EXPECT_TRUE(tty.waitForAt("Q.  Quit ZEBDEX", 12, 45));
    EXPECT_FALSE(tty.waitFor("needs a terminal", std::chrono::milliseconds(0)));
    // Typed keys still reach the program after the resize.
    tty.type("Q");
    EXPECT_TRUE(tty.waitForExit());
}

constexpr std::chrono::milliseconds kPoll{50};

// A terminal of 80 x 24 is asked to grow by one row (tmux, like many, does not: the test
// grows it as a terminal that honours the request would); meanwhile the notice shows.
TEST_P(TerminalTest, ShortTerminalIsAskedToGrow) {
    // zebdex starts once the terminal's output is being recorded.
    writeHostFile(dir_.path() / "start",
                  std::string("#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.02; done\nexec ") +
                      ZEBDEX_BINARY + "\n");
    std::filesystem::permissions(dir_.path() / "start", std::filesystem::perms::owner_all);
    TmuxSession tty({.workDir = dir_.path(),
                     .env = {},
                     .term = GetParam(),
                     .program = (dir_.path() / "start").string(),
                     .rows = 24});
    tty.recordOutput(dir_.path() / "output");
    writeHostFile(dir_.path() / "go", "");
    EXPECT_TRUE(tty.waitFor("This one is 80 x 24: please make it larger."));
    bool asked = false;
    for (int i = 0; i < 20 && !asked; ++i, std::this_thread::sleep_for(kPoll))
        asked = readHostFile(dir_.path() / "output").find("\x1b[8;25;80t") != std::string::npos;
    EXPECT_TRUE(asked) << "no window-size request";
    tty.tmux({"resize-window", "-t", "zebdex", "-x", "80", "-y", "25"});
    EXPECT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8));
}

// A terminal that cannot place text (TERM=dumb) is refused with a line that says so.
TEST(TerminalTypeTest, ATerminalThatCannotPlaceTextIsRefused) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());
    TmuxSession tty({.workDir = dir.path(), .env = {}, .term = "dumb", .program = {}});
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 1);
    EXPECT_TRUE(tty.waitFor("zebdex: this terminal type cannot place text on the screen"));
}

// However the suite is ended, the terminal is left in its normal modes (line input, echo).
TEST(TerminalEndTest, TerminalModesComeBackOnEverySignal) {
    ZEBDEX_NEED_TMUX();
    // how it is ended: a signal sent to it, or 0 with a key typed
    const std::pair<int, const char*> endings[] = {
        {SIGHUP, ""}, {SIGQUIT, ""}, {SIGTERM, ""}, {0, "\x03"}, {0, "\x1c"},
    };
    for (const auto& [sig, key] : endings) {
        std::string what = sig ? strsignal(sig) : "key " + std::to_string(int(key[0]));
        TempDir dir;
        writeMenuConfig(dir.path());
        TmuxSession tty({.workDir = dir.path(), .env = {}, .program = {}});
        ASSERT_TRUE(tty.waitFor("ZEBDEX V3.0")) << what;
        std::string pane = tty.tmux({"display", "-p", "-t", "zebdex", "#{pane_tty}"});
        pane.erase(pane.find_last_not_of('\n') + 1);
        if (sig)
            kill(tty.pid(), sig);
        else
            tty.type(key);
        ASSERT_TRUE(tty.waitForExit()) << what;
        int fd = open(pane.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << pane;
        termios modes{};
        ASSERT_EQ(tcgetattr(fd, &modes), 0);
        close(fd);
        EXPECT_TRUE(modes.c_lflag & ICANON) << what;
        EXPECT_TRUE(modes.c_lflag & ECHO) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest,
                         ::testing::Values("screen-256color", "xterm-256color"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace zebdex::testing
