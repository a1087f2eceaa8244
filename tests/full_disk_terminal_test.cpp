// The real zebdex on a full disk (a shim loaded into it makes every write to the files
// named fail as a full disk does): the job that fails says why, keeps the catalog as it
// was and leaves none of its work files to keep the disk full.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/machine/directory_lock.h"
#include "support/config_records.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

std::string record(const std::string& name, const std::string& label) {
    return padRight(name, 12) + "   1234" + "01/02/88" + padRight(label, 11) + std::string(42, ' ');
}

// A sorted catalog of four records on two volumes, and zebdex started on it with writes to
// the files named failing.
class FullDisk {
  public:
    explicit FullDisk(const std::string& fullFiles) {
        writeHostFile(dir_.path() / "ZEBDEX.CFG",
                      cfgFile(cfgRecord1("", "", "0"), "", "",
                              cfgRecord4({"", "", "FULLCAT", "sort", "<", ">"})));
        writeHostFile(dir_.path() / "FILCAT.DTA", catalog());
        writeHostFile(dir_.path() / "SEARCH.PTR", "A, 1\r\nB, 2\r\nC, 3\r\nD, 4\r\n");
        writeHostFile(dir_.path() / "VOLIST", "VOLUMES\r\nDISK1      360K\r\nDISK2      360K\r\n");
        tty_ = std::make_unique<TmuxSession>(
            suiteIn(dir_.path(), "",
                    {"LC_ALL=C", std::string("LD_PRELOAD=") + ZEBDEX_PAUSE_SHIM,
                     "ZEBDEX_FULL=" + fullFiles}));
    }
    static std::string catalog() {
        return record("ALPHA   .TXT", "DISK1") + record("BRAVO   .TXT", "DISK2") +
               record("CHARLIE .TXT", "DISK1") + record("DELTA   .TXT", "DISK2");
    }
    TmuxSession& tty() { return *tty_; }
    std::string read(const std::string& name) const { return readHostFile(dir_.path() / name); }
    bool exists(const std::string& name) const { return fs::exists(dir_.path() / name); }
    // The files in the folder that were not there before the run (the lock of the running
    // suite aside).
    std::vector<std::string> newFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "ZEBDEX.CFG" && name != "FILCAT.DTA" && name != "SEARCH.PTR" &&
                name != "VOLIST" && name != DirectoryLock::kFileName)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    TempDir dir_;
    std::unique_ptr<TmuxSession> tty_;
};

TEST(FullDiskTerminalTest, DeleteVolumesLeavesNoPartialCatalog) {
    ZEBDEX_NEED_TMUX();
    FullDisk disk("FILCAT.BAK");
    TmuxSession& tty = disk.tty();
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("6");
    ASSERT_TRUE(tty.waitForAt("F1 ==> Select Vol/Labels to DELETE", 1, 41));
    tty.press({"F1"});
    ASSERT_TRUE(tty.waitForAt("DISK1", 7, 41));
    tty.press({"F2"});
    ASSERT_TRUE(tty.waitFor("ERROR 61 FILCAT.BAK in ZEBDEX02")) << "the failure is not named";
    EXPECT_TRUE(tty.waitForExit());
    EXPECT_EQ(disk.read("FILCAT.DTA"), FullDisk::catalog());
    EXPECT_EQ(disk.read("VOLIST"), "VOLUMES\r\nDISK1      360K\r\nDISK2      360K\r\n");
    EXPECT_EQ(disk.newFiles(), std::vector<std::string>{});
}

// FILSORT cannot be written, nor the log: the screen still tells of the sort's failure,
// naming the file and the full disk rather than blaming the sort utility; the catalog and
// its index stay, and only FILSORT is left, as after any failed sort. A key goes back to
// the main menu, not to the configuration.
TEST(FullDiskTerminalTest, ACatalogSortThatCannotLogItsFailureStillShowsIt) {
    ZEBDEX_NEED_TMUX();
    FullDisk disk("FILSORT,ERRORS.LOG");
    TmuxSession& tty = disk.tty();
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    tty.type("2");
    ASSERT_TRUE(
        tty.waitForAt("  A file could not be read or written while sorting the catalog:", 5, 10))
        << "the sort's failure is not shown";
    EXPECT_EQ(tty.text(6, 10, 19), "FILSORT, ERROR > 61");
    EXPECT_EQ(disk.read("FILCAT.DTA"), FullDisk::catalog());
    EXPECT_EQ(disk.read("SEARCH.PTR"), "A, 1\r\nB, 2\r\nC, 3\r\nD, 4\r\n");
    EXPECT_EQ(disk.newFiles(), (std::vector<std::string>{"ERRORS.LOG", "FILSORT"}));
    EXPECT_EQ(disk.read("ERRORS.LOG"), "");
    tty.type("k");
    EXPECT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
}

}  // namespace
}  // namespace zebdex::testing
