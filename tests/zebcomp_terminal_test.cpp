// Option 5 of the real zebdex in a terminal: a folder half of whose files are in the
// catalog is compared, the other half is listed in the result window, and ESC goes back to
// the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {
namespace {

// A catalog of ALPHA.TXT and CHARLIE.TXT, the folder HD with those two and BRAVO.TXT and
// DELTA.TXT, and the sort utility given.
void writeHalfCatalogued(const std::filesystem::path& dir, const std::string& sort = "SORT") {
    writeHostFile(dir / "ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0"), "", "",
                                              cfgRecord4({"", "", "TESTCAT", sort, "<", ">"})));
    writeHostFile(dir / "VOLIST", "VOLUMES\r\n");
    writeHostFile(dir / "FILCAT.DTA",
                  catalogRecord("ALPHA   .TXT") + catalogRecord("CHARLIE .TXT"));
    writeHostFile(dir / "SEARCH.PTR", "A, 1\r\nC, 2\r\n");
    std::filesystem::create_directory(dir / "HD");
    for (const char* name : {"ALPHA.TXT", "BRAVO.TXT", "CHARLIE.TXT", "DELTA.TXT"})
        writeHostFile(dir / "HD" / name, name);
}

// Directories on drive letters that are not mapped add nothing; the compare reaches its
// result window with the files of the others.
TEST(ZebcompTerminalTest, OptionFiveListsTheFilesTheCatalogLacks) {
    ZEBDEX_NEED_TMUX();
    const std::vector<std::string> lists[] = {{"c:\\hd\\"},
                                              {"q:", "c:\\hd", "a:\\", "q:\\deep\\dir"}};
    for (const std::vector<std::string>& list : lists) {
        SCOPED_TRACE(list.size());
        TempDir dir;
        writeHalfCatalogued(dir.path());

        TmuxSession tty(suiteIn(dir.path()));
        ASSERT_TRUE(compareDirectories(tty, list));
        ASSERT_TRUE(tty.waitForAt("Press ESC to exit.", 19, 5)) << "no result window";
        EXPECT_EQ(tty.text(2, 4, 20), "BRAVO   .TXT   C:\\HD");
        EXPECT_EQ(tty.text(3, 4, 20), "DELTA   .TXT   C:\\HD");
        EXPECT_EQ(tty.text(4, 4, 12), "END         ");
        EXPECT_EQ(readHostFile(dir.path() / "NOBUP.DTA").size(), 3u * 48);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "HDSORT1"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "ERRORS.LOG"));

        tty.press({"Escape"});
        ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not back at the main menu";
        tty.type("q");
        EXPECT_TRUE(tty.waitForExit());
        EXPECT_EQ(tty.exitStatus(), 0);
    }
}

// A sort utility that cannot be run: the last NOBUP.DTA stays as it was, no work file is
// left, and after the sort set-up notice the configuration menu opens.
TEST(ZebcompTerminalTest, FailedSortKeepsTheLastResult) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeHalfCatalogued(dir.path(), "NOSUCHX");
    std::string lastResult;
    for (int i = 0; i < 13; ++i)
        lastResult += padRight("OLD" + std::to_string(i) + "    .TXT  C:\\OLD", 48);
    lastResult += padRight("END", 48);
    writeHostFile(dir.path() / "NOBUP.DTA", lastResult);

    TmuxSession tty(suiteIn(dir.path()));
    ASSERT_TRUE(compareDirectories(tty, {"c:\\hd"}));
    ASSERT_TRUE(tty.waitForAt("  There appears to be a problem with your sort utility.", 5, 10))
        << "no sort failure notice";
    EXPECT_EQ(readHostFile(dir.path() / "NOBUP.DTA"), lastResult);
    for (const char* work : {"HDSORT1", "HDSORT2.SEQ"})
        EXPECT_FALSE(std::filesystem::exists(dir.path() / work)) << work;
    tty.type("k");
    ASSERT_TRUE(tty.waitForAt("ZEBDEX Configuration Menu", 2, 26)) << "no configuration menu";
    EXPECT_FALSE(tty.exited());
    EXPECT_EQ(readHostFile(dir.path() / "NOBUP.DTA"), lastResult);
}

// Another program cuts the catalog short while the compare reads it (the shim cuts it at
// the compare's first write of NOBUP.DTA records, after 1024 hard-disk names that sort
// before every catalog name; the last name, ZZZ.TXT, walks the merge on past the cut): the
// suite ends on the damaged-catalog error with its report, not on a signal, and leaves no
// NOBUP.DTA half written, nor its work files.
TEST(ZebcompTerminalTest, CatalogCutShortEndsOnTheDamagedCatalogError) {
    ZEBDEX_NEED_TMUX();
    TempDir dir;
    writeHalfCatalogued(dir.path());
    std::filesystem::remove(dir.path() / "SEARCH.PTR");
    std::string catalog;
    for (int n = 0; n < 40000; ++n)
        catalog += catalogRecord(padRight("F" + std::to_string(10000 + n % 10000), 8) + ".TXT");
    writeHostFile(dir.path() / "FILCAT.DTA", catalog);
    for (int n = 0; n < 1100; ++n)
        writeHostFile(dir.path() / "HD" / ("A" + std::to_string(1000 + n) + ".TXT"), "a");
    writeHostFile(dir.path() / "HD" / "ZZZ.TXT", "z");

    const std::string cutTo = "800";
    TmuxSession tty(
        suiteIn(dir.path(), "",
                {std::string("LD_PRELOAD=") + ZEBDEX_PAUSE_SHIM, "ZEBDEX_PAUSE=fwrite:NOBUP.DTA:1",
                 "ZEBDEX_CUT=" + (dir.path() / "FILCAT.DTA").string() + ":" + cutTo}));
    ASSERT_TRUE(compareDirectories(tty, {"c:\\hd"}));
    ASSERT_TRUE(tty.waitForExit()) << "still running";
    EXPECT_EQ(tty.exitStatus(), 1);
    EXPECT_EQ(tty.text(20, 41, 31), "Unrecoverable error in program.");
    const std::string log = readHostFile(dir.path() / "ERRORS.LOG");
    EXPECT_NE(log.find(",FILCAT.DTA,ERROR > 62\r\n"), std::string::npos) << log;
    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA").size(), std::stoul(cutTo));
    for (const char* left : {"NOBUP.DTA", "HDSORT1", "HDSORT2.SEQ"})
        EXPECT_FALSE(std::filesystem::exists(dir.path() / left)) << left;
}

}  // namespace
}  // namespace zebdex::testing
