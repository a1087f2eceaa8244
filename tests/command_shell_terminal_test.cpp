// ZEBDEX's own functions in a real terminal. Option Z: the notice, the user's shell below
// it, a cd elsewhere and exit, and the main menu back with this catalog's file count.
// Option A: the status screen, Ins shown live, ESC back to the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(CommandShellTerminalTest, CdElsewhereAndExitBringsTheMenuBack) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    std::ofstream(dir.path() / "FILCAT.DTA", std::ios::binary) << std::string(4 * 80, 'r');
    fs::create_directory(dir.path() / "elsewhere");

    TmuxSession tty(suiteIn(dir.path(), "", {"SHELL=/bin/sh", "PS1=shell$ ", "ENV="}));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.text(20, 54, 17), "Files =         4");

    tty.type("z");
    ASSERT_TRUE(tty.waitForAt("shell$ ", 5, 1)) << "no shell prompt under the notice";
    EXPECT_EQ(tty.text(1, 5, 69),
              "To insure proper system operation, please return to the sub-directory");
    EXPECT_EQ(tty.text(2, 3, 71),
              "that you keep ZEBDEX in and enter 'EXIT' to return to the main program.");
    tty.type("cd elsewhere && pwd");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitFor((dir.path() / "elsewhere").string())) << "the shell did not cd";
    tty.type("exit");
    tty.press({"Enter"});

    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the shell";
    EXPECT_EQ(tty.text(20, 54, 17), "Files =         4");
    EXPECT_EQ(tty.text(1, 1, 80), std::string(80, ' '));  // the notice is gone
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "FILCAT.DTA"));
    tty.type("q");
    EXPECT_TRUE(tty.waitForAt("THANKS FOR TRYING ZEBDEX", 12, 15));
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 0);
}

TEST(SystemStatusTerminalTest, InsertShownLiveAndEscBackToTheMenu) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    TmuxSession::Options options = suiteIn(dir.path());
    options.term = "xterm-256color";
    TmuxSession tty(options);
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("a");
    ASSERT_TRUE(tty.waitForAt("MEMORY IN K:", 6, 1)) << "no status screen";
    EXPECT_EQ(tty.text(24, 20, 25), "Free space on drive C is ");
    EXPECT_EQ(tty.text(7, 65, 3), "OFF");
    // A terminal that is no Linux console does not tell its lock keys: they read OFF.
    EXPECT_EQ(tty.text(10, 65, 3), "OFF");
    tty.press({"IC"});
    EXPECT_TRUE(tty.waitForAt("ON ", 7, 65)) << "Insert not shown";
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after ESC";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
