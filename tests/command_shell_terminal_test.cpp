// Option Z of the real zebdex in a terminal: the notice, the user's shell below it, a cd
// elsewhere and exit, and the main menu back with this catalog's file count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(CommandShellTerminalTest, CdElsewhereAndExitBringsTheMenuBack) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    std::ofstream(dir.path() / "FILCAT.DTA", std::ios::binary) << std::string(4 * 80, 'r');
    fs::create_directory(dir.path() / "elsewhere");

    TmuxSession tty({.workDir = dir.path(),
                     .env = {"ZEBDEX_DRIVES=C=" + dir.path().string(),
                             "ZEBDEX_LPT1=" + (dir.path() / "LPT1.PRN").string(), "SHELL=/bin/sh",
                             "PS1=shell$ ", "ENV="},
                     .term = "screen-256color",
                     .program = {}});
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

}  // namespace
}  // namespace zebdex::testing
