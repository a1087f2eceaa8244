// zebdex run from a shell without a terminal, as a user runs it for its usage or version,
// or by mistake from a script: plain text on the right stream and the conventional status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/scripted_machine.h"

extern char** environ;

namespace zebdex::testing {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs zebdex with these arguments, input from /dev/null, output and errors to files.
Outcome runZebdex(const std::vector<std::string>& arguments) {
    TempDir dir;
    const std::string outFile = (dir.path() / "out").string(),
                      errFile = (dir.path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = {ZEBDEX_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome run;
    if (posix_spawn(&pid, ZEBDEX_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readHostFile(outFile);
    run.err = readHostFile(errFile);
    return run;
}

bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(ProgramArgumentsTest, HelpShowsTheUsageTheEnvironmentAndTheFiles) {
    Outcome run = runZebdex({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: zebdex\n", 0), 0u) << run.out;
    for (const char* text : {"--version", "ZEBDEX_DRIVES", "ZEBDEX_LPT1", "NO_COLOR", "ZEBDEX.CFG",
                             "FILCAT.DTA", "VOLIST", "ERRORS.LOG", "zebdex(1)"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "terminal codes in the usage";
}

TEST(ProgramArgumentsTest, VersionIsOneLine) {
    Outcome run = runZebdex({"--version"});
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
        Outcome run = runZebdex(arguments);
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_TRUE(oneLine(run.err)) << what << ": " << run.err;
        EXPECT_EQ(run.err.rfind("zebdex: ", 0), 0u) << what << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << what << ": " << run.err;
    }
}

}  // namespace
}  // namespace zebdex::testing
