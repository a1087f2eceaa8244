// A day with the real zebdex in a terminal on diskette images made by mkfs.fat and mcopy:
// files named END compared and merged, labels with blanks written, a labelled image that
// cannot be written, a re-read diskette updated with F10, a volume deleted from a catalog
// read on since its sort, and a search that runs off the top and pages on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "core/catalog.h"
#include "core/library.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ZEBDEX.CFG with the catalog and the user list flagged sorted, and GNU sort as the utility.
void writeSortedConfig(const fs::path& dir) {
    writeHostFile(dir / "ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0", "0"), "", "",
                                              cfgRecord4({"", "", "TESTCAT", "SORT", "<", ">"})));
    writeHostFile(dir / "VOLIST", "VOLUMES\r\n");
}

// The catalog's record n.
std::string catalogRecordOf(const fs::path& dir, long n) {
    return readHostFile(dir / "FILCAT.DTA").substr(static_cast<size_t>(n - 1) * 80, 80);
}

// At the label field of a disk whose label was found: the label typed over it, ended by key.
void typeLabel(TmuxSession& tty, const std::string& label, const std::string& key) {
    tty.press({"C-End"});
    tty.type(label);
    tty.press({key});
}

// A file named END is one of the files: ZEBCOMP prints it and writes it to NOBUP.DAT, and
// option Y merges the comment of its USER.DTA entry, the end record being the last record.
TEST(DisketteDayTerminalTest, FilesNamedEndAreComparedAndMergedLikeAnyOther) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, media;
    const fs::path hd =
        makeDatedFatImage(media.path(), "hd.img", "HD",
                          {{"AAA.TXT", "a"}, {"END", "e"}, {"ZZZ.TXT", "z"}}, 2001, 2, 3);
    ASSERT_FALSE(hd.empty());
    writeSortedConfig(dir.path());
    const std::string names[] = {"AAA     .TXT", "END         ", "ZZZ     .TXT"};

    TmuxSession tty(suiteIn(dir.path(), ";D=" + hd.string()));
    ASSERT_TRUE(compareDirectories(tty, {"d:\\"}));
    ASSERT_TRUE(tty.waitForAt("Press ESC to exit.", 19, 5)) << "no result window";
    for (const char* choice : {"a", "b"}) {
        tty.type("p");
        ASSERT_TRUE(tty.waitForAt("A.  PRINT NOW", 10, 30)) << "no print menu";
        tty.type(choice);
        ASSERT_TRUE(tty.waitForAt("Press ESC to exit.", 19, 5)) << "no result window";
    }
    std::string printed, written;
    for (const std::string& name : names) {
        printed += padRight(name + "   D:", 49) + "\r\n";
        written += padRight(name + "  D:", 48) + "\r\n";
    }
    EXPECT_EQ(readHostFile(dir.path() / "LPT1.PRN"), printed);
    EXPECT_EQ(readHostFile(dir.path() / "NOBUP.DAT"), written);
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";

    // D: catalogued under its own label and sorted; then option Y with a USER.DTA of all three.
    ASSERT_TRUE(typePathForOptionOne(tty, "d:"));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("HD ", 16, 55)) << "no label offered";
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(sortTheCatalog(tty, dir.path()));
    std::string users;
    for (const std::string& name : names) users += name + padRight("of " + name.substr(0, 3), 40);
    writeHostFile(dir.path() / "USER.DTA", users + padRight("END", 52));
    std::string merged;
    for (const std::string& name : names)
        merged += catalogRecord({.name = name,
                                 .label = "HD",
                                 .comment = "of " + name.substr(0, 3),
                                 .size = "      1",
                                 .date = "02/03/01"});
    tty.type("y");
    for (auto waited = 0ms; waited < 5s && readHostFile(dir.path() / "FILCAT.DTA") != merged;
         waited += 50ms)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(readHostFile(dir.path() / "FILCAT.DTA"), merged);
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the merge";
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

// A changer of six diskettes in A:, read in two visits of option 1 around a sort:
//   ONE (AC, BC, ZZ) and TWO (AD) new; OLD labelled "TAX 1991" with F9; RO, a read-only
//   image with a label, refused as write-protected; ONE again with AC grown and redated,
//   updated with F10; THREE (M01 ... M08, TARGET) new, so the catalog is unsorted.
// Then TWO is deleted, B starts a browse at BC, and a search for TARGET (record 13) that
// ran off the top finds it again with PG.UP and PG.DN.
TEST(DisketteDayTerminalTest, LabelsUpdatesDeleteAndSearchOnAChangerOfImages) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, media;
    const fs::path folder = media.path() / "disks";
    fs::create_directories(folder);
    const fs::path one =
        makeDatedFatImage(folder, "1-one.img", "ONE",
                          {{"AC.TXT", "ac"}, {"BC.TXT", "bc"}, {"ZZ.TXT", "zz"}}, 2001, 2, 3);
    const fs::path two =
        makeDatedFatImage(folder, "2-two.img", "TWO", {{"AD.TXT", "ad"}}, 2001, 2, 3);
    const fs::path tax =
        makeDatedFatImage(folder, "3-tax.img", "OLD", {{"X.TXT", "x"}}, 2001, 2, 3);
    const fs::path ro = makeDatedFatImage(folder, "4-ro.img", "RO", {{"R.TXT", "r"}}, 2001, 2, 3);
    const fs::path again = makeDatedFatImage(folder, "5-one.img", "ONE",
                                             {{"BC.TXT", "bc"}, {"ZZ.TXT", "zz"}}, 2001, 2, 3);
    std::map<std::string, std::string> three;
    for (int n = 1; n <= 8; ++n) three["M0" + std::to_string(n) + ".TXT"] = "m";
    three["TARGET.TXT"] = "t";
    const fs::path third = makeDatedFatImage(folder, "6-three.img", "THREE", three, 2001, 2, 3);
    for (const fs::path& image : {one, two, tax, ro, again, third}) ASSERT_FALSE(image.empty());
    // AC.TXT on the second ONE: 5000 bytes written on 03/04/02.
    const fs::path grown = media.path() / "AC.TXT";
    writeHostFile(grown, std::string(5000, 'a'));
    setLocalTime(grown, 2002, 3, 4, 12, 0);
    ASSERT_TRUE(runTool("mcopy -m -i " + quoted(again) + " " + quoted(grown) + " ::"));
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string roBefore = readHostFile(ro);
    writeSortedConfig(dir.path());

    TmuxSession tty(suiteIn(dir.path(), ";A=" + (folder / "*.img").string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(typePathForOptionOne(tty, "a:"));
    for (const char* label : {"ONE", "TWO"}) {
        tty.press({"Enter"});
        ASSERT_TRUE(tty.waitForAt(std::string(label) + " ", 16, 55)) << label << " not offered";
        tty.press({"Enter"});
        ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5));
    }
    const std::string oneFree = freeSpaceText(mdirListing(one.string(), "::").freeBytes);

    // A label with a blank, written over the old one with F9.
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("OLD ", 16, 55)) << "OLD not offered";
    typeLabel(tty, "tax 1991", "F9");
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) << "the label was not written";
    EXPECT_EQ(mdirListing(tax.string(), "::").label, "TAX 1991");

    // A labelled image that cannot be written: the write-protect prompt, a key tries again,
    // ESC gives the disk up; it is filed under no label.
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("RO ", 16, 55)) << "RO not offered";
    typeLabel(tty, "NEWRO", "F9");
    ASSERT_TRUE(tty.waitForAt("Please remove write protect from floppy:", 12, 41));
    tty.type("k");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(tty.waitForAt("Please remove write protect from floppy:", 12, 41));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(readHostFile(ro), roBefore);
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"),
              "VOLUMES\r\nONE        " + oneFree + "\r\nTWO        " +
                  freeSpaceText(mdirListing(two.string(), "::").freeBytes) + "\r\nTAX 1991   " +
                  freeSpaceText(mdirListing(tax.string(), "::").freeBytes) + "\r\n");

    // Sorted: AC (ONE), AD (TWO), BC, X (TAX 1991), ZZ.
    ASSERT_TRUE(sortTheCatalog(tty, dir.path()));
    EXPECT_EQ(readHostFile(dir.path() / "SEARCH.PTR"), "A, 1\r\nB, 3\r\nX, 4\r\nZ, 5\r\n");

    // ONE again, updated with F10: AC takes its new size and date, keeping its place, and
    // the volume line the free space now; nothing was added, so the catalog stays sorted.
    ASSERT_TRUE(typePathForOptionOne(tty, "a:"));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ONE ", 16, 55)) << "ONE not offered again";
    tty.press({"F10"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) << "no path prompt after F10";
    EXPECT_EQ(catalogRecordOf(dir.path(), 1),
              catalogRecord(
                  {.name = "AC      .TXT", .label = "ONE", .size = "   5000", .date = "03/04/02"}));
    const std::string againFree = freeSpaceText(mdirListing(again.string(), "::").freeBytes);
    EXPECT_NE(againFree, oneFree);
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST").substr(9, 18),
              "ONE        " + againFree + "\r\n");
    EXPECT_EQ(readHostFile(dir.path() / "ZEBDEX.CFG").at(20), '0');

    // THREE read on after the sort: records 6 to 14, the catalog unsorted.
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("THREE ", 16, 55)) << "THREE not offered";
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";

    // TWO deleted: the index of the sorted part shifted over AD.
    tty.type("6");
    ASSERT_TRUE(tty.waitForAt("F1 ==> Select Vol/Labels to DELETE", 1, 41));
    tty.press({"Down"});
    tty.press({"F1"});
    ASSERT_TRUE(tty.waitForAt("TWO", 7, 41)) << "TWO not chosen";
    tty.press({"F2"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu after the delete";
    EXPECT_EQ(readHostFile(dir.path() / "SEARCH.PTR"), "A, 1\r\nB, 2\r\nX, 3\r\nZ, 4\r\n");
    ASSERT_TRUE(searchPastTheNotice(tty, "", "b"));
    ASSERT_TRUE(tty.waitForAt("BC      .TXT", 2, 4)) << "the browse does not start at BC";
    ASSERT_TRUE(leaveTheBrowser(tty));

    // TARGET is record 13. UP searches back past the top; PG.UP keeps record 1, which was
    // tested, so PG.DN lands on 13 and shows it.
    ASSERT_TRUE(searchPastTheNotice(tty, "target", "a"));
    ASSERT_TRUE(tty.waitForAt("TARGET  .TXT", 2, 4)) << "TARGET not found";
    tty.press({"Up"});
    ASSERT_TRUE(tty.waitForAt("Top of file.", 16, 13));
    tty.press({"PPage"});
    ASSERT_TRUE(tty.waitForAt("TOP of file.", 16, 13));
    tty.press({"NPage"});
    ASSERT_TRUE(tty.waitForAt(std::string(12, ' '), 16, 13)) << tty.text(16, 13, 12);
    EXPECT_EQ(tty.text(2, 4, 12), "TARGET  .TXT");
    EXPECT_EQ(tty.text(22, 5, 12), "TARGET  .TXT");
    ASSERT_TRUE(leaveTheBrowser(tty));
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
