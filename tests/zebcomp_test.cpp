// The compare run of ZEBCOMP with GNU sort as the sort utility, run through the command
// interpreter: NOBUP.DTA byte for byte, the result window and its keys, the output to the
// printer and to NOBUP.DAT, and the failures that end the program.
#include <gtest/gtest.h>

#include <tuple>

#include "core/machine/dosname.h"
#include "support/screen_expect.h"
#include "support/zebcomp_fixture.h"

namespace zebdex::testing {
namespace {

const std::string kDir40 = "C:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\ABCDEFGH\\X";
const char kLetterIndex[] = "A, 1\r\nB, 2\r\n";

struct CompareCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> catalog;
    const char* index;  // SEARCH.PTR, or none
    const char* list1;  // LIST1.CNF, or none
    std::string script;
    std::vector<std::string> nobup;  // the records before the end record
};

const CompareCase kCompareCases[] = {
    {"C:\\UTIL\\ is searched as C:\\UTIL\\*.* and written as C:\\UTIL",
     {"UTIL/ZAP.COM", "UTIL/ARC.EXE"},
     {},
     nullptr,
     nullptr,
     "c:\\util\\  <ENTER>",
     {nobupRecord("ARC     .EXE", "C:\\UTIL"), nobupRecord("ZAP     .COM", "C:\\UTIL")}},
    {"an empty entry is the root of the current drive, written as no directory",
     {"SUB/INNER.TXT"},
     {"ZEBDEX  .CFG"},
     nullptr,
     nullptr,
     "<ENTER>",
     {nobupRecord("FILCAT  .DTA", ""), nobupRecord("HDSORT1", "")}},
    {"\\ is the root too",
     {},
     {"FILCAT  .DTA", "HDSORT1", "ZEBDEX  .CFG"},
     nullptr,
     nullptr,
     "\\<ENTER>",
     {}},
    {"a name catalogued on any volume counts as backed up",
     {"D/README.TXT", "D/NEW.TXT"},
     {"README  .TXT"},
     nullptr,
     nullptr,
     "C:\\D<ENTER>",
     {nobupRecord("NEW     .TXT", "C:\\D")}},
    {"the same name in two directories, catalogued once: the second line is not backed up",
     {"A/DUP.TXT", "B/DUP.TXT"},
     {"DUP     .TXT"},
     nullptr,
     nullptr,
     "C:\\B<ENTER>C:\\A<ENTER>",
     {nobupRecord("DUP     .TXT", "C:\\B")}},
    {"an empty catalog lists every file",
     {"X/ONE", "X/TWO.DOC"},
     {},
     nullptr,
     nullptr,
     "C:\\X<ENTER>",
     {nobupRecord("ONE", "C:\\X"), nobupRecord("TWO     .DOC", "C:\\X")}},
    {"no files at all leave only the end record",
     {"EMPTY/"},
     {"ONE"},
     nullptr,
     nullptr,
     "C:\\EMPTY<ENTER>C:\\NOSUCH<ENTER>",
     {}},
    {"directories on drive letters that are not mapped add nothing",
     {"X/ONE"},
     {},
     nullptr,
     nullptr,
     "Q:<ENTER>A:\\<ENTER>C:\\X<ENTER>Q:\\DEEP\\DIR<ENTER>",
     {nobupRecord("ONE", "C:\\X")}},
    {"a directory of 40 characters is cut to 34",
     {"ABCDEFGH/IJKLMNOP/QRSTUVWX/ABCDEFGH/X/F.TXT"},
     {},
     nullptr,
     " 1\r\nC:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\ABCDEFGH\\X\r\n",
     "<F1>1",
     {"F       .TXT  " + kDir40.substr(0, 34)}},
    {"a directory of attribute 16 is skipped, a hidden one (18) is listed",
     {"D/SUB/", "D/.hid/", "D/F.TXT"},
     {},
     nullptr,
     nullptr,
     "C:\\D<ENTER>",
     {nobupRecord("F       .TXT", "C:\\D"), nobupRecord(aliasOf(".hid"), "C:\\D")}},
    {"a match on the first line of a letter is not matched again after the index jump",
     {"X/ALPHA.TXT", "Y/ALPHA.TXT"},
     {"ALPHA   .TXT", "BETA    .TXT"},
     kLetterIndex,
     nullptr,
     "C:\\X<ENTER>C:\\Y<ENTER>",
     {nobupRecord("ALPHA   .TXT", "C:\\Y")}},
    {"a match where the letter changes is not matched again after the index jump",
     {"X/AZ.TXT", "X/BETA.TXT", "Y/BETA.TXT"},
     {"ALPHA   .TXT", "BETA    .TXT"},
     kLetterIndex,
     nullptr,
     "C:\\X<ENTER>C:\\Y<ENTER>",
     {nobupRecord("AZ      .TXT", "C:\\X"), nobupRecord("BETA    .TXT", "C:\\Y")}},
    {"without SEARCH.PTR the result is the same",
     {"X/AZ.TXT", "X/BETA.TXT", "Y/BETA.TXT"},
     {"ALPHA   .TXT", "BETA    .TXT"},
     nullptr,
     nullptr,
     "C:\\X<ENTER>C:\\Y<ENTER>",
     {nobupRecord("AZ      .TXT", "C:\\X"), nobupRecord("BETA    .TXT", "C:\\Y")}},
    {"a catalogued file named END is compared like any other",
     {"X/END", "X/ENDGAME.EXE", "X/ZULU.TXT"},
     {"END", "ZULU    .TXT"},
     "E, 1\r\nZ, 2\r\n",
     nullptr,
     "C:\\X<ENTER>",
     {nobupRecord("ENDGAME .EXE", "C:\\X")}},
};

TEST(ZebcompCompare, NobupHoldsTheFilesWhoseNamesTheCatalogLacks) {
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(c.what);
        ZebcompRun run;
        run.files(c.files);
        run.catalog(c.catalog);
        if (c.index) run.m().write("SEARCH.PTR", c.index);
        if (c.list1) run.m().write("LIST1.CNF", c.list1);
        EXPECT_FALSE(run.run(c.script + "END<ENTER>N"));

        std::string expected;
        for (const std::string& record : c.nobup) expected += record;
        EXPECT_EQ(run.m().read("NOBUP.DTA"), expected + kNobupEnd);
        EXPECT_FALSE(run.m().exists("HDSORT1"));
        EXPECT_FALSE(run.m().exists("HDSORT2.SEQ"));
        EXPECT_FALSE(run.m().exists("ERRORS.LOG"));
        const std::string first = c.nobup.empty() ? kNobupEnd : c.nobup[0];
        EXPECT_EQ(run.text(2, 4, 49), first.substr(0, 12) + " " + first.substr(12));
    }
}

// A record marked for deletion backs nothing up: the comparison passes over it, also where
// several follow one another, where it is the last, and where the index jumps onto it.
TEST(ZebcompCompare, RecordsMarkedForDeletionAreNoBackup) {
    const std::string marked = padRight(kDeletionMark, 40);
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::string catalog;
        const char* index;  // SEARCH.PTR of the catalog
        std::vector<std::string> nobup;
    } cases[] = {
        {"marked records in a row",
         {"X/ALPHA.TXT", "X/BETA.TXT", "X/CHARLIE.TXT"},
         catalogRecord("ALPHA   .TXT") + catalogRecord("BETA    .TXT", "DISK1", marked) +
             catalogRecord("BETA    .TXT", "DISK2", marked) + catalogRecord("CHARLIE .TXT"),
         "A, 1\r\nB, 2\r\nC, 4\r\n",
         {nobupRecord("BETA    .TXT", "C:\\X")}},
        {"a marked last record",
         {"X/ALPHA.TXT", "X/ZULU.TXT"},
         catalogRecord("ALPHA   .TXT") + catalogRecord("ZULU    .TXT", "DISK1", marked),
         "A, 1\r\nZ, 2\r\n",
         {nobupRecord("ZULU    .TXT", "C:\\X")}},
        {"the index jumps onto a marked record; the one after it matches",
         {"X/BETA.TXT"},
         catalogRecord("ALPHA   .TXT") + catalogRecord("BETA    .TXT", "DISK1", marked) +
             catalogRecord("BETA    .TXT", "DISK2"),
         "A, 1\r\nB, 2\r\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZebcompRun run;
        run.files(c.files);
        run.m().write("FILCAT.DTA", c.catalog);
        run.m().write("SEARCH.PTR", c.index);
        EXPECT_FALSE(run.run("C:\\X<ENTER>END<ENTER>N"));
        std::string expected;
        for (const std::string& record : c.nobup) expected += record;
        EXPECT_EQ(run.m().read("NOBUP.DTA"), expected + kNobupEnd);
    }
}

// A catalog larger than the merge holds in view at once, compared to its last record: the
// files on the disk match its first record, records far into it and its last one, and more
// names than are written at a time are missing from it.
TEST(ZebcompCompare, ALargeCatalogIsComparedToItsEnd) {
    constexpr long kRecords = 140'000;
    auto numbered = [](char letter, long n) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%07ld", letter, n);
        return std::string(name);
    };
    ZebcompRun run;
    std::string catalog;
    catalog.reserve(kRecords * kCatalogRecordLength);
    for (long n = 0; n < kRecords; ++n) catalog += catalogRecord(padRight(numbered('F', n), 12));
    run.m().write("FILCAT.DTA", catalog);
    run.m().write("SEARCH.PTR", "F, 1\r\n");
    std::vector<std::string> files;
    for (long n : {0L, 65'536L, 70'001L, 131'073L, kRecords - 1})
        files.push_back("X/" + numbered('F', n));
    std::string expected;
    files.push_back("X/" + numbered('F', kRecords));
    expected += nobupRecord(numbered('F', kRecords), "C:\\X");
    for (long n = 0; n < 1500; ++n) {
        files.push_back("X/" + numbered('G', n));
        expected += nobupRecord(numbered('G', n), "C:\\X");
    }
    run.files(files);
    EXPECT_FALSE(run.run("C:\\X<ENTER>END<ENTER>N"));
    EXPECT_EQ(run.m().read("NOBUP.DTA"), expected + kNobupEnd);
}

// The list box shows the names as the scan finds them, the last 22 once more are found than
// it holds, with its last row free; a second directory starts on a cleared box.
TEST(ZebcompCompare, TheListBoxEndsWithTheLastNamesFound) {
    const struct {
        std::vector<int> counts;  // files in the directories scanned, in turn
        int firstShown;           // the first file of the last directory still in view
    } cases[] = {{{5}, 0}, {{22}, 0}, {{23}, 1}, {{300}, 278}, {{1000, 3}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts.size() * 10000 + c.counts.back());
        ZebcompRun run;
        std::string script;
        for (size_t d = 0; d < c.counts.size(); ++d) {
            std::vector<std::string> files;
            for (int n = 0; n < c.counts[d]; ++n)
                files.push_back("D" + std::to_string(d) + "/F" + std::to_string(1000 + n));
            run.files(files);
            script += "C:\\D" + std::to_string(d) + "<ENTER>";
        }
        run.catalog({});
        // The box as it stood when the scan ended, before the screen was cleared for the sort.
        std::vector<std::string> box;
        bool sorting = false;
        run.m().console().onScreenChange = [&](const Screen& screen) {
            if (sorting || screen.text(12, 15, 11) == "Please hold") {
                sorting = true;
                return;
            }
            if (screen.text(1, 1) == std::string(80, ' ')) return;
            box.clear();
            for (int row = 2; row <= 24; ++row) box.push_back(screen.text(row, 2, 33));
        };
        EXPECT_FALSE(run.run(script + "END<ENTER>N"));
        run.m().console().onScreenChange = nullptr;
        ASSERT_EQ(box.size(), 23u);
        const int last = c.counts.back();
        for (int row = 2; row <= 24; ++row) {
            const int n = c.firstShown + row - 2;
            const std::string name = n < last && row < 24 ? "F" + std::to_string(1000 + n) : "";
            EXPECT_EQ(box[row - 2], "  " + padRight(name, 31)) << row;
        }
    }
}

// Only a plain directory (16) and what reduces to a volume label (8) are skipped; a
// directory with more bits is listed like a file.
TEST(ZebcompCompare, AttributeRuleOfTheScan) {
    const struct {
        int16_t attribute;
        bool listed;
    } cases[] = {{0, true},  {1, true},  {32, true},  {16, false}, {17, true}, {18, true},
                 {48, true}, {8, false}, {24, false}, {40, false}, {9, true}};
    for (const auto& c : cases)
        EXPECT_EQ(Zebcomp::listsEntry(c.attribute), c.listed) << c.attribute;
}

// A stale NOBUP.DTA goes at the start of the comparison; HDSORT1 holds every file line and
// the sentinel while the sort runs.
TEST(ZebcompCompare, HardDiskListHasItsLinesAndTheSentinel) {
    FakePrograms fakes;
    ZebcompRun run("0", SortSetup{"keepsrt", "<", ">"});
    fakes.add("keepsrt", "tee HDCOPY | sort");
    run.files({"UTIL/B.COM", "UTIL/A"});
    run.catalog({});
    run.m().write("NOBUP.DTA", std::string(480, 'z'));
    EXPECT_FALSE(run.run("C:\\UTIL\\<ENTER>END<ENTER>N"));
    const std::string copy = run.m().read("HDCOPY");
    EXPECT_TRUE(copy == "A             C:\\UTIL\r\nB       .COM  C:\\UTIL\r\n\xFF\r\n" ||
                copy == "B       .COM  C:\\UTIL\r\nA             C:\\UTIL\r\n\xFF\r\n")
        << copy;
    EXPECT_EQ(run.m().read("NOBUP.DTA"),
              nobupRecord("A", "C:\\UTIL") + nobupRecord("B       .COM", "C:\\UTIL") + kNobupEnd);
}

// "Q" during the comparison ends it: the lines compared so far and the end record are in
// NOBUP.DTA and shown. Every other key is dropped, one per line.
TEST(ZebcompCompare, QEndsTheComparison) {
    ZebcompRun run;
    run.files({"X/A1", "X/A2", "X/A3", "X/A4"});
    run.catalog({});
    EXPECT_FALSE(run.run("C:\\X<ENTER>END<ENTER>NxyQ"));
    EXPECT_EQ(run.m().read("NOBUP.DTA"),
              nobupRecord("A1", "C:\\X") + nobupRecord("A2", "C:\\X") + kNobupEnd);
    EXPECT_EQ(run.text(2, 4, 12), "A1          ");
    EXPECT_EQ(run.text(4, 4, 3), "END");
    EXPECT_FALSE(run.m().exists("HDSORT2.SEQ"));
}

// Sixteen records (15 files and the end record); each case shows which record the window
// starts at after its keys.
TEST(ZebcompCompare, ResultWindowKeysStopAtBothEnds) {
    const struct {
        const char* keys;
        int top;
    } cases[] = {
        {"", 1},
        {"<UP>", 1},
        {"<DOWN><DOWN>", 3},
        {"<PGDN>", 13},
        {"<PGDN><PGDN>", 13},
        {"<PGDN><DOWN><DOWN><DOWN>", 16},
        {"<PGDN><DOWN><DOWN><DOWN><DOWN>", 16},
        {"<PGDN><PGUP>", 1},
        {"<DOWN><DOWN><DOWN><DOWN><PGUP>", 1},
        {"x<F1><PGDN>", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run;
        std::vector<std::string> files, names;
        for (char ch = 'A'; ch < 'A' + 15; ++ch) files.push_back(std::string("X/") + ch);
        run.files(files);
        run.catalog({});
        EXPECT_FALSE(run.run(std::string("C:\\X<ENTER>END<ENTER>N<WAIT>") + c.keys));
        const std::string nobup = run.m().read("NOBUP.DTA");
        ASSERT_EQ(nobup.size(), 16u * 48);
        for (int row = 0; row < 12; ++row) {
            const size_t r = static_cast<size_t>(c.top + row);
            const std::string line =
                r <= 16 ? nobup.substr((r - 1) * 48, 12) + " " + nobup.substr((r - 1) * 48 + 12, 36)
                        : std::string(49, ' ');
            expectText(run.screen(), 2 + row, 4, line, row == 0 ? 4 : 2);
        }
    }
}

TEST(ZebcompCompare, ResultWindowShowsItsKeysAndLeavesWithEscOrF10) {
    const struct {
        const char* keys;
        bool cleared;
    } cases[] = {{"<ESC>", false}, {"<F10>", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run;
        run.files({"X/A"});
        run.catalog({});
        EXPECT_EQ(run.run(std::string("C:\\X<ENTER>END<ENTER>N<WAIT>") + c.keys), 0);
        EXPECT_EQ(run.reached, std::vector<std::string>{"ZEBDEX"});
        EXPECT_EQ(run.text(19, 41, 25) == "UP    ==> Increment by 1.", !c.cleared);
    }
    ZebcompRun run;
    run.files({"X/A"});
    run.catalog({});
    EXPECT_FALSE(run.run("C:\\X<ENTER>END<ENTER>N"));
    const std::tuple<int, int, std::string, int> texts[] = {
        {19, 41, "UP    ==> Increment by 1.", 14},
        {20, 41, "DN    ==> Decrement by 1.", 14},
        {21, 41, "PG.UP ==> Increment by 12.", 14},
        {22, 41, "PG.DN ==> Decrement by 12.", 14},
        {19, 5, "Press ESC to exit.", 15},
        {21, 5, "P ==> Print functions", 15},
        {1, 1, "\xD5" + std::string(53, '\xCD') + "\xB8", 9},
        {13, 1, "\xB3", 9},
        {13, 55, "\xB3", 9},
        {14, 1, "\xD4" + std::string(53, '\xCD') + "\xBE", 9},
    };
    for (const auto& [row, col, text, colour] : texts)
        expectText(run.screen(), row, col, text, colour);
    EXPECT_EQ(run.beeps(), 1);
}

}  // namespace
}  // namespace zebdex::testing
