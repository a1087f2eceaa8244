// The BBS compare in the real zebdex in a terminal: option 7, the board's list chosen, the
// compare, and the list packed with its results by the real arc.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/library.h"
#include "core/machine/process.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// Drives one whole session by keystrokes and screen positions, then checks the files it leaves on
// disk. The config, the volume list, a one-record catalog and the board's list are written before
// the session starts, since the program works from them. Each key is sent only after the expected
// text has shown at its place, so that no key runs ahead of its screen.
TEST(BbsTerminalTest, CompareABoardListAndArchiveTheResults) {
    ZEBDEX_NEED_TMUX();
    if (!findProgram("arc")) GTEST_SKIP() << "arc is not installed";
    TempDir dir;
    fs::create_directories(dir.path() / "BBS");
    writeHostFile(dir.path() / "ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0", "0"), "C:\\BBS", "",
                                                     cfgRecord4({.archiver = "ARC A",
                                                                 .catalogName = "termcat",
                                                                 .sortUtility = "sort",
                                                                 .parm1 = "<",
                                                                 .parm2 = ">"})));
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\nDISK1          \r\n");
    writeHostFile(dir.path() / "FILCAT.DTA", catalogRecord("HELD    .ZIP"));
    // HELD.ZIP is also the one record in FILCAT.DTA and FETCH.ARC is not, so the compare has one
    // file of each kind and only the FETCH.ARC line may reach BOARD.GET.
    writeHostFile(dir.path() / "BBS" / "BOARD.DAT",
                  "FETCH   .ARC  new on the board\r\nHELD    .ZIP  both have it\r\n");
    // ZEBDEX_DRIVES ties C: to the temporary directory, which makes C:\BBS from the config the BBS
    // folder created above.
    TmuxSession tty({.workDir = dir.path(),
                     .env = {"ZEBDEX_DRIVES=C=" + dir.path().string()},
                     .term = "screen-256color",
                     .program = {}});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8));
    tty.type("7");
    ASSERT_TRUE(tty.waitForAt("Enter path to the BBS file you want to compare with:", 2, 5));
    ASSERT_TRUE(tty.waitForAt("C:\\BBS", 3, 5));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("BOARD", 1, 1)) << "no chooser";
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("Do you want to archive", 5, 5));
    tty.type("y");
    ASSERT_TRUE(tty.waitForAt("ARC A", 9, 35));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
    EXPECT_EQ(readHostFile(dir.path() / "BBS" / "BOARD.GET"), "FETCH   .ARC  new on the board\r\n");
    // Empty because the catalog's single file is on the board as well, but the file must still go
    // into the archive.
    EXPECT_EQ(readHostFile(dir.path() / "BBS" / "BOARD.SND"), "");
    const std::string listing =
        commandOutput("arc l '" + (dir.path() / "BBS" / "BOARD.ARC").string() + "'");
    for (const char* member : {"BOARD.DAT", "BOARD.GET", "BOARD.SND"})
        EXPECT_NE(listing.find(member), std::string::npos) << listing;
}

}  // namespace
}  // namespace zebdex::testing
