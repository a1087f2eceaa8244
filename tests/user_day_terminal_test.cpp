// A user's day in the real zebdex in a terminal, with folders of the hard disk as the
// volumes: C:\WORK and C:\GAMES read by their paths, the catalog sorted, WORK1 deleted; the
// catalog, VOLIST and the index the delete left are exact, the compare of C:\WORK lists
// just the files no volume holds, and a start letter missing from the index opens the
// browser at the letter before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/library.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

void dated(const fs::path& file, size_t size) {
    fs::create_directories(file.parent_path());
    writeHostFile(file, std::string(size, 'x'));
    setWriteTime(file, 1990, 3, 4);
}

std::string games(const std::string& name, const std::string& size) {
    return catalogRecord({.name = name, .label = "GAMES", .size = size, .date = "03/04/90"});
}

TEST(UserDayTerminalTest, TwoFoldersReadSortedTheFirstDeletedThenCompareAndStartLetter) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeHostFile(
        dir.path() / "ZEBDEX.CFG",
        cfgFile(cfgRecord1("", "", "0"), "", "", cfgRecord4({"", "", "DAYCAT", "sort", "<", ">"})));
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    dated(dir.path() / "WORK" / "ALPHA.DOC", 20);
    dated(dir.path() / "WORK" / "BRAVO.EXE", 30);
    dated(dir.path() / "WORK" / "ZETA.TXT", 10);
    dated(dir.path() / "GAMES" / "BRAVO.EXE", 60);
    dated(dir.path() / "GAMES" / "CHESS.EXE", 40);
    dated(dir.path() / "GAMES" / "ZORK.DAT", 50);

    TmuxSession tty(suiteIn(dir.path(), "", {"LC_ALL=C"}));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "c:\\work"));
    ASSERT_TRUE(labelTheDisk(tty, "WORK1"));
    // The longer path types over the one the prompt offers.
    ASSERT_TRUE(readAnotherDisk(tty, "c:\\games", "GAMES"));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("Files =         6", 20, 54)) << "the two folders are not read";
    ASSERT_TRUE(sortTheCatalog(tty, dir.path()));
    ASSERT_TRUE(deleteTheFirstVolume(tty, "WORK1", "Files =         3"));
    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA"), games("BRAVO   .EXE", "     60") +
                                                           games("CHESS   .EXE", "     40") +
                                                           games("ZORK    .DAT", "     50"));
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), "VOLUMES         \r\nGAMES           \r\n");
    EXPECT_EQ(readHostFile(dir.path() / "SEARCH.PTR"), "B, 1\r\nC, 2\r\nZ, 3\r\n");

    // BRAVO.EXE is still on GAMES; the other two files of C:\WORK are on no volume now.
    ASSERT_TRUE(compareDirectories(tty, {"c:\\work"}));
    ASSERT_TRUE(tty.waitForAt("Press ESC to exit.", 19, 5)) << "no result window";
    EXPECT_EQ(readHostFile(dir.path() / "NOBUP.DTA"), padRight("ALPHA   .DOC  C:\\WORK", 48) +
                                                          padRight("ZETA    .TXT  C:\\WORK", 48) +
                                                          padRight("END", 48));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu after the compare";

    // D is not in the index: the browser opens at the first record of C.
    ASSERT_TRUE(browseFromLetter(tty, "d"));
    ASSERT_TRUE(tty.waitForAt("CHESS   .EXE", 22, 5)) << "the browser did not open at CHESS.EXE";
    EXPECT_EQ(tty.text(2, 4, 12), "CHESS   .EXE");
    EXPECT_EQ(tty.text(3, 4, 12), "ZORK    .DAT");
    ASSERT_TRUE(leaveTheBrowser(tty));
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 0);
}

}  // namespace
}  // namespace zebdex::testing
