// Option 5 of the real zebdex in a terminal: a folder half of whose files are in the
// catalog is compared, the other half is listed in the result window, and ESC goes back to
// the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {
namespace {

TEST(ZebcompTerminalTest, OptionFiveListsTheFilesTheCatalogLacks) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeHostFile(dir.path() / "ZEBDEX.CFG",
                  cfgFile(cfgRecord1("", "", "0"), "", "",
                          cfgRecord4({"", "", "TESTCAT", "SORT", "<", ">"})));
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    writeHostFile(dir.path() / "FILCAT.DTA",
                  catalogRecord("ALPHA   .TXT") + catalogRecord("CHARLIE .TXT"));
    writeHostFile(dir.path() / "SEARCH.PTR", "A, 1\r\nC, 2\r\n");
    std::filesystem::create_directory(dir.path() / "HD");
    for (const char* name : {"ALPHA.TXT", "BRAVO.TXT", "CHARLIE.TXT", "DELTA.TXT"})
        writeHostFile(dir.path() / "HD" / name, name);

    TmuxSession tty(suiteIn(dir.path()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("5");
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 42)) << "no entry screen";
    tty.type("c:\\hd\\");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("C:\\HD\\", 2, 2)) << "the entry is not in the list box";
    tty.type("end");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("Save this list?", 18, 41));
    tty.type("n");
    ASSERT_TRUE(tty.waitForAt("Press ESC to exit.", 19, 5)) << "no result window";
    EXPECT_EQ(tty.text(2, 4, 20), "BRAVO   .TXT   C:\\HD");
    EXPECT_EQ(tty.text(3, 4, 20), "DELTA   .TXT   C:\\HD");
    EXPECT_EQ(tty.text(4, 4, 12), "END         ");
    EXPECT_EQ(readHostFile(dir.path() / "NOBUP.DTA").size(), 3u * 48);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "HDSORT1"));

    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the main menu";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 0);
}

}  // namespace
}  // namespace zebdex::testing
