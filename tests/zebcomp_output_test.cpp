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
    const char* list4;        // LIST4.CNF, loaded with F1 when given
    std::string logLine;      // after the date and time
};

const FailureCase kFailureCases[] = {
    {"a missing sort utility",
     {"nosuchsrt", "<", ">"},
     nullptr,
     nullptr,
     nullptr,
     std::string("GET1.SOME, 0 ,SEARCH.PTR") + '\0' + ",ERROR > 62"},
    {"a sort utility that writes no HDSORT2.SEQ",
     {"true", "", ""},
     nullptr,
     nullptr,
     nullptr,
     "DO.HDSORT, 0 ,HDSORT2.SEQ,ERROR > 53"},
    {"an HDSORT2.SEQ of an earlier run is not taken for the result",
     {"true", "", ""},
     nullptr,
     "A             C:\\X\r\n\xFF\r\n",
     nullptr,
     "DO.HDSORT, 0 ,HDSORT2.SEQ,ERROR > 53"},
    {"a sort utility that writes an empty HDSORT2.SEQ",
     {"emptysrt", "<", ">"},
     "exit 0",
     nullptr,
     nullptr,
     std::string("GET1.SOME, 0 ,SEARCH.PTR") + '\0' + ",ERROR > 62"},
    {"a list file shorter than its count",
     {},
     nullptr,
     nullptr,
     " 3\r\nC:\\X\r\n",
     "DO.LOADING,-1 ,LIST4.CNF,ERROR > 62"},
};

TEST(ZebcompFailure, UnrecoverableErrorLogsOneLineAndEndsTheSuite) {
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.what);
        FakePrograms fakes;
        if (c.fakeBody) fakes.add(c.sort.utility, c.fakeBody);
        ZebcompRun run("0", c.sort);
        run.files({"X/A"});
        run.catalog({});
        if (c.staleSorted) run.m().write("HDSORT2.SEQ", c.staleSorted);
        if (c.list4) run.m().write("LIST4.CNF", c.list4);
        EXPECT_EQ(run.run(c.list4 ? "<F1>4" : "C:\\X<ENTER>END<ENTER>N"), 1);

        const std::string prefix =
            run.m().machine().dateText() + "," + run.m().machine().timeText() + ",";
        EXPECT_EQ(run.m().read("ERRORS.LOG"), prefix + c.logLine + "\r\n");
        expectText(run.screen(), 20, 41, "Unrecoverable error in program.", 4);
        EXPECT_EQ(run.text(4, 42, 22), std::string(22, ' '));
        EXPECT_TRUE(run.reached.empty());
        EXPECT_EQ(run.m().exists("HDSORT1"), c.list4 == nullptr);
    }
}

}  // namespace
}  // namespace zebdex::testing
