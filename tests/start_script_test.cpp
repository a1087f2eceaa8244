// scripts/start as a newcomer runs it, in a terminal (tmux): it builds the suite alone, not
// the tests and benchmarks, and names the data directory again once the suite has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(StartScriptTest, BuildsTheSuiteAloneAndNamesTheDataDirectoryAfterTheRun) {
    ZEBDEX_NEED_TMUX();
    TempDir data, bin;
    writeMenuConfig(data.path());
    // A cmake that notes what it is asked to do: the build at hand is the one started.
    const fs::path log = bin.path() / "cmake.log";
    writeHostFile(bin.path() / "cmake", "#!/bin/sh\necho \"$*\" >> \"$CMAKE_LOG\"\n");
    fs::permissions(bin.path() / "cmake", fs::perms::owner_all);
    TmuxSession tty({.workDir = bin.path(),
                     .env = {"PATH=" + bin.path().string() + ":" + std::getenv("PATH"),
                             "CMAKE_LOG=" + log.string(), "ZEBDEX_DATA=" + data.path().string(),
                             "ZEBDEX_BUILD_DIR=" ZEBDEX_BUILD_DIR},
                     .program = ZEBDEX_SOURCE_DIR "/scripts/start"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";

    std::istringstream calls(readHostFile(log));
    int builds = 0;
    for (std::string call; std::getline(calls, call);) {
        if (call.rfind("--build ", 0) != 0) continue;
        ++builds;
        EXPECT_NE(call.find(" --target zebdex"), std::string::npos) << call;
    }
    EXPECT_EQ(builds, 1);

    tty.type("q");
    ASSERT_TRUE(tty.waitForExit());
    EXPECT_EQ(tty.exitStatus(), 0);
    const std::string named = "ZEBDEX data directory: " + data.path().string();
    EXPECT_EQ(tty.text(13, 1, static_cast<int>(named.size())), named);
}

// With no ZEBDEX_DATA, the suite starts in ~/zebdata, whose DOS name the first screen offers
// as it stands; a ~/zebdex-data of an earlier version is kept.
TEST(StartScriptTest, TheDefaultDataDirectoryHasADosName) {
    ZEBDEX_NEED_TMUX();
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with ~/zebdex-data" : "new");
        TempDir home;
        const fs::path bin = home.path() / "bin";
        fs::create_directories(bin);
        writeHostFile(bin / "cmake", "#!/bin/sh\nexit 0\n");
        fs::permissions(bin / "cmake", fs::perms::owner_all);
        if (earlier) {
            fs::create_directories(home.path() / "zebdex-data");
            writeMenuConfig(home.path() / "zebdex-data");
        }
        TmuxSession tty({.workDir = home.path(),
                         .env = {"PATH=" + bin.string() + ":" + std::getenv("PATH"),
                                 "HOME=" + home.path().string(),
                                 "ZEBDEX_DATA=", "ZEBDEX_BUILD_DIR=" ZEBDEX_BUILD_DIR},
                         .program = ZEBDEX_SOURCE_DIR "/scripts/start"});
        if (earlier) {
            ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "not in ~/zebdex-data";
            EXPECT_FALSE(fs::exists(home.path() / "zebdata"));
        } else {
            ASSERT_TRUE(tty.waitForAt("ZEBDEX Configuration Menu", 2, 26));
            const std::string offered = tty.text(6, 5, 64);
            EXPECT_NE(offered.find("\\ZEBDATA\\BBSLISTS "), std::string::npos) << offered;
            EXPECT_TRUE(fs::is_directory(home.path() / "zebdata"));
        }
    }
}

}  // namespace
}  // namespace zebdex::testing
