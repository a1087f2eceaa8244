#include <gtest/gtest.h>

#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

TEST(Zebdex02, FunctionsNotYetBuiltGoBackToZebdex) {
    for (const char* code : {"DO.ZEBBBS", "", "DO.OTHER"}) {
        Zebdex02Run run(code);
        EXPECT_TRUE(run.run("")) << code;
        EXPECT_EQ(run.reached(), "ZEBDEX") << code;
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
