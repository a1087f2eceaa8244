// zebdex run from a shell without a terminal, as a user runs it for its usage or version,
// or by mistake from a script: plain text on the right stream and the conventional status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace zebdex::testing {
namespace {

ProgramRun runZebdex(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {ZEBDEX_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv);
}

bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(ProgramArgumentsTest, HelpShowsTheUsageTheEnvironmentAndTheFiles) {
    ProgramRun run = runZebdex({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: zebdex\n", 0), 0u) << run.out;
    for (const char* text : {"--version", "ZEBDEX_DRIVES", "ZEBDEX_LPT1", "NO_COLOR", "ZEBDEX.CFG",
                             "FILCAT.DTA", "VOLIST", "ERRORS.LOG", "zebdex(1)"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "terminal codes in the usage";
}

TEST(ProgramArgumentsTest, VersionIsOneLine) {
    ProgramRun run = runZebdex({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "zebdex " ZEBDEX_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Each of these is a mistake: one line on stderr naming it, nothing on stdout, status 2.
TEST(ProgramArgumentsTest, MistakesGetOneLineOnStderrAndStatusTwo) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "needs a terminal"},
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"catalog.dta"}, "unknown argument 'catalog.dta'"},
        {{"--help", "extra"}, "--help takes no arguments"},
    };
    for (const auto& [arguments, message] : cases) {
        std::string what = arguments.empty() ? "no arguments" : arguments[0];
        ProgramRun run = runZebdex(arguments);
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_TRUE(oneLine(run.err)) << what << ": " << run.err;
        EXPECT_EQ(run.err.rfind("zebdex: ", 0), 0u) << what << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << what << ": " << run.err;
    }
}

}  // namespace
}  // namespace zebdex::testing
