// ZEBDEX02 in the real zebdex in a terminal: option 6 deletes a volume and option 4 then
// prints the catalog to disk; and a zebdex killed during the copy of a large catalog
// leaves FILCAT.DTA whole, as it was or as the delete made it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/library.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// A record whose comment names its file.
std::string record(const std::string& name, const std::string& label) {
    return catalogRecord(name, label, "note " + name);
}

// Sets up the folder both tests start from. The catalog name goes in as "termcat"; the printed
// page heading is expected to show it as TERMCAT.
void writeSetup(const fs::path& dir, const std::string& catalog) {
    std::ofstream(dir / "ZEBDEX.CFG", std::ios::binary) << cfgFile(
        cfgRecord1("", "", "0"), "", "",
        cfgRecord4({.catalogName = "termcat", .sortUtility = "sort", .parm1 = "<", .parm2 = ">"}));
    std::ofstream(dir / "FILCAT.DTA", std::ios::binary) << catalog;
    // DISK1 comes first after the heading line, which makes it the volume that F1 selects in
    // deleteFirstVolume.
    std::ofstream(dir / "VOLIST", std::ios::binary)
        << "VOLUMES\r\nDISK1       360K\r\nDISK2       720K\r\n";
}

::testing::AssertionResult deleteFirstVolume(TmuxSession& tty) {
    // Each key is sent only once the screen that takes it is up, and a failure names the screen
    // that did not come.
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return ::testing::AssertionFailure() << "no menu";
    tty.type("6");
    if (!tty.waitForAt("F1 ==> Select Vol/Labels to DELETE", 1, 41))
        return ::testing::AssertionFailure() << "no volume screen";
    tty.press({"F1"});
    if (!tty.waitForAt("DISK1", 7, 41)) return ::testing::AssertionFailure() << "no selection";
    // Returns as soon as F2 is sent, without waiting for the delete to finish: one test then waits
    // for the menu itself, the other needs to kill the program while the copy is still running.
    tty.press({"F2"});
    return ::testing::AssertionSuccess();
}

TEST(Zebdex02TerminalTest, DeleteAVolumeThenPrintTheCatalogToDisk) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    const std::string a = "A       .TXT", b = "B       .TXT", c = "C       .TXT",
                      d = "D       .TXT";
    // The volumes alternate, so the delete has to drop records before and between the ones it
    // keeps, and B and D must stay in order.
    writeSetup(dir.path(),
               record(a, "DISK1") + record(b, "DISK2") + record(c, "DISK1") + record(d, "DISK2"));
    TmuxSession tty(suiteIn(dir.path()));
    ASSERT_TRUE(deleteFirstVolume(tty));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu";
    tty.type("4");
    ASSERT_TRUE(tty.waitForAt(" Please select option (A,B,C,D or ESC):", 18, 1));
    tty.type("c");
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the menu";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());

    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA"), record(b, "DISK2") + record(d, "DISK2"));
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), "VOLUMES         \r\nDISK2       720K\r\n");
    auto listLine = [](const std::string& name) {
        return name + "   1234  01/02/88  DISK2        " + padRight("note " + name, 40) + "\r\n";
    };
    // The first line holds both names, B at column 7 and D at column 60 (6 + 12 + 41 characters
    // precede it). Three lines of two blanks follow, then the page heading and one detail line per
    // remaining record.
    EXPECT_EQ(readHostFile(dir.path() / "PRNTLIST.DAT"),
              "      " + b + std::string(41, ' ') + d + "\r\n  \r\n  \r\n  \r\n" +
                  std::string(15, ' ') + "Cataloged Files of TERMCAT " + std::string(10, ' ') +
                  "Page 1 of 1\r\n  \r\n" + listLine(b) + listLine(d));
}

TEST(Zebdex02TerminalTest, KilledDuringTheCopyTheCatalogIsOldOrNewAndWhole) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    std::string catalog, remaining;
    // At 80 bytes a record this is 48,000,000 bytes, enough to make the copy last while the test
    // polls. Odd numbers are on DISK2, so the 300,000 records in remaining are what a finished
    // delete leaves.
    for (long n = 0; n < 600'000; ++n) {
        const std::string r = record("F" + std::to_string(n), n % 2 ? "DISK2" : "DISK1");
        catalog += r;
        if (n % 2) remaining += r;
    }
    writeSetup(dir.path(), catalog);
    const std::string volist = readHostFile(dir.path() / "VOLIST");
    TmuxSession tty(suiteIn(dir.path()));
    ASSERT_TRUE(deleteFirstVolume(tty));
    // Kill as soon as the new catalog is begun.
    const auto until = std::chrono::steady_clock::now() + TmuxSession::kWait;
    // If FILCAT.BAK is not seen in time the loop still ends and the kill goes ahead; the checks
    // below accept a finished delete too.
    while (!fs::exists(dir.path() / "FILCAT.BAK") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL cannot be caught, so the program gets no chance to tidy up its files.
    ASSERT_EQ(kill(tty.pid(), SIGKILL), 0);
    ASSERT_TRUE(tty.waitForExit());

    const std::string after = readHostFile(dir.path() / "FILCAT.DTA");
    EXPECT_TRUE(after == catalog || after == remaining) << "FILCAT.DTA of " << after.size();
    // A new catalog left behind means the copy was under way: the old one is still in place.
    if (fs::exists(dir.path() / "FILCAT.BAK")) {
        EXPECT_TRUE(after == catalog);
    }
    const std::string volistAfter = readHostFile(dir.path() / "VOLIST");
    // VOLIST is checked on its own, since the kill may fall between the updates of the two files.
    EXPECT_TRUE(volistAfter == volist || volistAfter == "VOLUMES         \r\nDISK2       720K\r\n")
        << volistAfter;
}

}  // namespace
}  // namespace zebdex::testing
