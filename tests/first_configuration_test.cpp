// The first configuration as the README gives it for Debian, taken from the README itself:
// typed into the real zebdex on its first start, its sort command sorts the catalog, and
// its archivers pack and unpack the catalog through the command interpreter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/machine/command_interpreter.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {
namespace {

// Pause between looks at the catalog in the sort test: a hundred of them let the sort take about
// five seconds.
constexpr std::chrono::milliseconds kPoll{50};

// The `quoted` values of the README's first-configuration table row for this field.
std::vector<std::string> readmeValues(const std::string& field) {
    // The README is read from the source tree at run time, so a change to its table changes what
    // these tests type and run.
    std::istringstream readme(readHostFile(ZEBDEX_SOURCE_DIR "/README.md"));
    for (std::string line; std::getline(readme, line);) {
        // A row counts only when its first cell is the whole field name, as rfind at position 0 is
        // a prefix test. "archiving program" therefore does not match the "un-archiving program"
        // row.
        if (line.rfind("| " + field + " | ", 0) != 0) continue;
        std::string cell = line.substr(field.size() + 4);
        // Cuts the row at the next column bar, so quoted words in later columns are not taken for
        // values. Without another bar, find gives npos and the rest of the line stays.
        cell = cell.substr(0, cell.find(" | "));
        std::vector<std::string> values;
        for (size_t open; (open = cell.find('`')) != std::string::npos;) {
            size_t close = cell.find('`', open + 1);
            values.push_back(cell.substr(open + 1, close - open - 1));
            // Dropping the text up to the closing quote lets the next search start at the
            // following value.
            cell.erase(0, close + 1);
        }
        return values;
    }
    // A field without a row gives an empty list, which the size checks in the tests turn into a
    // failure.
    return {};
}

TEST(FirstConfigurationTest, TheReadmeValuesTypedOnTheFirstStartSortTheCatalog) {
    ZEBDEX_NEED_TMUX();
    const auto sort = readmeValues("sort utility, Parm1, Parm2");
    const auto archiver = readmeValues("archiving program");
    const auto unarchiver = readmeValues("un-archiving program");
    // These checks must be fatal, because the values are indexed below without another look at the
    // sizes.
    ASSERT_EQ(sort.size(), 3u) << "no sort values in the README";
    ASSERT_EQ(archiver.size(), 1u);
    ASSERT_EQ(unarchiver.size(), 1u);

    TempDir dir;
    writeHostFile(dir.path() / "FILCAT.DTA",
                  catalogRecord("ZULU    .TXT") + catalogRecord("ALPHA   .DOC"));
    TmuxSession tty(
        {.workDir = dir.path(), .env = {"ZEBDEX_DRIVES=C=" + dir.path().string()}, .program = {}});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX Configuration Menu", 2, 26)) << "no configuration menu";
    for (int path : {6, 9}) {  // the two paths as offered, created
        tty.press({"Enter"});
        // Waiting for the question before answering keeps the "y" from being typed ahead of the
        // prompt.
        ASSERT_TRUE(tty.waitForAt("Defined SubDirectory does not exist", path, 5));
        tty.type("y");
    }
    // A character beyond 126 typed into a field is not taken.
    for (const std::string& value :
         {archiver[0] + "\u00e9", unarchiver[0], sort[0], sort[1], sort[2]}) {
        tty.type(value);
        tty.press({"Enter"});
    }
    tty.press({"Enter", "Enter"});
    // Typed in lower case but expected as MYCAT in the configuration record, so the change to
    // capitals is checked too.
    tty.type("mycat");
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    // Skips three records of 64 bytes and compares the rest with the fourth. The archiver is
    // expected without the extra accented character typed after it.
    EXPECT_EQ(readHostFile(dir.path() / "ZEBDEX.CFG").substr(3 * 64),
              cfgRecord4({.archiver = archiver[0],
                          .unarchiver = unarchiver[0],
                          .catalogName = "MYCAT",
                          .sortUtility = sort[0],
                          .parm1 = sort[1],
                          .parm2 = sort[2]}));

    tty.type("2");
    const std::string sorted = catalogRecord("ALPHA   .DOC") + catalogRecord("ZULU    .TXT");
    bool done = false;
    // The whole file is compared, so a catalog still being written just counts as not done yet.
    for (int i = 0; i < 100 && !done; ++i, std::this_thread::sleep_for(kPoll))
        done = readHostFile(dir.path() / "FILCAT.DTA") == sorted;
    EXPECT_TRUE(done) << "the catalog was not sorted";
    EXPECT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the sort";
}

TEST(FirstConfigurationTest, TheReadmeArchiversPackAndUnpackTheCatalog) {
    if (access("/usr/bin/arc", X_OK) != 0) GTEST_SKIP() << "arc is not installed";
    const auto archiver = readmeValues("archiving program");
    const auto unarchiver = readmeValues("un-archiving program");
    ASSERT_EQ(archiver.size(), 1u) << "no archiver in the README";
    ASSERT_EQ(unarchiver.size(), 1u) << "no un-archiver in the README";
    ScriptedMachine m;
    const std::string catalog = catalogRecord("ALPHA   .DOC");
    m.write("FILCAT.DTA", catalog);
    EXPECT_EQ(runCommand(m.machine(), archiver[0] + " CATALOG.ARC FILCAT.DTA > ARC.OUT"), 0);
    // With the original gone, the final comparison can succeed only if unpacking brings the file
    // back.
    std::filesystem::remove(m.file("FILCAT.DTA"));
    EXPECT_EQ(runCommand(m.machine(), unarchiver[0] + " CATALOG.ARC > ARC.OUT"), 0);
    EXPECT_EQ(m.read("FILCAT.DTA"), catalog);
}

}  // namespace
}  // namespace zebdex::testing
