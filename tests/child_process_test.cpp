// Programs outside the suite: looked up on PATH (a DOS program's name without regard to case,
// a host tool's by its exact name, each in the order of PATH), and started with the signal
// dispositions a program expects.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "core/machine/process.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;

// PATH set for the test's time.
class PathFor {
  public:
    explicit PathFor(const std::string& path) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        setenv("PATH", path.c_str(), 1);
    }
    ~PathFor() {
        if (old_)
            setenv("PATH", old_->c_str(), 1);
        else
            unsetenv("PATH");
    }

  private:
    std::optional<std::string> old_;
};

TEST(ChildProcess, HostToolsByTheirExactNameDosProgramsWithoutCase) {
    testing::TempDir tmp;
    const fs::path upper = tmp.path() / "upper", plain = tmp.path() / "plain",
                   exact = tmp.path() / "exact";
    auto program = [](const fs::path& file, fs::perms perms) {
        fs::create_directories(file.parent_path());
        testing::writeHostFile(file, "#!/bin/sh\n");
        fs::permissions(file, perms);
    };
    program(upper / "TOOL", fs::perms::owner_all);
    program(plain / "tool", fs::perms::owner_read | fs::perms::owner_write);  // not executable
    program(exact / "tool", fs::perms::owner_all);
    // An empty entry, the current directory, is never searched.
    PathFor path(upper.string() + "::" + plain.string() + ":" + exact.string());
    const struct {
        const char* name;
        std::optional<fs::path> dos, host;
    } cases[] = {
        {"tool", upper / "TOOL", exact / "tool"},
        {"TOOL", upper / "TOOL", upper / "TOOL"},
        {"Tool", upper / "TOOL", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findProgram(c.name), c.dos);
        EXPECT_EQ(findHostTool(c.name), c.host);
    }
    // A name with a "/" is taken as it is.
    EXPECT_EQ(findHostTool((exact / "tool").string()), exact / "tool");
    EXPECT_EQ(findHostTool((plain / "tool").string()), std::nullopt);
}

// The signals the suite ignores for itself while it waits (a broken pipe, the keyboard's
// interrupt and quit, a request to end, a child's end) have their default action in the
// child; any other signal it ignores stays ignored there, as across any exec.
TEST(ChildProcess, StartsWithTheSignalsTheSuiteIgnoresForItselfAtTheirDefault) {
    const std::optional<std::filesystem::path> sh = findHostTool("sh");
    ASSERT_TRUE(sh);
    const struct {
        int signal;
        int status;  // of a child that sends itself the signal, then exits with 0
    } cases[] = {
        {SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}, {SIGPIPE, 128 + SIGPIPE},
        {SIGQUIT, 128 + SIGQUIT}, {SIGUSR2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        sigaction(c.signal, &ignore, &previous);
        ChildProgram child;
        child.program = *sh;
        child.args = {"-c", "kill -" + std::to_string(c.signal) + " $$; exit 0"};
        const pid_t pid = startChild(child);
        const int status = pid < 0 ? -1 : waitChild(pid);
        sigaction(c.signal, &previous, nullptr);
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace
}  // namespace zebdex
