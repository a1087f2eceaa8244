// The members of a folder's ZIP archives with the real zebdex in a terminal: filed by option
// 1, found from the shell, replaced by F10 after an archive changed, shown by ALT/M in
// ZEBLIST, and dropped with the volume by option 6.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/library.h"
#include "core/machine/process.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/run_program.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"
#include "support/zebread_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// zebdex find --inside word, as a user types it in a shell beside the suite.
ProgramRun findInside(const fs::path& dir, const std::string& word) {
    return runProgram({ZEBDEX_BINARY, "find", "--inside", word, "--data", dir.string()});
}

TEST(MembersTerminalTest, MembersFiledFoundUpdatedShownAndDeleted) {
    ZEBDEX_NEED_TMUX();
    if (!findProgram("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir dir, tree;
    const fs::path disk = dir.path() / "DISK";
    fs::create_directories(disk);
    makeFile(tree.path() / "UNZIP.EXE", 5000, 2001, 2, 3);
    makeFile(tree.path() / "README.TXT", 70, 2001, 2, 3);
    makeFile(tree.path() / "LIST.COM", 90, 2001, 2, 3);
    makeFile(tree.path() / "PKUNZIP.EXE", 6000, 2002, 3, 4);
    ASSERT_TRUE(runIn(tree.path(), "zip -qX '" + disk.string() + "/PKZ.ZIP' UNZIP.EXE README.TXT"));
    ASSERT_TRUE(runIn(tree.path(), "zip -qX '" + disk.string() + "/TOOLS.ZIP' LIST.COM"));
    // GNU sort as the sort utility, which F10 runs.
    writeHostFile(
        dir.path() / "ZEBDEX.CFG",
        cfgFile(cfgRecord1("", "", "0"), "", "", cfgRecord4({"", "", "ZIPCAT", "sort", "<", ">"})));
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");

    TmuxSession tty(suiteIn(dir.path(), "", {"LC_ALL=C"}));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "c:\\disk"));
    ASSERT_TRUE(labelTheDisk(tty, "SHARE"));
    const ProgramRun found = findInside(dir.path(), "unzip");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "SHARE\tPKZ.ZIP\tUNZIP.EXE\t5000\t2001-02-03 12:00\n");

    // PKZ.ZIP now holds PKUNZIP.EXE in place of UNZIP.EXE; F10 files what it holds now.
    fs::remove(disk / "PKZ.ZIP");
    ASSERT_TRUE(
        runIn(tree.path(), "zip -qX '" + disk.string() + "/PKZ.ZIP' PKUNZIP.EXE README.TXT"));
    tty.type("c:\\disk");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("NO VOL/LABEL ON THIS DISK", 18, 41)) << "no label dialogue";
    tty.type("SHARE");
    tty.press({"F10"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) << "no path prompt after F10";
    const ProgramRun updated = findInside(dir.path(), "unzip");
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "SHARE\tPKZ.ZIP\tPKUNZIP.EXE\t6000\t2002-03-04 12:00\n");
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";

    // ZEBLIST: the archive's detail says it has members; ALT/M lists them, ESC returns.
    ASSERT_TRUE(searchPastTheNotice(tty, "pkz", "a"));
    ASSERT_TRUE(tty.waitForAt("PKZ     .ZIP", 22, 5)) << "PKZ.ZIP not found";
    ASSERT_TRUE(tty.waitForAt("HAS MEMBERS: ALT/M", 22, 60)) << tty.text(22, 1, 80);
    tty.press({"M-m"});
    ASSERT_TRUE(tty.waitForAt("2 MEMBERS", 22, 4)) << "no member window";
    EXPECT_NE(tty.text(2, 1, 80).find(" PKZ.ZIP "), std::string::npos) << tty.text(2, 1, 80);
    EXPECT_EQ(tty.text(3, 4, 74), padRight("PKUNZIP.EXE", 46) + "       6000 2002-03-04 12:00");
    EXPECT_EQ(tty.text(4, 4, 74), padRight("README.TXT", 46) + "         70 2001-02-03 12:00");
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("HAS MEMBERS: ALT/M", 22, 60)) << "the browse screen is not back";
    EXPECT_EQ(tty.text(22, 5, 12), "PKZ     .ZIP");
    ASSERT_TRUE(leaveTheBrowser(tty));

    // The volume deleted: its members go with it.
    ASSERT_TRUE(deleteTheFirstVolume(tty, "SHARE", "Files =         0"));
    const ProgramRun gone = findInside(dir.path(), "readme");
    EXPECT_EQ(gone.status, 1) << gone.err;
    EXPECT_EQ(gone.out, "");
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
