// Option 2 of the real zebdex in a terminal: the unsorted catalog is sorted by GNU sort and
// the main menu comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tmux.h"
#include "support/zebdex01_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SortcmtTerminalTest, OptionTwoSortsTheCatalogAndReturnsToTheMenu) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    // ZEBDEX.CFG: catalog unsorted, user list sorted; catalog MYCAT; sort < input > output.
    std::string config(256, ' ');
    config.replace(20, 2, "10");
    config.replace(3 * 64 + 32, 5, "MYCAT");
    config.replace(3 * 64 + 40, 4, "sort");
    config.replace(3 * 64 + 48, 1, "<");
    config.replace(3 * 64 + 52, 1, ">");
    std::ofstream(dir.path() / "ZEBDEX.CFG", std::ios::binary) << config;
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    const std::string zulu = catalogRecord("ZULU    .TXT"), alpha = catalogRecord("ALPHA   .DOC"),
                      mike = catalogRecord("MIKE    .TXT"),
                      gone = catalogRecord("GONE    .EXE", "DISK1", "{~DEL~}");
    std::ofstream(dir.path() / "FILCAT.DTA", std::ios::binary) << zulu + gone + mike + alpha;

    TmuxSession::Options options;
    options.workDir = dir.path();
    options.env = {"ZEBDEX_LPT1=" + (dir.path() / "LPT1.PRN").string()};
    TmuxSession tty(options);
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.text(20, 69, 2), " 4");
    tty.type("2");

    // Back at the menu with the catalog sorted: the file count shows the three records left.
    ASSERT_TRUE(tty.waitForAt(" 3", 20, 69)) << "no main menu after the sort";
    EXPECT_EQ(tty.text(4, 8, 11), "ZEBDEX V3.0");
    EXPECT_EQ(readFile(dir.path() / "FILCAT.DTA"), alpha + mike + zulu);
    EXPECT_EQ(readFile(dir.path() / "SEARCH.PTR"), "A, 1\r\nM, 2\r\nZ, 3\r\n");
    EXPECT_EQ(readFile(dir.path() / "ZEBDEX.CFG").at(20), '0');
    EXPECT_FALSE(fs::exists(dir.path() / "FILSORT"));

    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
