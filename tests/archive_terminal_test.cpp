// The archive lists in the real zebdex in a terminal: option 9 archives the catalog with the
// real arc, the catalog changes, and option 9 restores it, ARC X's questions answered at the
// keyboard; and Ctrl-C ends an archiver that does not finish, not the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

// Lays out the directory that serves as drive C, complete before a session starts on it. Only the
// archiver command differs between the tests.
void writeSetup(const fs::path& dir, const std::string& archiver) {
    fs::create_directories(dir / "ARCS");
    // The catalog name goes in as lower case, while the tests look for TERMCAT on the screen and
    // in the archive's file name.
    writeHostFile(dir / "ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0", "0"), "", "C:\\ARCS",
                                              cfgRecord4({.archiver = archiver,
                                                          .unarchiver = "ARC X",
                                                          .catalogName = "termcat",
                                                          .sortUtility = "sort",
                                                          .parm1 = "<",
                                                          .parm2 = ">"})));
    writeHostFile(dir / "FILCAT.DTA", catalogRecord("A       .TXT", "DISK1", "note") +
                                          catalogRecord("B       .TXT", "DISK1", "note"));
    writeHostFile(dir / "VOLIST", "VOLUMES\r\nDISK1          \r\n");
    // Kept in step with the two catalog records: A.TXT is the first, B.TXT the second.
    writeHostFile(dir / "SEARCH.PTR", "A, 1\r\nB, 2\r\n");
}

// Mapping C to the directory is what makes C:\ARCS of the configuration the host's ARCS below it.
// An empty path adds no PATH entry.
TmuxSession::Options optionsFor(const fs::path& dir, const std::string& path = "") {
    TmuxSession::Options options{.workDir = dir,
                                 .env = {"ZEBDEX_DRIVES=C=" + dir.string()},
                                 .term = "screen-256color",
                                 .program = {}};
    if (!path.empty()) options.env.push_back("PATH=" + path);
    return options;
}

// Waits until a row of the screen ends with the un-archiver's question, not yet answered.
bool waitForQuestion(const TmuxSession& tty) {
    auto until = std::chrono::steady_clock::now() + TmuxSession::kWait;
    while (std::chrono::steady_clock::now() < until) {
        for (std::string row : tty.screen()) {
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // row is erased and the length test below rejects it.
            row.erase(row.find_last_not_of(' ') + 1);
            // The length is tested first because size() - 6 would wrap on a shorter row. A row
            // ending "(y/n)? y" does not match, which tells an answered question from an open one.
            if (row.size() >= 6 && row.compare(row.size() - 6, 6, "(y/n)?") == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ArchiveTerminalTest, ArchiveChangeAndRestoreWithArc) {
    ZEBDEX_NEED_TMUX();
    if (!findProgram("arc")) GTEST_SKIP() << "arc is not installed";
    TempDir dir;
    writeSetup(dir.path(), "ARC A");
    const std::string catalog = readHostFile(dir.path() / "FILCAT.DTA");
    TmuxSession tty(optionsFor(dir.path()));
    // Each key is sent only after the screen that takes it has appeared; typed earlier, it could
    // reach the wrong prompt.
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8));
    tty.type("9");
    ASSERT_TRUE(tty.waitForAt("Archive list utility", 2, 15));
    ASSERT_TRUE(tty.waitForAt("TERMCAT", 5, 9));
    tty.type("A");
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu";
    ASSERT_TRUE(fs::exists(dir.path() / "ARCS" / "TERMCAT.ARC"));

    // Both files now differ from what was archived, so the comparisons at the end hold only if the
    // restore really wrote them back.
    writeHostFile(dir.path() / "FILCAT.DTA", catalogRecord("CHANGED .TXT", "DISK1", "note"));
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    tty.type("9");
    ASSERT_TRUE(tty.waitForAt("ONLINE", 5, 24));
    tty.type("U");
    ASSERT_TRUE(tty.waitForAt("Enter file number ==>", 20, 28));
    tty.type("1");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitFor("WARNING:  This function will destroy your current catalog!"));
    tty.type("x");
    // One question for each file of the catalog that is there: FILCAT.DTA, VOLIST,
    // SEARCH.PTR and ZEBDEX.CFG.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(waitForQuestion(tty)) << "question " << i + 1;
        tty.type("y");
        tty.press({"Enter"});
    }
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA"), catalog);
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), "VOLUMES\r\nDISK1          \r\n");
}

TEST(ArchiveTerminalTest, CtrlCEndsTheArchiverNotTheSuite) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, programs;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run. With exec, sleep takes the shell's place, leaving one process to interrupt.
    std::ofstream(programs.path() / "slowarc") << "#!/bin/sh\necho packing\nexec sleep 30\n";
    fs::permissions(programs.path() / "slowarc", fs::perms::owner_all);
    writeSetup(dir.path(), "SLOWARC A");
    // getenv gives null when PATH is unset, and a std::string must not be built from null.
    const char* path = std::getenv("PATH");
    // The script's directory leads the search path; the inherited rest is still needed to find
    // sleep.
    TmuxSession tty(optionsFor(dir.path(), programs.path().string() + ":" + (path ? path : "")));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8));
    tty.type("9");
    ASSERT_TRUE(tty.waitForAt("Archive list utility", 2, 15));
    tty.type("A");
    // Ctrl-C must wait for this output, which proves that the archiver is running when the key
    // arrives.
    ASSERT_TRUE(tty.waitForAt("packing", 1, 1)) << "its output shows while it runs";
    const auto pressed = std::chrono::steady_clock::now();
    tty.press({"C-c"});
    // The ended archiver made no archive: the suite says so, and a key brings the menu.
    ASSERT_TRUE(tty.waitForAt("No archive was made", 22, 1)) << "no report of the archive";
    // Well below the script's 30 seconds, so an archiver that merely ran to its end would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5));
    tty.type("x");
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu";
    EXPECT_FALSE(tty.exited());
    // The 21 bytes are the name padded to 19 (7 + 12) and the line end: the list keeps its entry
    // though no archive was made.
    EXPECT_EQ(readHostFile(dir.path() / "ZEBLIB.DAT").substr(0, 21),
              "TERMCAT" + std::string(12, ' ') + "\r\n");
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
