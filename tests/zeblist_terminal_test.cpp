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

// From the main menu past the not-sorted notice to the search menu.
::testing::AssertionResult openSearchMenu(TmuxSession& tty) {
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return ::testing::AssertionFailure() << "no menu";
    tty.type("3");
    if (!tty.waitForAt("Your catalog file has not been sorted", 4, 15))
        return ::testing::AssertionFailure() << "no notice";
    tty.press({"F9"});
    if (!tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18))
        return ::testing::AssertionFailure() << "no search menu";
    return ::testing::AssertionSuccess();
}

// ESC to the search menu, ESC to the main menu, and Q: the suite ends with status 0.
::testing::AssertionResult quitFromTheBrowseScreen(TmuxSession& tty) {
    tty.press({"Escape"});
    if (!tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18))
        return ::testing::AssertionFailure() << "no search menu";
    tty.press({"Escape"});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return ::testing::AssertionFailure() << "no menu";
    tty.type("q");
    if (!tty.waitForExit()) return ::testing::AssertionFailure() << "still running";
    if (tty.exitStatus() != 0) return ::testing::AssertionFailure() << tty.exitStatus();
    return ::testing::AssertionSuccess();
}

// A printer that fails after a search ran off the end: the wait, then the comment field of
// the current record, the last one; its save writes nothing over another record.
TEST(ZeblistTerminalTest, PrinterWaitAfterASearchKeepsEveryRecord) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeMenuConfig(dir.path());
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    std::string catalog;
    for (const char* name : {"ALPHA.TXT", "DEMO.ARC", "DEMO2.ARC", "ENDGAME.EXE", "ZED.DAT"})
        catalog += catRecord(name, std::string("ABOUT ") + name);
    writeHostFile(dir.path() / "FILCAT.DTA", catalog);

    TmuxSession tty(suiteIn(dir.path(), "", {"ZEBDEX_LPT1=|false"}));
    ASSERT_TRUE(openSearchMenu(tty));
    tty.type("1demo");
    tty.press({"Enter"});
    tty.type("y");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ABOUT DEMO.ARC", 24, 5)) << "no comment field";
    tty.press({"Down"});
    ASSERT_TRUE(tty.waitForAt("ABOUT DEMO2.ARC", 24, 5)) << "DEMO2.ARC not shown";
    tty.press({"Down"});
    ASSERT_TRUE(tty.waitForAt("END of file.", 16, 13)) << "the search did not end";
    tty.press({"M-p"});
    ASSERT_TRUE(tty.waitFor("Please turn on printer and try again.")) << "no printer wait";
    tty.type("k");
    ASSERT_TRUE(tty.waitForAt("ABOUT ZED.DAT", 24, 5)) << "not the current record's field";
    EXPECT_EQ(tty.text(22, 5, 12), "ZED     .DAT");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("END of file.", 16, 13));
    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA"), catalog);

    EXPECT_TRUE(quitFromTheBrowseScreen(tty));
}

// ALT/P with no record read in the run, the printer failing: the wait, and after the key
// the browse screen is still there and answers.
TEST(ZeblistTerminalTest, PrinterWaitBeforeAnyRecordKeepsTheSuiteRunning) {
    ZEBDEX_NEED_TMUX();
    for (const char* update : {"n", "y"}) {
        SCOPED_TRACE(update);
        TempDir dir;
        writeMenuConfig(dir.path());
        writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");  // no FILCAT.DTA

        TmuxSession tty(suiteIn(dir.path(), "", {"ZEBDEX_LPT1=|false"}));
        ASSERT_TRUE(openSearchMenu(tty));
        tty.type("1");
        tty.press({"Enter"});
        tty.type(update);
        tty.press({"Enter"});
        ASSERT_TRUE(tty.waitForAt("END of file.", 16, 13));
        tty.press({"M-p"});
        ASSERT_TRUE(tty.waitFor("Please turn on printer and try again.")) << "no printer wait";
        tty.type("k");
        ASSERT_TRUE(tty.waitForAt(std::string(37, ' '), 20, 41)) << "the wait did not end";
        EXPECT_FALSE(tty.exited());
        EXPECT_EQ(tty.text(16, 13, 12), "END of file.");
        EXPECT_TRUE(quitFromTheBrowseScreen(tty));
    }
}

// A comment that cannot be kept in USER.DAT ends ZEBLIST with its report at the cursor, in
// the comment field, and on the bottom row; the terminal, given back, still shows both.
TEST(ZeblistTerminalTest, TheUnrecoverableReportStaysAfterTheSuiteEnds) {
    ZEBDEX_NEED_TMUX();
    for (const char* term : {"screen-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        TempDir dir;
        writeMenuConfig(dir.path());
        writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
        writeHostFile(dir.path() / "FILCAT.DTA", catRecord("CAT.COM", "PURRS LOUDLY"));
        std::filesystem::create_directory(dir.path() / "USER.DAT");  // cannot be appended to

        TmuxSession::Options options = suiteIn(dir.path());
        options.term = term;
        TmuxSession tty(options);
        ASSERT_TRUE(openSearchMenu(tty));
        tty.type("3purr");
        tty.press({"Enter"});
        tty.type("y ");
        ASSERT_TRUE(tty.waitForAt("PURRS LOUDLY", 24, 5)) << "the comment was not found";
        tty.type("X");
        tty.press({"Enter"});
        ASSERT_TRUE(tty.waitForAt("Add to your USER.DTA listing", 25, 5));
        tty.type("y");
        ASSERT_TRUE(tty.waitForExit());
        EXPECT_EQ(tty.exitStatus(), 1);
        EXPECT_EQ(tty.text(24, 6, 17), "ERROR CODE =  75 ");
        EXPECT_EQ(tty.text(25, 1, 19), "AT LINE       1500 ");
        EXPECT_EQ(tty.text(20, 41, 31), "Unrecoverable error in program.");
    }
}

}  // namespace
}  // namespace zebdex::testing
