// Option 1 of the real zebdex in a terminal: a folder read as drive A: into the catalog,
// then ESC back to the main menu, whose file count went up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(ZebreadTerminalTest, OptionOneReadsAFolderAndTheMenuCountsItsFiles) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, floppy;
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"})
        std::ofstream(floppy.path() / name) << name;

    TmuxSession tty(suiteIn(dir.path(), ";A=" + floppy.path().string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.text(20, 54, 17), "Files =         0");
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    EXPECT_EQ(tty.text(2, 4, 12), "ONE     .TXT");
    EXPECT_EQ(tty.text(3, 4, 12), "THREE   .TXT");
    EXPECT_EQ(tty.text(14, 45, 10), "FREE SPACE");
    tty.type("termvol");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) << "no path prompt";
    EXPECT_EQ(tty.text(4, 29, 3), "A: ");
    tty.press({"Escape"});

    ASSERT_TRUE(tty.waitForAt("Files =         3", 20, 54)) << "no main menu with 3 files";
    EXPECT_EQ(fs::file_size(dir.path() / "FILCAT.DTA"), 240u);
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
