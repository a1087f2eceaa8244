// A sort utility that is a shell script asking the user through /dev/tty, run by the real
// zebdex in a terminal (menu T): the line typed reaches the command in the script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(SortScriptTerminalTest, AScriptReadingDevTtyGetsTheTypedLine) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, bin;
    std::ofstream(dir.path() / "ZEBDEX.CFG", std::ios::binary) << cfgFile(
        cfgRecord1(), "", "",
        cfgRecord4(
            {.catalogName = "TESTCAT", .sortUtility = "asksort", .parm1 = "<", .parm2 = ">"}));
    // The question and the answer go through /dev/tty from a command of the script.
    const fs::path script = bin.path() / "asksort";
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf 'Sort them? ' > /dev/tty\n"
                             "head -n 1 < /dev/tty > ANSWER.TXT\n"
                             "exec sort\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    TmuxSession tty(suiteIn(
        dir.path(), "", {"PATH=" + bin.path().string() + ":" + (path ? path : "/usr/bin:/bin")}));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("t");
    ASSERT_TRUE(tty.waitFor("Sort them? ")) << "the script did not ask";
    tty.type("yes please");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("All appeared OK.", 24, 3)) << "the sort did not end well";
    EXPECT_EQ(readHostFile(dir.path() / "ANSWER.TXT"), "yes please\n");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the test";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
