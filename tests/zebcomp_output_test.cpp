// ZEBCOMP's output of NOBUP.DTA to the printer and to NOBUP.DAT, the printer wait, and the
// failures that end the program with its ERRORS.LOG line.
#include <gtest/gtest.h>

#include "support/host_files.h"
#include "support/screen_expect.h"
#include "support/zebcomp_fixture.h"

namespace zebdex::testing {
namespace {

// Two files not in the catalog; ENDGAME.EXE begins with the letters END.
void twoFiles(ZebcompRun& run) {
    run.files({"X/ENDGAME.EXE", "X/ZED.TXT"});
    run.catalog({});
}
const std::string kScript = "C:\\X<ENTER>END<ENTER>N<WAIT>";
const std::string kPrinted =
    padRight("ENDGAME .EXE   C:\\X", 49) + "\r\n" + padRight("ZED     .TXT   C:\\X", 49) + "\r\n";
const std::string kWritten =
    nobupRecord("ENDGAME .EXE", "C:\\X") + "\r\n" + nobupRecord("ZED     .TXT", "C:\\X") + "\r\n";

TEST(ZebcompOutput, PrinterAndDiskFileGetTheRecordsBeforeTheEndRecord) {
    const struct {
        const char* what;
        const char* keys;
        const char* printed;  // LPT1.PRN, or none
        const char* written;  // NOBUP.DAT, or none
        int beeps;
    } cases[] = {
        {"A prints 49 characters a line", "PA", kPrinted.c_str(), nullptr, 1},
        {"a prints too", "pa", kPrinted.c_str(), nullptr, 1},
        {"B writes the 48 bytes of each record", "Pb", nullptr, kWritten.c_str(), 1},
        {"other keys beep, Q goes back", "PxQ", nullptr, nullptr, 2},
        {"a key stops the output", "PAz", nullptr, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZebcompRun run;
        twoFiles(run);
        run.m().write("NOBUP.DAT", "old");
        EXPECT_FALSE(run.run(kScript + c.keys));
        EXPECT_EQ(run.m().exists("LPT1.PRN"), c.printed != nullptr);
        if (c.printed) {
            EXPECT_EQ(run.m().read("LPT1.PRN"), c.printed);
        }
        EXPECT_EQ(run.m().read("NOBUP.DAT"), c.written ? c.written : "old");
        EXPECT_EQ(run.beeps(), c.beeps);
        // Back in the result window at record 1.
        expectText(run.screen(), 2, 4, "ENDGAME .EXE   C:\\X", 4);
        expectText(run.screen(), 19, 5, "Press ESC to exit.", 15);
    }
}

// The end record is the last record of the run: a hard-disk file named END before it is
// printed and written like any other.
TEST(ZebcompOutput, AFileNamedEndIsOutputLikeAnyOther) {
    const std::string names[] = {"AAA     .TXT", "END         ", "ZZZ     .TXT"};
    std::string printed, written;
    for (const std::string& name : names) {
        printed += padRight(name + "   C:\\X", 49) + "\r\n";
        written += nobupRecord(name, "C:\\X") + "\r\n";
    }
    for (const char* keys : {"PA", "PB"}) {
        SCOPED_TRACE(keys);
        ZebcompRun run;
        run.files({"X/AAA.TXT", "X/END", "X/ZZZ.TXT"});
        run.catalog({});
        EXPECT_FALSE(run.run(kScript + keys));
        if (keys[1] == 'A') {
            EXPECT_EQ(run.m().read("LPT1.PRN"), printed);
        } else {
            EXPECT_EQ(run.m().read("NOBUP.DAT"), written);
        }
    }
}

TEST(ZebcompOutput, PrintMenuShowsItsChoices) {
    ZebcompRun run;
    twoFiles(run);
    EXPECT_FALSE(run.run(kScript + "P"));
    expectText(run.screen(), 10, 30, "A.  PRINT NOW", 15);
    expectText(run.screen(), 11, 30, "B.  SEND TO DISK FILE", 15);
    expectText(run.screen(), 13, 30, "Q.  RETURN TO 'NOBUP' SCREEN", 15);
    EXPECT_EQ(run.text(2, 4, 12), std::string(12, ' '));
}

// A printer that does not answer the first time: the printer wait runs until a key, and
// the output starts again from the first record.
TEST(ZebcompOutput, PrinterWaitThenPrintingStartsAgain) {
    FakePrograms fakes;
    TempDir spool;
    const std::string mark = (spool.path() / "mark").string();
    const std::string out = (spool.path() / "out").string();
    fakes.add("failonce", "if [ -e '" + mark + "' ]; then cat >> '" + out + "'; else touch '" +
                              mark + "'; exit 1; fi");
    ZebcompRun run("0", {}, "|failonce");
    twoFiles(run);
    EXPECT_FALSE(run.run(kScript + "PA<WAIT>k"));
    EXPECT_EQ(readHostFile(out), kPrinted);
    EXPECT_GT(run.beeps(), 4);
    expectText(run.screen(), 2, 4, "ENDGAME .EXE   C:\\X", 4);
    EXPECT_EQ(run.m().console().keysLeft(), 0u);
}

// A printer that never answers: any key tries again, ESC gives the printing up and the
// result window comes back at record 1, so the user is never held by the printer wait.
TEST(ZebcompOutput, EscAtThePrinterWaitGivesThePrintingUp) {
    ZebcompRun run("0", {}, "|false");
    twoFiles(run);
    EXPECT_FALSE(run.run(kScript + "PA<WAIT>k<WAIT><ESC><WAIT>"));
    EXPECT_EQ(run.m().console().keysLeft(), 0u);
    expectText(run.screen(), 2, 4, "ENDGAME .EXE   C:\\X", 4);
    expectText(run.screen(), 19, 5, "Press ESC to exit.", 15);
}

struct FailureCase {
    const char* what;
    SortSetup sort;
    const char* fakeBody;     // a stand-in utility named by sort.utility, or none
    const char* staleSorted;  // an HDSORT2.SEQ left from an earlier run, or none
    std::string logLine;      // after the date and time
};

const FailureCase kSortFailures[] = {
    {"a missing sort utility",
     {"nosuchsrt", "<", ">"},
     nullptr,
     nullptr,
     "BUILD.LIST, 0 ,HDSORT2.SEQ,ERROR > 62"},
    {"a sort utility that writes no HDSORT2.SEQ",
     {"true", "", ""},
     nullptr,
     nullptr,
     "BUILD.LIST, 0 ,HDSORT2.SEQ,ERROR > 53"},
    {"an HDSORT2.SEQ of an earlier run is not taken for the result",
     {"true", "", ""},
     nullptr,
     "A             C:\\X\r\n\xFF\r\n",
     "BUILD.LIST, 0 ,HDSORT2.SEQ,ERROR > 53"},
    {"a sort utility that writes an empty HDSORT2.SEQ",
     {"emptysrt", "<", ">"},
     "exit 0",
     nullptr,
     "BUILD.LIST, 0 ,HDSORT2.SEQ,ERROR > 62"},
    {"a sort utility that loses lines",
     {"headsrt", "<", ">"},
     "head -n 1",
     nullptr,
     "BUILD.LIST, 0 ,HDSORT2.SEQ,ERROR > 62"},
};

// A sort that fails leaves the last result as it was and no work file, logs its line, and
// sends the user to the sort set-up (the configuration menu) after a key.
TEST(ZebcompFailure, FailedSortKeepsTheLastResultAndLeadsToTheSortSetUp) {
    const std::string lastResult = nobupRecord("OLD     .TXT", "C:\\OLD") + kNobupEnd;
    for (const FailureCase& c : kSortFailures) {
        SCOPED_TRACE(c.what);
        FakePrograms fakes;
        if (c.fakeBody) fakes.add(c.sort.utility, c.fakeBody);
        ZebcompRun run("0", c.sort);
        run.files({"X/A", "X/B"});
        run.catalog({});
        run.m().write("NOBUP.DTA", lastResult);
        if (c.staleSorted) run.m().write("HDSORT2.SEQ", c.staleSorted);
        EXPECT_EQ(run.run("C:\\X<ENTER>END<ENTER>Nk"), 0);

        EXPECT_EQ(run.reached, std::vector<std::string>{"ZEBDEX"});
        EXPECT_EQ(run.launcher().chain().configRequest, "DO.CONF");
        EXPECT_EQ(run.m().read("NOBUP.DTA"), lastResult);
        EXPECT_FALSE(run.m().exists("HDSORT1"));
        EXPECT_FALSE(run.m().exists("HDSORT2.SEQ"));
        const std::string log = run.m().read("ERRORS.LOG");  // date,time, then the line
        EXPECT_EQ(log.substr(std::min<size_t>(log.size(), 20)), c.logLine + "\r\n");
        expectText(run.screen(), 5, 10, "  There appears to be a problem with your sort utility.",
                   15);
        EXPECT_EQ(run.m().console().keysLeft(), 0u);
    }
}

TEST(ZebcompFailure, UnrecoverableErrorLogsOneLineAndEndsTheSuite) {
    // A file the comparison opens is a directory, which cannot be opened as a file.
    const struct {
        const char* directory;
        std::string logLine;
    } cases[] = {
        {"FILCAT.DTA", "DO.HDSORT, 0 ,FILCAT.DTA,ERROR > 75"},
        {"NOBUP.DTA", "DO.HDSORT, 0 ,NOBUP.DTA,ERROR > 75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        ZebcompRun run;
        run.files({"X/A"});
        std::filesystem::create_directory(run.m().file(c.directory));
        EXPECT_EQ(run.run("C:\\X<ENTER>END<ENTER>N"), 1);

        const std::string prefix =
            run.m().machine().dateText() + "," + run.m().machine().timeText() + ",";
        EXPECT_EQ(run.m().read("ERRORS.LOG"), prefix + c.logLine + "\r\n");
        expectText(run.screen(), 20, 41, "Unrecoverable error in program.", 4);
        EXPECT_EQ(run.text(4, 42, 22), std::string(22, ' '));
        EXPECT_TRUE(run.reached.empty());
        // The compare's work files go with it.
        EXPECT_FALSE(run.m().exists("HDSORT1"));
        EXPECT_FALSE(run.m().exists("HDSORT2.SEQ"));
    }
}

}  // namespace
}  // namespace zebdex::testing
