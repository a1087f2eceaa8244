// A day with the real zebdex in a terminal: two diskettes read, the catalog sorted, the
// first diskette's volume deleted; then the hard-disk compare and a start letter of the
// catalog browser work on the catalog the delete left, through the index it wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(CatalogDayTerminalTest, AfterADeleteTheCompareAndAStartLetterFindTheRightRecords) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, disk1, disk2;
    writeHostFile(
        dir.path() / "ZEBDEX.CFG",
        cfgFile(cfgRecord1("", "", "0"), "", "", cfgRecord4({"", "", "DAYCAT", "sort", "<", ">"})));
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    for (const char* name : {"ALPHA.TXT", "BRAVO.TXT", "KILO.TXT"})
        writeHostFile(disk1.path() / name, name);
    for (const char* name : {"CHARLIE.TXT", "DELTA.TXT", "MIKE.TXT", "ZULU.TXT"})
        writeHostFile(disk2.path() / name, name);
    // The hard disk: every file of the second diskette, one of the first, one of none.
    fs::create_directory(dir.path() / "HD");
    for (const char* name :
         {"ALPHA.TXT", "CHARLIE.TXT", "DELTA.TXT", "MIKE.TXT", "NEW.TXT", "ZULU.TXT"})
        writeHostFile(dir.path() / "HD" / name, name);

    TmuxSession tty(suiteIn(
        dir.path(), ";A=" + disk1.path().string() + ";B=" + disk2.path().string(), {"LC_ALL=C"}));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    ASSERT_TRUE(labelTheDisk(tty, "DISK1"));
    ASSERT_TRUE(readAnotherDisk(tty, "b:", "DISK2"));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("Files =         7", 20, 54)) << "the two disks are not read";
    ASSERT_TRUE(sortTheCatalog(tty, dir.path()));
    ASSERT_TRUE(deleteTheFirstVolume(tty, "DISK1", "Files =         4"));
    EXPECT_EQ(readHostFile(dir.path() / "SEARCH.PTR"), "C, 1\r\nD, 2\r\nM, 3\r\nZ, 4\r\n");

    // The compare lists exactly the files no volume of the catalog holds.
    ASSERT_TRUE(compareDirectories(tty, {"c:\\hd"}));
    ASSERT_TRUE(tty.waitForAt("Press ESC to exit.", 19, 5)) << "no result window";
    EXPECT_EQ(tty.text(2, 4, 20), "ALPHA   .TXT   C:\\HD");
    EXPECT_EQ(tty.text(3, 4, 20), "NEW     .TXT   C:\\HD");
    EXPECT_EQ(tty.text(4, 4, 12), "END         ");
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu after the compare";

    // Start letter M opens the browser at MIKE.TXT.
    ASSERT_TRUE(browseFromLetter(tty, "m"));
    ASSERT_TRUE(tty.waitForAt("MIKE    .TXT", 22, 5)) << "the browser did not open at MIKE.TXT";
    ASSERT_TRUE(leaveTheBrowser(tty));
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
