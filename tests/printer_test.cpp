/*
 * Sends text through a Printer and compares what arrives at its target, which is a host file or,
 * after a leading "|", a shell command. Text goes in by write and printLine, and endJob closes the
 * job, after which the output can be read back. Failures of either target must surface as the same
 * device timeout error. The last test covers how the target is chosen from the environment.
 */
#include "core/machine/printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/machine/dos_error.h"
#include "support/host_files.h"
#include "support/read_only_dir.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr auto readHost = testing::readHostFile;
constexpr auto errorOf = testing::dosErrorOf;

// With width 10 the 15 letters break after J, while ten digits fill a line without an extra empty
// one. The control byte sent first takes no column, and the earlier job stays because output is
// appended.
TEST(PrinterTest, FileTargetGetsRawBytesWrappedAtTheWidth) {
    TempDir tmp;
    fs::path target = tmp.path() / "LPT1.PRN";
    std::ofstream(target) << "earlier job\r\n";
    Printer printer(target.string());
    printer.setWidth(10);
    printer.write("\x0f");  // condensed print
    printer.printLine("ABCDEFGHIJKLMNO");
    printer.printLine("0123456789");
    // The literal is split because E is a hex digit and would otherwise become part of the escape
    // before it.
    printer.write(
        "\x1b"
        "E"
        "\xcd\xcd\f");
    printer.endJob();
    EXPECT_EQ(readHost(target),
              "earlier job\r\n\x0f"
              "ABCDEFGHIJ\r\nKLMNO\r\n0123456789\r\n\x1b"
              "E\xcd\xcd\f");
}

TEST(PrinterTest, CommandTargetGetsEachJob) {
    TempDir tmp;
    fs::path out = tmp.path() / "spool";
    Printer printer("|tee -a " + out.string());
    printer.printLine("job one");
    printer.endJob();
    // Reading straight after endJob works only if endJob waits for the command to finish.
    EXPECT_EQ(readHost(out), "job one\r\n");
    printer.printLine("job two");
    printer.endJob();
    EXPECT_EQ(readHost(out), "job one\r\njob two\r\n");
}

TEST(PrinterTest, TargetThatCannotBeWrittenIsError24) {
    TempDir tmp;
    std::ofstream(tmp.path() / "plainfile") << "x";
    fs::create_directory(tmp.path() / "ro");
    testing::ReadOnlyDir readOnly(tmp.path() / "ro");
    std::vector<std::string> targets = {
        (tmp.path() / "plainfile" / "LPT1.PRN").string(),  // a file where a directory should be
        (tmp.path() / "missing" / "LPT1.PRN").string(),
        "|no-such-printer-command",
        "|",
    };
    // This target counts only where the write protection really holds.
    if (readOnly.effective()) targets.push_back((tmp.path() / "ro" / "LPT1.PRN").string());
    for (const std::string& target : targets) {
        Printer printer(target);
        EXPECT_EQ(errorOf([&] { printer.printLine("line"); }), doserr::kDeviceTimeout) << target;
    }
    // This command starts but exits with a failure, which may show only when the job ends, so both
    // calls are inside the check.
    Printer failing("|false");
    EXPECT_EQ(errorOf([&] {
                  failing.printLine("line");
                  failing.endJob();
              }),
              doserr::kDeviceTimeout);
    // This device can be opened but refuses the data, so printLine must pass its bytes on at once
    // to notice.
    if (fs::exists("/dev/full")) {
        Printer full("/dev/full");
        EXPECT_EQ(errorOf([&] { full.printLine("line"); }), doserr::kDeviceTimeout);
    }
}

TEST(PrinterTest, TargetFromTheEnvironment) {
    const char* old = std::getenv("ZEBDEX_LPT1");
    // The value is copied because setenv may invalidate the pointer from getenv. It is put back at
    // the end, as the environment is shared by the whole process.
    std::string saved = old ? old : "";
    setenv("ZEBDEX_LPT1", "|lp -d office", 1);
    EXPECT_EQ(Printer::targetFromEnvironment(), "|lp -d office");
    unsetenv("ZEBDEX_LPT1");
    EXPECT_EQ(Printer::targetFromEnvironment(), (fs::current_path() / "LPT1.PRN").string());
    if (old) setenv("ZEBDEX_LPT1", saved.c_str(), 1);
}

}  // namespace
}  // namespace zebdex
