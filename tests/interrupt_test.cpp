// Ctrl-C at the suite's keyboard: the suite's own quit from any screen, taken at a key read.
#include <gtest/gtest.h>

#include "core/chain.h"
#include "core/machine/machine.h"
#include "support/menu_suite.h"
#include "support/screen_expect.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

constexpr int kInterruptedStatus = 130;

TEST(Interrupt, CtrlCAtAnyScreenEndsTheSuiteWithTheClosingLine) {
    // keys up to the screen where Ctrl-C comes
    const char* const screens[] = {
        "",        // the main menu
        "8",       // the configuration menu
        "8<TAB>",  // within a field of it
        "A",       // the system status display
        "3",       // the viewer, which finds no catalog
        "Z",       // the DOS shell's question
    };
    for (const char* keys : screens) {
        SCOPED_TRACE(keys);
        MenuSuite s(std::string(keys) + "<BREAK>");
        registerSuite(s.launcher);
        s.configure();
        ASSERT_TRUE(s.run());
        EXPECT_EQ(s.sm.status(), kInterruptedStatus);
        expectText(s.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", s.launcher.chain().colours[2]);
        for (int row : {1, 4, 11, 13, 25}) EXPECT_EQ(s.screen().text(row), std::string(80, ' '));
        EXPECT_EQ(s.screen().cursor().row, 13);
        EXPECT_EQ(s.screen().cursor().col, 1);
    }
}

// A job reads no key between its writes unless it is built to end at that read, so Ctrl-C
// is taken at a key read alone, once.
TEST(Interrupt, CtrlCIsTakenOnceAtTheKeyReadThatFindsIt) {
    ScriptedMachine sm("a<BREAK>b");
    Machine& m = sm.machine();
    EXPECT_EQ(m.waitKey(), "a");
    EXPECT_THROW(m.waitKey(), SuiteInterrupted);
    EXPECT_EQ(m.pollKey(), "b");
}

}  // namespace
}  // namespace zebdex::testing
