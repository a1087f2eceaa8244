// Option 3 of the real zebdex in a terminal: past the not-sorted notice, a search of the
// comments, the found comment edited and kept in USER.DAT, then back to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/zeblist_fixture.h"

namespace zebdex::testing {
namespace {

TEST(ZeblistTerminalTest, SearchACommentEditItAndKeepItInUserDat) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());  // the catalog-unsorted flag is not "0"
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    const std::string records[] = {catRecord("ALPHA.TXT"), catRecord("CAT.COM", "PURRS LOUDLY"),
                                   catRecord("ZED.TXT")};
    writeHostFile(dir.path() / "FILCAT.DTA", records[0] + records[1] + records[2]);

    TmuxSession tty(suiteIn(dir.path()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("3");
    ASSERT_TRUE(tty.waitForAt("Your catalog file has not been sorted", 4, 15)) << "no notice";
    tty.press({"F9"});
    ASSERT_TRUE(tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18));
    tty.type("3");
    ASSERT_TRUE(tty.waitForAt("ENTER STRING TO LOOK FOR:", 12, 5));
    tty.type("purr");
    tty.press({"Enter"});
    tty.type("y ");
    ASSERT_TRUE(tty.waitForAt("PURRS LOUDLY", 24, 5)) << "the comment was not found";
    EXPECT_EQ(tty.text(2, 4, 29), listLine(records[1]));
    EXPECT_EQ(tty.text(22, 5, 12), "CAT     .COM");
    tty.press({"C-End"});
    tty.type("MEOW AGAIN");
    tty.press({"Enter"});
    ASSERT_TRUE(
        tty.waitForAt("Add to your USER.DTA listing (keeps it for later use). (Y/N)", 25, 5));
    tty.type("y");
    // The new comment no longer matches: the search goes on to the end.
    ASSERT_TRUE(tty.waitForAt("END of file.", 16, 13)) << "no end of the search";
    EXPECT_EQ(
        readHostFile(dir.path() / "FILCAT.DTA"),
        records[0] + records[1].substr(0, 38) + padRight("MEOW AGAIN", 40) + "@@" + records[2]);
    EXPECT_EQ(readHostFile(dir.path() / "USER.DAT"),
              "CAT     .COM " + padRight("MEOW AGAIN", 40) + "\r\n");
    EXPECT_EQ(readHostFile(dir.path() / "ZEBDEX.CFG").at(21), '1');

    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the main menu";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
