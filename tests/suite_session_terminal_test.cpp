// The suite's start and end in a real terminal: one copy per data directory, Ctrl-C as the
// suite's own quit, and the terminal's title given back at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fat_images.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(SuiteSessionTerminalTest, ASecondCopyOnTheSameDirectoryRefusesBeforeDrawing) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());
    TmuxSession first(suiteIn(dir.path()));
    ASSERT_TRUE(first.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";

    TmuxSession second(suiteIn(dir.path()));
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitStatus(), 1);
    const std::string said = "zebdex: " + fs::canonical(dir.path()).string() +
                             " is in use by another zebdex (process " +
                             std::to_string(first.pid()) + ")";
    EXPECT_TRUE(second.waitForAt(said, 1, 1)) << second.text(1, 1, 80);
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(second.text(row, 1, 80), std::string(80, ' '));

    // The first copy goes on; once it has ended, the directory is free again.
    first.type("q");
    ASSERT_TRUE(first.waitForExit());
    TmuxSession third(suiteIn(dir.path()));
    EXPECT_TRUE(third.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the first ended";
    third.type("q");
    EXPECT_TRUE(third.waitForExit());
}

TEST(SuiteSessionTerminalTest, CtrlCAtTheMainMenuLeavesTheClosingLineAndStatus130) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());
    TmuxSession tty(suiteIn(dir.path()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.press({"C-c"});
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 130);
    EXPECT_EQ(tty.text(12, 15, 24), "THANKS FOR TRYING ZEBDEX");
    EXPECT_EQ(tty.text(4, 8, 11), std::string(11, ' ')) << "the screen was not cleared";
    EXPECT_EQ(tty.tmux({"display", "-p", "-t", "zebdex", "#{cursor_y},#{cursor_x}"}), "12,0\n");
}

TEST(SuiteSessionTerminalTest, TheTitleBeforeTheRunIsTheTitleAfterIt) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, images;
    const fs::path folder = makeChangerFolder(images.path());
    ASSERT_FALSE(folder.empty());
    writeMenuConfig(dir.path());
    // The pane's title is set before the suite starts; the image changer sets its own.
    const fs::path start = dir.path() / "start.sh";
    std::ofstream(start) << "#!/bin/sh\nprintf '\\033]2;the title before\\007'\nexec '"
                         << ZEBDEX_BINARY << "'\n";
    fs::permissions(start, fs::perms::owner_all);
    TmuxSession::Options options = suiteIn(dir.path(), ";A=" + (folder / "*.img").string());
    options.program = start.string();
    TmuxSession tty(options);
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.title(), "A: disk1.img, 1 of 3");
    tty.type("q");
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.title(), "the title before");
}

}  // namespace
}  // namespace zebdex::testing
