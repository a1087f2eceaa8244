// The first start of the real zebdex in a terminal: the configuration typed with the editing
// keys as a terminal sends them, then the main menu.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

class MenuTerminalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MenuTerminalTest, FirstStartWithTheEditingKeys) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    TmuxSession::Options options = suiteIn(dir.path());
    options.term = GetParam();
    TmuxSession tty(options);
    ASSERT_TRUE(tty.waitForAt("ZEBDEX Configuration Menu", 2, 26)) << "no configuration menu";
    ASSERT_TRUE(tty.waitForAt("C:\\BBSLISTS ", 6, 5));
    EXPECT_EQ(tty.text(9, 5, 10), "C:\\CATARC ");

    // BBS list path: End, a stray letter rubbed out with Backspace; Y makes the directory.
    tty.press({"End"});
    tty.type("Z");
    tty.press({"BSpace", "Enter"});
    ASSERT_TRUE(tty.waitForAt("Defined SubDirectory does not exist", 6, 5));
    tty.type("y");
    // Archive path: Home and Ctrl+End empty it, a new path is typed; N keeps it as typed.
    tty.press({"Home", "C-End"});
    tty.type("C:\\ARC");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("Defined SubDirectory does not exist", 9, 5));
    tty.type("n");
    // Archiver: "ARC Q", Home, Ins and P inserted; Ctrl+Right to the Q, Del, then A typed
    // over (the word move ended insert mode).
    tty.type("ARC Q");
    tty.press({"Home", "IC"});
    tty.type("P");
    tty.press({"C-Right", "DC"});
    tty.type("A");
    tty.press({"Enter"});
    // Un-archiver: Ctrl+Left to the last word, Ctrl+End cuts it, End and Backspace take the
    // blank before it.
    tty.type("PKXARC JUNK");
    tty.press({"C-Left", "C-End", "End", "BSpace", "Enter"});
    tty.type("SORT");
    tty.press({"Enter"});
    tty.type("<");
    tty.press({"Enter"});
    tty.type(">");
    tty.press({"Enter", "Enter", "Enter"});
    tty.type(" termcat");
    tty.press({"Enter"});

    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.text(20, 30, 18), "Catalog = TERMCAT ");
    EXPECT_EQ(tty.text(20, 54, 17), "Files =         0");
    EXPECT_EQ(readHostFile(dir.path() / "ZEBDEX.CFG"),
              cfgFile(cfgRecord1(), "C:\\BBSLISTS", "C:\\ARC",
                      cfgRecord4({.archiver = "PARC A",
                                  .unarchiver = "PKXARC",
                                  .catalogName = "TERMCAT",
                                  .sortUtility = "SORT",
                                  .parm1 = "<",
                                  .parm2 = ">"})));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "BBSLISTS"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ARC"));
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), "VOLUMES\r\n");

    tty.type("q");
    EXPECT_TRUE(tty.waitForAt("THANKS FOR TRYING ZEBDEX", 12, 15));
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, MenuTerminalTest,
                         ::testing::Values("screen-256color", "xterm-256color"));

}  // namespace
}  // namespace zebdex::testing
