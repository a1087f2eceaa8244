// Option 2 of the real zebdex in a terminal, after option 1 appended a folder read as
// drive A: to the catalog: GNU sort sorts it, the marked record leaves, and the main menu
// comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/host_files.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(SortcmtTerminalTest, OptionTwoAfterOptionOneSortsTheCatalogAndReturnsToTheMenu) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, floppy;
    for (const char* name : {"BRAVO.TXT", "ECHO.DOC"}) std::ofstream(floppy.path() / name) << name;
    // ZEBDEX.CFG: catalog sorted, user list sorted; catalog MYCAT; sort < input > output.
    std::string config(256, ' ');
    config.replace(20, 2, "00");
    config.replace(3 * 64 + 32, 5, "MYCAT");
    config.replace(3 * 64 + 40, 4, "sort");
    config.replace(3 * 64 + 48, 1, "<");
    config.replace(3 * 64 + 52, 1, ">");
    std::ofstream(dir.path() / "ZEBDEX.CFG", std::ios::binary) << config;
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    const std::string zulu = catalogRecord("ZULU    .TXT"), alpha = catalogRecord("ALPHA   .DOC"),
                      mike = catalogRecord("MIKE    .TXT"),
                      gone = catalogRecord("GONE    .EXE", "DISK1", "{~DEL~}");
    std::ofstream(dir.path() / "FILCAT.DTA", std::ios::binary) << alpha + gone + mike + zulu;

    TmuxSession tty(suiteIn(dir.path(), ";A=" + floppy.path().string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.text(20, 69, 2), " 4");

    // Option 1: the folder becomes volume TERMVOL, its two files appended.
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    tty.type("termvol");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) << "no path prompt";
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt(" 6", 20, 69)) << "no main menu after option 1";
    const std::string read = readHostFile(dir.path() / "FILCAT.DTA");
    ASSERT_EQ(read.size(), 6 * 80u);
    EXPECT_EQ(readHostFile(dir.path() / "ZEBDEX.CFG").at(20), '1');
    const std::string bravo = read.substr(4 * 80, 80), echo = read.substr(5 * 80, 80);
    EXPECT_EQ(bravo.substr(0, 12), "BRAVO   .TXT");
    EXPECT_EQ(echo.substr(0, 12), "ECHO    .DOC");
    tty.type("2");

    // Back at the menu with the catalog sorted: the file count shows the five records left.
    ASSERT_TRUE(tty.waitForAt(" 5", 20, 69)) << "no main menu after the sort";
    EXPECT_EQ(tty.text(4, 8, 11), "ZEBDEX V3.0");
    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA"), alpha + bravo + echo + mike + zulu);
    EXPECT_EQ(readHostFile(dir.path() / "SEARCH.PTR"), "A, 1\r\nB, 2\r\nE, 3\r\nM, 4\r\nZ, 5\r\n");
    EXPECT_EQ(readHostFile(dir.path() / "ZEBDEX.CFG").at(20), '0');
    EXPECT_FALSE(fs::exists(dir.path() / "FILSORT"));

    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
