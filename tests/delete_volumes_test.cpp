// ZEBDEX02's volume delete and volume sort: the volume screen and its keys, the catalog
// and VOLIST rewritten without the chosen volumes, Q during the copy, and the sort of
// VOLIST through the sort utility and COPY.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <tuple>
#include <vector>

#include "support/screen_expect.h"
#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

std::string volumeName(long n) {
    char name[32];
    std::snprintf(name, sizeof name, "V%04ld", n);
    return name;
}

// A volume line of 16 characters: the label padded to 11 and a free-space text.
std::string volumeLine(long n) {
    return padRight(volumeName(n), 11) + " 360K";
}
// VOLIST with the heading and the volumes V0001 ...
std::string volumeList(long count) {
    std::string text = "VOLUMES\r\n";
    for (long n = 1; n <= count; ++n) text += volumeLine(n) + "\r\n";
    return text;
}

std::string repeat(const std::string& keys, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += keys;
    return out;
}

// A catalog of count records spread over the volumes V0001 ... V0004.
std::string catalogOver4(long count) {
    std::string bytes;
    for (long n = 1; n <= count; ++n)
        bytes += catalogRecord("F" + std::to_string(n) + ".TXT", volumeName(n % 4 + 1));
    return bytes;
}
std::string withoutVolume(const std::string& catalog, const std::string& label) {
    std::string kept;
    for (size_t at = 0; at < catalog.size(); at += 80)
        if (catalog.substr(at + 27, 11) != padRight(label, 11)) kept += catalog.substr(at, 80);
    return kept;
}

// None of the delete's work files, nor the marker of its set of files, is left.
void expectNoWorkFiles(Zebdex02Run& run) {
    for (const char* work : {"FILCAT.BAK", "VOLIST.BAK", "SEARCH.BAK", "CATALOG.SET"})
        EXPECT_FALSE(run.m().exists(work)) << work;
}

TEST(DeleteVolumes, DeleteRemovesTheRecordsAndLinesOfTheChosenVolumes) {
    Zebdex02Run run("DO.ZEBDEL");
    const std::string catalog = catalogRecord("A.TXT", "DISK1") + catalogRecord("B.TXT", "DISK2") +
                                catalogRecord("C.TXT", "disk2") + catalogRecord("D.TXT", "DISK3") +
                                catalogRecord("E.TXT", "DISK2", "kept?") +
                                catalogRecord("F.TXT", "DISK1", "", "xy");
    run.m().write("FILCAT.DTA", catalog);
    run.m().write("SEARCH.PTR", "A, 1\r\n");
    run.m().write("VOLIST",
                  "VOLUMES\r\nDISK1        360K\r\nDISK2      12K\r\n  DISK3      1440K  more\r\n"
                  "DISK4      0K\r\n");
    // DISK2 chosen twice (UP brings the bar back to it), and DISK4, which has no records.
    EXPECT_TRUE(run.run("<DOWN><F1><UP><F1><DOWN><F1><F2>"));
    EXPECT_EQ(run.reached(), "ZEBDEX");
    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              catalogRecord("A.TXT", "DISK1") + catalogRecord("C.TXT", "disk2") +
                  catalogRecord("D.TXT", "DISK3") + catalogRecord("F.TXT", "DISK1", "", "xy"));
    // Lines are padded to 16 characters; a longer one keeps every character (a diskette
    // with 1000K or more free has a line of 17).
    EXPECT_EQ(run.m().read("VOLIST"),
              "VOLUMES         \r\nDISK1        360K\r\nDISK3      1440K  more\r\n");
    // The catalog stays sorted: its index is that of the records kept.
    EXPECT_EQ(run.m().read("SEARCH.PTR"), "A, 1\r\nC, 2\r\nD, 3\r\nF, 4\r\n");
    EXPECT_EQ(run.m().read("ZEBDEX.CFG").at(20), '0');
    expectNoWorkFiles(run);
    EXPECT_EQ(run.screen().text(1, 1, 28), "Straightening out files.....");
}

// The member index loses the archives of the volumes deleted, and only those.
TEST(DeleteVolumes, TheMembersOfTheChosenVolumesGoFromTheMemberIndex) {
    Zebdex02Run run("DO.ZEBDEL");
    run.m().write("FILCAT.DTA", catalogRecord("A.ZIP", "DISK1") + catalogRecord("B.ZIP", "DISK2"));
    run.m().write("VOLIST", "VOLUMES\r\nDISK1        360K\r\nDISK2      12K\r\n");
    const std::string disk1 = "\tDISK1\tA.ZIP\r\nX.TXT\t1\t2001-02-03 12:00\tF\r\n";
    const std::string disk2 = "\tDISK2\tB.ZIP\r\nY\t\t\tD\r\nY/Z.TXT\t2\t\tF\r\n";
    run.m().write("MEMBERS.DTA", disk2 + disk1 + disk2);
    EXPECT_TRUE(run.run("<DOWN><DOWN><F1><F2>"));
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), disk1);
    EXPECT_FALSE(run.m().exists("MEMBERS1.DTA"));
    expectNoWorkFiles(run);
}

// The first-letter index written for the records kept, in the form the catalog sort
// writes it, numbered in the new catalog; a catalog flagged unsorted keeps its index's
// lines, whose record 1 stays record 1.
TEST(DeleteVolumes, ASortedCatalogKeepsAnIndexOfTheRecordsKept) {
    std::string catalog;
    for (const char* name : {"1ST.TXT", "ALPHA.TXT", "ALPHA.TXT", "BETA.TXT", "BETA2.TXT",
                             "CHARLIE.TXT", "MIKE.TXT", "MIKE2.TXT", "ZULU.TXT"})
        catalog += catalogRecord(name, catalog.size() / 80 % 2 ? "DISK2" : "DISK1");
    const struct {
        const char* flag;
        std::string index;
    } cases[] = {
        {"0", "1, 1\r\nA, 2\r\nB, 3\r\nM, 4\r\nZ, 5\r\n"},
        {"1", "OLD, 1\r\n"},
    };
    for (const auto& c : cases) {
        Zebdex02Run run("DO.ZEBDEL", c.flag);
        run.m().write("FILCAT.DTA", catalog);
        run.m().write("SEARCH.PTR", "OLD, 1\r\n");
        run.m().write("VOLIST", "VOLUMES\r\nDISK1      360K\r\nDISK2      360K\r\n");
        EXPECT_TRUE(run.run("<DOWN><F1><F2>")) << c.flag;
        EXPECT_EQ(run.m().read("FILCAT.DTA"), withoutVolume(catalog, "DISK2")) << c.flag;
        EXPECT_EQ(run.m().read("SEARCH.PTR"), c.index) << c.flag;
        EXPECT_EQ(run.m().read("ZEBDEX.CFG").at(20), c.flag[0]);
        expectNoWorkFiles(run);
    }
}

// A catalog flagged unsorted: the index describes the records sorted before the last ones
// were read. Each line's number is lowered by the records removed before it, so a start
// letter still finds the first record of its letter (here BC, which the old "B, 3" would
// pass over); a line whose record went points to the record kept after it.
TEST(DeleteVolumes, AnUnsortedCatalogKeepsItsIndexShiftedOverTheRecordsRemoved) {
    Zebdex02Run run("DO.ZEBDEL", "1");
    const std::string catalog = catalogRecord("AC.TXT", "DISK1") +
                                catalogRecord("AD.TXT", "DISK2") +
                                catalogRecord("BC.TXT", "DISK1") + catalogRecord("M.TXT", "DISK2") +
                                catalogRecord("ZZ.TXT", "DISK1") + catalogRecord("AA.TXT", "DISK1");
    run.m().write("FILCAT.DTA", catalog);
    run.m().write("SEARCH.PTR", "A, 1\r\nB, 3\r\nM, 4\r\nZ, 5\r\n");
    run.m().write("VOLIST", "VOLUMES\r\nDISK1      360K\r\nDISK2      360K\r\n");
    EXPECT_TRUE(run.run("<DOWN><F1><F2>"));
    EXPECT_EQ(run.m().read("FILCAT.DTA"), withoutVolume(catalog, "DISK2"));
    EXPECT_EQ(run.m().read("SEARCH.PTR"), "A, 1\r\nB, 2\r\nM, 3\r\nZ, 3\r\n");
    EXPECT_EQ(run.m().read("ZEBDEX.CFG").at(20), '1');
    expectNoWorkFiles(run);
}

// A FILCAT.DTA that is a FIFO is refused with error 75, as every other reader refuses it,
// instead of holding the program for ever; nothing is changed or left behind.
TEST(DeleteVolumes, ACatalogThatIsAFifoIsError75) {
    Zebdex02Run run("DO.ZEBDEL");
    ASSERT_EQ(mkfifo(run.m().file("FILCAT.DTA").c_str(), 0600), 0);
    run.m().write("VOLIST", volumeList(2));
    EXPECT_TRUE(run.run("<F1><F2>"));
    EXPECT_EQ(run.reached(), "");
    bool shown = false;
    for (int row = 1; row <= 25; ++row)
        shown |= run.screen().text(row, 1, 80).find("ERROR 75 FILCAT.DTA") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_EQ(run.m().read("VOLIST"), volumeList(2));
    expectNoWorkFiles(run);
}

TEST(DeleteVolumes, VolumeScreenAndThirtySelectionsInTwoColumns) {
    Zebdex02Run run("DO.ZEBDEL");
    run.m().write("VOLIST", volumeList(35));
    EXPECT_FALSE(run.run(repeat("<F1>", 31)));
    EXPECT_EQ(run.beeps(), 1);
    const Screen& s = run.screen();
    expectText(s, 1, 1, "\xD5" + std::string(25, '\xCD') + "\xB8", 9);
    expectText(s, 13, 1, "\xB3", 9);
    expectText(s, 13, 27, "\xB3", 9);
    expectText(s, 14, 1, "\xD4" + std::string(25, '\xCD') + "\xBE", 9);
    expectText(s, 17, 1, "UP    ==> Increment by 1.", 14);
    expectText(s, 20, 1, "PG.DN ==> Decrement by 12.", 14);
    expectText(s, 24, 1, "ALT/S ==> Sort volumes.   ", 14);
    expectText(s, 1, 41, "F1 ==> Select Vol/Labels to DELETE", 4);
    expectText(s, 2, 41, "F2 ==> Do the DELETE", 14);
    expectText(s, 3, 41, "ESC==> ABORT back to main menu!", 4);
    expectText(s, 5, 41, "Number of files selected: (30 Max)", 9);
    const std::tuple<int, int, long> placed[] = {
        {7, 41, 1}, {21, 41, 15}, {7, 61, 16}, {21, 61, 30}};
    for (const auto& [row, col, n] : placed) expectText(s, row, col, volumeLine(n), 15);
    EXPECT_EQ(s.text(22, 41, 16), std::string(16, ' '));
    // The bar stays on the 31st volume; the rows below it show the next volumes.
    EXPECT_EQ(s.text(2, 4, 16), volumeLine(31));
    expectText(s, 3, 4, volumeLine(32) + "  ", 2);
    expectText(s, 7, 4, std::string(18, ' '), 2);
}

TEST(DeleteVolumes, TheBarStaysWithinTheList) {
    const struct {
        long volumes;
        std::string keys;
        long underBar;
    } cases[] = {
        {5, "<UP>", 1},
        {5, repeat("<DOWN>", 7), 5},
        {5, "<PGDN>", 5},
        {5, "<DOWN><DOWN><PGUP>", 1},
        {20, "<PGDN>", 13},
        {20, "<PGDN><PGDN><UP>", 19},
        {20, "<F1><F1><PGUP><F3>x", 1},
        {6001, repeat("<PGDN>", 501), 6001},
    };
    for (const auto& c : cases) {
        Zebdex02Run run("DO.ZEBDEL");
        run.m().write("VOLIST", volumeList(c.volumes));
        EXPECT_FALSE(run.run(c.keys));
        EXPECT_EQ(run.screen().text(2, 4, 5), volumeName(c.underBar)) << c.keys;
        EXPECT_EQ(run.beeps(), 0) << c.keys;
    }
}

TEST(DeleteVolumes, AListLongerThan6000VolumesIsKeptWhole) {
    Zebdex02Run run("DO.ZEBDEL");
    run.m().write("VOLIST", volumeList(6002));
    EXPECT_TRUE(run.run(repeat("<PGDN>", 500) + "<F1><F2>"));
    std::string expected = "VOLUMES         \r\n";
    for (long n = 1; n <= 6002; ++n)
        if (n != 6001) expected += volumeLine(n) + "\r\n";
    EXPECT_EQ(run.m().read("VOLIST"), expected);
}

TEST(DeleteVolumes, TheHeadingIsNeverAVolume) {
    const struct {
        const char* volist;  // nullptr: no VOLIST
        const char* keys;
        bool ends;
        const char* after;
        int beeps;
    } cases[] = {
        {"VOLUMES\r\n", "<F1><F2>", true, "VOLUMES         \r\n", 1},
        {"VOLUMES\r\n", "<DOWN><F2>", true, "VOLUMES         \r\n", 0},
        {nullptr, "<F1><F2>", true, "VOLUMES         \r\n", 1},
        {"VOLUMES\r\n", "<ALT-S>", false, "VOLUMES\r\n", 0},
        {"VOLUMES\r\nVOLUMES\r\n", "<F1><F2>", true, "VOLUMES         \r\n", 0},
    };
    for (const auto& c : cases) {
        Zebdex02Run run("DO.ZEBDEL");
        const std::string catalog = catalogRecord("A.TXT", "VOLUMES") + catalogRecord("B.TXT");
        run.m().write("FILCAT.DTA", catalog);
        if (c.volist) run.m().write("VOLIST", c.volist);
        EXPECT_EQ(run.run(c.keys), c.ends) << c.keys;
        EXPECT_EQ(run.m().read("VOLIST"), c.after) << c.keys;
        EXPECT_EQ(run.beeps(), c.beeps) << c.keys;
        // Only a real volume line named VOLUMES takes its records with it.
        const bool volumeNamedVolumes = std::string(c.volist ? c.volist : "").size() > 9;
        EXPECT_EQ(run.m().read("FILCAT.DTA"), volumeNamedVolumes ? catalogRecord("B.TXT") : catalog)
            << c.keys;
        if (!c.ends) {
            EXPECT_EQ(run.screen().text(2, 4, 7), "VOLUMES");
        }
    }
}

TEST(DeleteVolumes, QDuringTheCopyChangesNothing) {
    const std::string catalog = catalogOver4(20000);
    for (const char* stop : {"Q", "q"}) {
        Zebdex02Run run("DO.ZEBDEL");
        run.m().write("FILCAT.DTA", catalog);
        run.m().write("VOLIST", volumeList(4));
        // The first poll finds no key, so the first block is copied before Q comes.
        EXPECT_FALSE(run.run(std::string("<DOWN><F1><F2><IDLE>") + stop));
        EXPECT_TRUE(run.m().read("FILCAT.DTA") == catalog);
        EXPECT_EQ(run.m().read("VOLIST"), volumeList(4));
        expectNoWorkFiles(run);
        // Back on the volume screen with the selection kept.
        expectText(run.screen(), 7, 41, volumeLine(2), 15);
    }
    Zebdex02Run run("DO.ZEBDEL");
    run.m().write("FILCAT.DTA", catalog);
    run.m().write("VOLIST", volumeList(4));
    EXPECT_TRUE(run.run("<DOWN><F1><F2><IDLE>Q<F2>"));
    EXPECT_TRUE(run.m().read("FILCAT.DTA") == withoutVolume(catalog, "V0002"));
    EXPECT_EQ(run.m().read("VOLIST"), "VOLUMES         \r\n" + volumeLine(1) + "\r\n" +
                                          volumeLine(3) + "\r\n" + volumeLine(4) + "\r\n");
}

// Ctrl-C while the catalog is copied ends the suite as its quit does, and the job is undone
// on the way out: the catalog's files as they were, no work file left.
TEST(DeleteVolumes, CtrlCDuringTheCopyEndsTheSuiteWithTheFilesAsTheyWere) {
    const std::string catalog = catalogOver4(20000);
    Zebdex02Run run("DO.ZEBDEL");
    run.m().write("FILCAT.DTA", catalog);
    run.m().write("VOLIST", volumeList(4));
    EXPECT_TRUE(run.run("<DOWN><F1><F2><IDLE><BREAK>"));
    EXPECT_EQ(run.m().status(), 130);
    EXPECT_EQ(run.reached(), "");
    expectText(run.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", 2);
    EXPECT_TRUE(run.m().read("FILCAT.DTA") == catalog);
    EXPECT_EQ(run.m().read("VOLIST"), volumeList(4));
    expectNoWorkFiles(run);
}

TEST(DeleteVolumes, AFailureAfterTheCopyLeavesTheCatalogAsItWas) {
    Zebdex02Run run("DO.ZEBDEL");
    const std::string catalog = catalogOver4(10);
    run.m().write("FILCAT.DTA", catalog);
    run.m().write("VOLIST", volumeList(4));
    std::filesystem::create_directory(run.m().file("VOLIST.BAK"));  // cannot be written
    EXPECT_TRUE(run.run("<F1><F2>"));
    EXPECT_EQ(run.reached(), "");
    EXPECT_EQ(run.m().read("FILCAT.DTA"), catalog);
    EXPECT_EQ(run.m().read("VOLIST"), volumeList(4));
    // The new catalog and index made before the failure are gone.
    for (const char* work : {"FILCAT.BAK", "SEARCH.BAK", "CATALOG.SET"})
        EXPECT_FALSE(run.m().exists(work)) << work;
    // The copy screen with the last record copied.
    expectText(run.screen(), 3, 1, "NAME OF FILE:  ==>", 14);
    expectText(run.screen(), 4, 1, "RECORD NUMBER: ==>", 14);
    expectText(run.screen(), 3, 25, padRight("F10.TXT", 12), 4);
    expectText(run.screen(), 4, 25, " 10", 4);
}

TEST(DeleteVolumes, VolumeSortKeepsTheHeadingFirstAndEveryVolume) {
    const std::string unsorted = "VOLUMES\r\nZETA       1K\r\nALPHA      360K\r\nMIDDLE     2K\r\n";
    const std::string sorted = "VOLUMES\r\nALPHA      360K\r\nMIDDLE     2K\r\nZETA       1K\r\n";
    const struct {
        const char* utility;
        const char* body;  // a stand-in utility's shell script; nullptr: GNU sort
        std::string after;
        const char* message;
    } cases[] = {
        {"sort", nullptr, sorted, nullptr},
        {"endsort", "sort; printf '\\032'", sorted, nullptr},
        {"nosort", "exit 1", unsorted, "The sort utility did not give back every volume."},
        {"halfsort", "sort | head -n 2", unsorted,
         "The sort utility did not give back every volume."},
    };
    for (const auto& c : cases) {
        FakePrograms fakes;
        if (c.body) fakes.add(c.utility, c.body);
        Zebdex02Run run("DO.ZEBDEL", "0", SortSetup{c.utility, "<", ">"});
        run.m().write("VOLIST", unsorted);
        EXPECT_FALSE(run.run("<F1><ALT-S>")) << c.utility;
        if (c.message) {
            expectText(run.screen(), 22, 1, c.message, 12);
            EXPECT_EQ(run.screen().text(23, 1, 41), "VOLIST is kept as it was.  Press any key.");
        } else {
            // The volume screen again, sorted, with no selection left.
            EXPECT_EQ(run.screen().text(2, 4, 5), "ALPHA") << c.utility;
            EXPECT_EQ(run.screen().text(7, 41, 16), std::string(16, ' '));
        }

        Zebdex02Run again("DO.ZEBDEL", "0", SortSetup{c.utility, "<", ">"});
        again.m().write("VOLIST", unsorted);
        EXPECT_TRUE(again.run("<F1><ALT-S> <ESC>")) << c.utility;
        EXPECT_EQ(again.m().read("VOLIST"), c.after) << c.utility;
        for (const char* work : {"VOLIST.BUP", "VOLIST.TMP", "VOLIST.$$$", "JUNK"})
            EXPECT_FALSE(again.m().exists(work)) << c.utility << " " << work;
    }
}

TEST(DeleteVolumes, EscapeChangesNothing) {
    Zebdex02Run run("DO.ZEBDEL");
    run.m().write("FILCAT.DTA", catalogOver4(8));
    run.m().write("VOLIST", volumeList(4));
    EXPECT_TRUE(run.run("<F1><ESC>"));
    EXPECT_EQ(run.reached(), "ZEBDEX");
    EXPECT_EQ(run.m().read("FILCAT.DTA"), catalogOver4(8));
    EXPECT_EQ(run.m().read("VOLIST"), volumeList(4));
}

}  // namespace
}  // namespace zebdex::testing
