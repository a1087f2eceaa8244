// Option 1 of the real zebdex in a terminal with a changer of diskette images as A:: each
// image catalogued in turn, the terminal title naming the image in the drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fat_images.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// VOLIST starts with nothing but its heading, so the 15 files counted at the end come from the
// images alone: 3 disks with 5 root entries each.
TEST(ZebreadImageTerminalTest, OptionOneCataloguesAChangerOfImages) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, images;
    fs::path folder = makeChangerFolder(images.path());
    ASSERT_FALSE(folder.empty());
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";

    // The wildcard after ;A= makes the drive a changer; the title counts the images that match it,
    // hence 1 of 3.
    TmuxSession tty(suiteIn(dir.path(), ";A=" + (folder / "*.img").string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.title(), "A: disk1.img, 1 of 3");
    tty.type("1");
    ASSERT_TRUE(tty.waitForAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5));
    // The path is typed once. The first ENTER of the loop sends it; in later passes the same key
    // takes the A: that the prompt offers again.
    tty.type("a:");
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        tty.press({"Enter"});
        ASSERT_TRUE(tty.waitForAt("DISK" + std::to_string(n), 16, 55)) << "no label offered";
        EXPECT_EQ(tty.text(2, 4, 12), "README  .TXT");
        tty.press({"Enter"});
        ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5));
        EXPECT_EQ(tty.text(4, 29, 3), "A: ");
    }
    // Finishing the third disk has already emptied the drive, so the next read waits at the ready
    // message and ESC leaves for the menu.
    EXPECT_EQ(tty.title(), "A: empty");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("Ready drive:  A: then press any key.", 12, 41));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("Files =         15", 20, 54)) << "no main menu with 15 files";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
