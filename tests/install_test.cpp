// cmake --install as a user runs it: into a prefix of their choosing, or staged under
// DESTDIR as a package build does. The suite and its manual page land where Debian looks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/host_files.h"
#include "support/run_program.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

TEST(InstallTest, PutsTheSuiteAndItsManualPageInPlace) {
    for (bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "DESTDIR" : "--prefix");
        TempDir root;
        fs::path prefix = root.path();
        ProgramRun install;
        if (staged) {
            prefix /= fs::path(ZEBDEX_INSTALL_PREFIX).relative_path();
            install = runProgram({"cmake", "--install", ZEBDEX_BUILD_DIR},
                                 {"DESTDIR=" + root.path().string()});
        } else {
            install = runProgram({"cmake", "--install", ZEBDEX_BUILD_DIR, "--prefix", prefix});
        }
        ASSERT_EQ(install.status, 0) << install.out << install.err;

        const fs::path program = prefix / "bin" / "zebdex";
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
        EXPECT_EQ(runProgram({program.string(), "--version"}).out, "zebdex " ZEBDEX_VERSION "\n");

        const fs::path manual = prefix / "share" / "man" / "man1" / "zebdex.1";
        const std::string page = readHostFile(manual);
        for (const char* section : {".SH SYNOPSIS", ".SH KEYS", ".SH ENVIRONMENT", ".SH FILES"})
            EXPECT_NE(page.find(section), std::string::npos) << section;
        EXPECT_NE(page.find("\"zebdex " ZEBDEX_VERSION "\""), std::string::npos) << "no version";
        // The page is well-formed for man: groff finds nothing to warn about.
        ProgramRun check = runProgram({"groff", "-man", "-ww", "-z", manual.string()});
        if (check.status != -1) {
            EXPECT_EQ(check.status, 0);
            EXPECT_EQ(check.err, "");
        }
    }
}

}  // namespace
}  // namespace zebdex::testing
