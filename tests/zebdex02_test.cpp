/*
 * Starts ZEBDEX02 with different action codes and no keys, recognises the function chosen by a
 * text at a fixed place on its first screen, and checks that the suite registers the program by
 * name.
 */
#include <gtest/gtest.h>

#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

// An empty code and an unknown one both end up at the archive list utility.
TEST(Zebdex02, TheActionCodeChoosesTheFunction) {
    const struct {
        const char* code;
        const char* reached;  // empty: the function waits for a key on its first screen
        int row, col;
        const char* text;  // on the first screen; empty: none
    } cases[] = {
        {"DO.ZEBPRINT", "", 5, 1, "\xBA   PRINT FILES LISTING  \xBA"},
        {"DO.ZEBDEL", "", 1, 41, "F1 ==> Select Vol/Labels to DELETE"},
        {"DO.ZEBBBS", "", 2, 5, "Enter path to the BBS file you want to compare with:"},
        {"", "", 2, 15, "Archive list utility--will maintain up to 10 lists."},
        {"DO.OTHER", "", 2, 15, "Archive list utility--will maintain up to 10 lists."},
    };
    for (const auto& c : cases) {
        Zebdex02Run run(c.code);
        // With an empty script the function is left waiting for a key, so run returns false in all
        // five cases.
        EXPECT_EQ(run.run(""), *c.reached != '\0') << c.code;
        EXPECT_EQ(run.reached(), c.reached) << c.code;
        const std::string text = c.text;
        EXPECT_EQ(run.screen().text(c.row, c.col, static_cast<int>(text.size())), text) << c.code;
    }
}

TEST(Zebdex02, IsPartOfTheSuite) {
    ScriptedMachine m;
    Launcher launcher(m.machine());
    registerSuite(launcher);
    EXPECT_TRUE(launcher.has("ZEBDEX02"));
}

}  // namespace
}  // namespace zebdex::testing
