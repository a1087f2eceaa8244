// Short names through the real zebdex: one folder read as drive A: before and after new
// files came into it gives the old files the same short names in the catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/catalog.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// Size text -> short name of the records of one volume (each file has a size of its own).
std::map<std::string, std::string> namesBySize(const std::string& catalog,
                                               const std::string& label) {
    std::map<std::string, std::string> names;
    for (size_t at = 0; at + kCatalogRecordLength <= catalog.size(); at += kCatalogRecordLength) {
        CatalogRecord r = CatalogRecord::fromBytes(catalog.substr(at, kCatalogRecordLength));
        if (r.label.substr(0, label.size()) == label) names[r.size] = r.name;
    }
    return names;
}

TEST(ShortNameTerminalTest, OldFilesKeepTheirShortNamesWhenNewOnesCome) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, floppy;
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    const std::vector<std::string> before = {"Long Name One.txt", "README.TXT", "ReadMe.txt",
                                             "readme.txt", "notes.txt"};
    const std::vector<std::string> added = {"Long Name Aaa.txt", "README.txt", "NOTES.txt"};
    size_t size = 1;
    for (const std::string& name : before)
        writeHostFile(floppy.path() / name, std::string(size++, 'x'));

    TmuxSession tty(suiteIn(dir.path(), ";A=" + floppy.path().string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    ASSERT_TRUE(labelTheDisk(tty, "before"));
    for (const std::string& name : added)
        writeHostFile(floppy.path() / name, std::string(size++, 'x'));
    ASSERT_TRUE(readAnotherDisk(tty, "a:", "after"));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("Files =         13", 20, 54)) << "no main menu with 13 files";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());

    const std::string catalog = readHostFile(dir.path() / "FILCAT.DTA");
    const std::map<std::string, std::string> first = namesBySize(catalog, "BEFORE");
    const std::map<std::string, std::string> second = namesBySize(catalog, "AFTER");
    ASSERT_EQ(first.size(), before.size());
    ASSERT_EQ(second.size(), before.size() + added.size());
    for (const auto& [sizeText, name] : first) EXPECT_EQ(second.at(sizeText), name) << name;
}

}  // namespace
}  // namespace zebdex::testing
