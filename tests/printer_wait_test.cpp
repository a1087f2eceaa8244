// The printer wait every printing program shares: which failures it takes, its answer, and
// ESC at the wait giving the printing up in ZEBLIST, ZEBCOMP and the catalog print.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/errtrap.h"
#include "support/screen_expect.h"
#include "support/zebcomp_fixture.h"
#include "support/zebdex02_fixture.h"
#include "support/zeblist_fixture.h"

namespace zebdex::testing {
namespace {

TEST(PrinterWait, OnlyThePrinterErrorsAreAPrinterFailure) {
    const struct {
        int error;
        bool printer;
    } cases[] = {{doserr::kDeviceTimeout, true}, {doserr::kOutOfPaper, true},
                 {doserr::kFileNotFound, false}, {doserr::kInputPastEnd, false},
                 {doserr::kDiskNotReady, false}, {doserr::kAccessError, false}};
    for (const auto& c : cases)
        EXPECT_EQ(printerFailed(DosError(c.error, "LPT1")), c.printer) << c.error;
}

TEST(PrinterWait, EscGivesThePrintingUpAnyOtherKeyResumesIt) {
    const struct {
        const char* key;
        PrinterAnswer answer;
    } cases[] = {{"<ESC>", PrinterAnswer::GiveUp},
                 {"k", PrinterAnswer::Resume},
                 {" ", PrinterAnswer::Resume},
                 {"<F1>", PrinterAnswer::Resume},
                 {"<IDLE><ESC>", PrinterAnswer::GiveUp}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ScriptedMachine sm(c.key);
        Library lib(sm.machine());
        EXPECT_EQ(printerWait(lib, buildColourTable(3)), c.answer);
        EXPECT_EQ(sm.console().keysLeft(), 0u);  // the key is taken
        EXPECT_EQ(sm.screen().text(20, 41, 37), std::string(37, ' '));
    }
}

// A printer that never answers, and ESC at the wait: the program goes on where it stood
// before it printed, and the ESC does not reach the screen after the wait (which would
// leave it).
TEST(PrinterWait, EscAtTheWaitGivesThePrintingUpInEveryProgram) {
    const struct {
        const char* program;
        std::function<void()> run;
    } cases[] = {
        {"ZEBLIST",
         [] {
             for (const char* update : {"N", "Y"}) {
                 ZeblistRun run;
                 run.sample();
                 std::filesystem::create_directory(run.m().file("LPT1.PRN"));
                 EXPECT_FALSE(run.run(std::string("1<ENTER>") + update + " <ALT-P><IDLE><ESC>"));
                 EXPECT_EQ(run.m().console().keysLeft(), 0u);
                 EXPECT_EQ(run.text(22, 5, 12), "ABCDEFGH.ARC");  // still at record 1
                 expectText(run.screen(), 19, 5, "Press <ESC> to exit.", tint(15));
                 EXPECT_NE(run.text(9, 18, 46), "Please select option 1 thru 4 or ESC to abort.");
                 EXPECT_EQ(run.attr(24, 5) == 112, *update == 'Y');  // the field again
                 EXPECT_EQ(run.text(20, 41, 37), std::string(37, ' '));
             }
         }},
        {"ZEBCOMP",
         [] {
             ZebcompRun run("0", {}, "|false");
             run.files({"X/ENDGAME.EXE", "X/ZED.TXT"});
             run.catalog({});
             EXPECT_FALSE(run.run("C:\\X<ENTER>END<ENTER>N<WAIT>PA<WAIT><ESC><WAIT>"));
             EXPECT_EQ(run.m().console().keysLeft(), 0u);
             EXPECT_TRUE(run.reached.empty());
             expectText(run.screen(), 2, 4, "ENDGAME .EXE   C:\\X", 4);  // the result window
             expectText(run.screen(), 19, 5, "Press ESC to exit.", 15);
         }},
        {"ZEBDEX02 print",
         [] {
             Zebdex02Run run("DO.ZEBPRINT");
             run.m().write("FILCAT.DTA", catRecord("ONE.TXT") + catRecord("TWO.TXT"));
             std::filesystem::create_directory(run.m().file("LPT1.PRN"));
             EXPECT_FALSE(run.run("A<IDLE><ESC>"));
             EXPECT_EQ(run.m().console().keysLeft(), 0u);
             EXPECT_EQ(run.reached(), "");  // the menu, not ZEBDEX
             expectText(run.screen(), 18, 1, " Please select option (A,B,C,D or ESC):", 15);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        c.run();
    }
}

}  // namespace
}  // namespace zebdex::testing
