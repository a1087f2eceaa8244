// The catalog sort of ZEBDEX01 with GNU sort as the configured sort utility, run through
// the command interpreter, and with sort utilities that fail in the ways users meet.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/machine/dos_error.h"
#include "core/machine/unique_fd.h"
#include "menu/zebdex.h"
#include "sortcmt/sorted_catalog.h"
#include "support/zebdex01_fixture.h"

namespace zebdex {
namespace {

using testing::catalogRecord;
using testing::FakePrograms;
using testing::ScriptedMachine;
using testing::SortSetup;
using testing::Suite;

const std::string kDel = "{~DEL~}";

std::string join(const std::vector<std::string>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += r;
    return bytes;
}

// The ways the sorted catalog is gathered: straight from the mapped catalog (as for a small
// catalog), and region by region (as for a large one).
const long kGatherings[] = {Zebdex01::kMappedGatherMost, 0};

// ZEBDEX01 in the suite gathers catalogs larger than `most` records region by region.
void gatherMappedAtMost(Suite& suite, long most) {
    suite.launcher.add("ZEBDEX01", [most](Machine& m, ChainState& c, Launcher& l) {
        auto program = std::make_unique<Zebdex01>(m, c, l);
        program->setMappedGatherMost(most);
        return program;
    });
}

struct SortCase {
    const char* what;
    std::vector<std::string> catalog;  // in record order
    std::vector<int> sorted;           // old record numbers in the new order
    std::string index;                 // SEARCH.PTR
};

const SortCase kSortCases[] = {
    {"marked records leave and the index counts only the rest",
     {catalogRecord("BETA    .TXT"), catalogRecord("ALPHA   .TXT", "DISK1", kDel),
      catalogRecord("CHARLIE .TXT"), catalogRecord("ALPHA   .DOC"),
      catalogRecord("AARDVARK.ZIP", "DISK2", kDel)},
     {4, 1, 3},
     "A, 1\r\nB, 2\r\nC, 3\r\n"},
    {"one first letter gives one line; a blank sorts before letters",
     {catalogRecord("ABC     .TXT"), catalogRecord("AB      .C  "), catalogRecord("A           ")},
     {3, 2, 1},
     "A, 1\r\n"},
    {"digits are indexed before letters",
     {catalogRecord("ZIP     .EXE"), catalogRecord("4DOS    .COM"), catalogRecord("AB      .COM"),
      catalogRecord("1ST     .DOC")},
     {4, 2, 3, 1},
     "1, 1\r\n4, 2\r\nA, 3\r\nZ, 4\r\n"},
    {"equal names both stay, and bytes 78-79 travel with their records",
     {catalogRecord("FOO     .C  ", "VOL1", "first", std::string("\x01\x02", 2)),
      catalogRecord("BAR     .C  ", "VOL1", "", "\xFE\xFF"),
      catalogRecord("FOO     .C  ", "VOL2", "", std::string("\x00\x7F", 2))},
     {2, 1, 3},
     "B, 1\r\nF, 2\r\n"},
    {"a catalog of marked records only sorts into an empty catalog",
     {catalogRecord("OLD     .TXT", "DISK1", kDel), catalogRecord("GONE    .TXT", "DISK1", kDel)},
     {},
     ""},
    {"an empty catalog stays empty", {}, {}, ""},
    {"equal names keep their record order past record 9",
     {catalogRecord("SAME    .TXT", "V1"), catalogRecord("SAME    .TXT", "V2"),
      catalogRecord("SAME    .TXT", "V3"), catalogRecord("SAME    .TXT", "V4"),
      catalogRecord("SAME    .TXT", "V5"), catalogRecord("SAME    .TXT", "V6"),
      catalogRecord("SAME    .TXT", "V7"), catalogRecord("SAME    .TXT", "V8"),
      catalogRecord("SAME    .TXT", "V9"), catalogRecord("SAME    .TXT", "V10"),
      catalogRecord("SAME    .TXT", "V11"), catalogRecord("ABC     .TXT", "V12")},
     {12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     "A, 1\r\nS, 2\r\n"},
    {"a CR, LF or end-of-text byte in a name breaks no line; the record keeps it",
     {catalogRecord("B\rD     .TXT"), catalogRecord("A\nC     .TXT"),
      catalogRecord("C\x1A      .TXT")},
     {2, 1, 3},
     "A, 1\r\nB, 2\r\nC, 3\r\n"},
};

TEST(CatalogSortTest, SortsDropsMarkedRecordsAndIndexesFirstCharacters) {
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.what);
        ScriptedMachine sm;
        testing::writeConfig(sm, "1", "0");
        sm.write("FILCAT.DTA", join(c.catalog));
        sm.write("SEARCH.PTR", "OLD,INDEX\r\n");
        Suite suite(sm);
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));

        std::vector<std::string> expected;
        for (int r : c.sorted) expected.push_back(c.catalog[r - 1]);
        EXPECT_EQ(sm.read("FILCAT.DTA"), join(expected));
        EXPECT_EQ(sm.read("SEARCH.PTR"), c.index);
        EXPECT_EQ(testing::catalogFlag(sm), '0');
        for (const char* work : {"FILSORT", "FILSORT1", "FILCAT1.DTA", "SEARCH1.PTR"})
            EXPECT_FALSE(sm.exists(work)) << work;
        EXPECT_FALSE(sm.exists("ERRORS.LOG"));
        EXPECT_EQ(sm.console().beeps, 3);
        EXPECT_EQ(suite.zebdexStarts, 1);
        EXPECT_EQ(suite.launcher.chain().configRequest, "");
    }
}

// A catalog of many blocks in reverse order, every seventh record marked: its records are
// gathered from all over the catalog, each landing in its place.
TEST(CatalogSortTest, ALargeCatalogIsGatheredRecordForRecord) {
    constexpr int kRecords = 40'000;
    std::vector<std::string> records;
    for (int r = 1; r <= kRecords; ++r) {
        char name[16];
        std::snprintf(name, sizeof name, "R%07d.TXT", kRecords - r);
        records.push_back(catalogRecord(name, "DISK" + std::to_string(r % 97), r % 7 ? "" : kDel));
    }
    std::string expected;
    for (int r = kRecords; r >= 1; --r)
        if (r % 7) expected += records[r - 1];
    const std::string catalog = join(records);
    ScriptedMachine sm;
    testing::writeConfig(sm, "1", "0");
    sm.write("FILCAT.DTA", catalog);
    Suite suite(sm);
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    EXPECT_EQ(sm.read("FILCAT.DTA"), expected);
    EXPECT_EQ(sm.read("SEARCH.PTR"), "R, 1\r\n");
}

// A catalog of several regions of the sorted catalog (each a chunk of records: 131 072), its
// names shuffled, every fifth record marked: each region draws its records from all over the
// old catalog, and each record lands in its place.
TEST(CatalogSortTest, AShuffledCatalogOfSeveralRegionsIsGatheredRecordForRecord) {
    constexpr int kRecords = 300'000;
    std::vector<int> order(kRecords);
    for (int r = 0; r < kRecords; ++r) order[r] = r;
    uint32_t seed = 12345;
    for (int r = kRecords - 1; r > 0; --r) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(order[r], order[seed % static_cast<uint32_t>(r + 1)]);
    }
    std::vector<std::string> records, kept;
    for (int r = 1; r <= kRecords; ++r) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%07d.TXT", 'A' + order[r - 1] % 26, order[r - 1]);
        records.push_back(catalogRecord(name, "DISK" + std::to_string(r % 97), r % 5 ? "" : kDel));
        if (r % 5) kept.push_back(records.back());
    }
    std::sort(kept.begin(), kept.end());
    std::string index;
    for (size_t k = 0; k < kept.size(); ++k)
        if (k == 0 || kept[k][0] != kept[k - 1][0])
            index += kept[k].substr(0, 1) + ", " + std::to_string(k + 1) + "\r\n";
    const std::string expected = join(kept);
    for (long most : kGatherings) {
        SCOPED_TRACE(most);
        ScriptedMachine sm;
        testing::writeConfig(sm, "1", "0");
        sm.write("FILCAT.DTA", join(records));
        Suite suite(sm);
        gatherMappedAtMost(suite, most);
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
        EXPECT_TRUE(sm.read("FILCAT.DTA") == expected) << "the records are not in name order";
        EXPECT_EQ(sm.read("SEARCH.PTR"), index);
    }
}

// FILSORT, left behind by a utility that writes nothing: each kept record's name (a CR, LF
// or end-of-text byte as a blank) and its number right-aligned to the widest number.
TEST(CatalogSortTest, TheSortInputHoldsNameAndNumberOfEachKeptRecord) {
    std::vector<std::string> records;
    for (int r = 1; r <= 11; ++r) records.push_back(catalogRecord("N" + std::to_string(r)));
    records[1] = catalogRecord("GONE    .TXT", "DISK1", kDel);
    records[2] = catalogRecord("C\rR\n\x1A   .TXT");
    ScriptedMachine sm("x");
    testing::writeConfig(sm, "1", "0", SortSetup{"true", "", ""});
    sm.write("FILCAT.DTA", join(records));
    Suite suite(sm);
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    std::string expected = "N1          ,  1 \r\nC R     .TXT,  3 \r\n";
    for (int r = 4; r <= 9; ++r)
        expected += padRight("N" + std::to_string(r), 12) + ",  " + std::to_string(r) + " \r\n";
    expected += "N10         , 10 \r\nN11         , 11 \r\n";
    EXPECT_EQ(sm.read("FILSORT"), expected);
}

// Option 2, ZEBSORT from a comment merge and an unknown action code all sort; a second
// sort, also with the utility named in upper case, changes nothing.
TEST(CatalogSortTest, EverySortOfASortedCatalogGivesTheSameFiles) {
    ScriptedMachine sm;
    const SortCase& c = kSortCases[3];
    sm.write("FILCAT.DTA", join(c.catalog));
    struct Run {
        const char* program;
        const char* actionCode;
        const char* utility;
    };
    std::string catalog, index;
    for (Run run : {Run{"ZEBDEX01", "", "sort"}, Run{"ZEBSORT", "ADD.COMMENTS", "SORT"},
                    Run{"ZEBDEX01", "NO.SUCH.CODE", "Sort"}}) {
        SCOPED_TRACE(run.program + std::string(" ") + run.utility);
        testing::writeConfig(sm, "1", "0", SortSetup{run.utility, "<", ">"});
        Suite suite(sm, run.actionCode);
        ASSERT_TRUE(sm.run(suite.launcher, run.program));
        EXPECT_EQ(testing::catalogFlag(sm), '0');
        EXPECT_EQ(suite.zebdexStarts, 1);
        if (catalog.empty()) {
            catalog = sm.read("FILCAT.DTA");
            index = sm.read("SEARCH.PTR");
            ASSERT_EQ(catalog.size(), 240u);
        }
        EXPECT_EQ(sm.read("FILCAT.DTA"), catalog);
        EXPECT_EQ(sm.read("SEARCH.PTR"), index);
    }
}

// Put in place as two renames: an index that cannot take its place leaves the new catalog
// beside the old index, and the catalog is then marked unsorted, even if it was sorted. The
// failure is no fault of the sort utility: the file is named, and ZEBDEX gets no request
// for its configuration menu.
TEST(CatalogSortTest, ANewCatalogBesideItsOldIndexIsMarkedUnsorted) {
    ScriptedMachine sm("x");
    testing::writeConfig(sm, "0", "0");
    const std::string alpha = catalogRecord("ALPHA   .DOC"), zulu = catalogRecord("ZULU    .TXT");
    sm.write("FILCAT.DTA", join({zulu, catalogRecord("GONE    .TXT", "DISK1", kDel), alpha}));
    std::filesystem::create_directory(sm.file("SEARCH.PTR"));  // a rename cannot replace it
    Suite suite(sm);
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));

    EXPECT_EQ(sm.read("FILCAT.DTA"), alpha + zulu);
    EXPECT_EQ(testing::catalogFlag(sm), '1');
    EXPECT_EQ(suite.launcher.chain().configRequest, "");
    EXPECT_EQ(sm.screen().text(5, 10, 64),
              "  A file could not be read or written while sorting the catalog:");
    EXPECT_TRUE(sm.screen().text(6, 10, 30).starts_with("SEARCH")) << sm.screen().text(6, 10, 30);
}

struct OutputCase {
    const char* what;
    const char* fakeBody;     // the utility, a stand-in
    std::vector<int> sorted;  // old record numbers in the new order
};

const OutputCase kOutputCases[] = {
    // A utility may write the numbers its own way: with a sign, white space before and
    // blanks after them, lines ended by LF alone, and a character 26 ending the text.
    {"numbers written its own way",
     "printf 'ALPHA   .DOC,+3\\r\\nZULU    .TXT,\\t 1\\t \\nMIKE , 2\\r\\n\\032x, 9\\r\\n'",
     {3, 1, 2}},
    // Lines that name a record twice (and leave another out): each line's record is copied,
    // the one named twice at both of its places.
    {"a record named on two lines",
     "printf 'ALPHA   .DOC, 3\\r\\nZULU    .TXT, 1\\r\\nZULU    .TXT, 1\\r\\n'",
     {3, 1, 1}},
};

TEST(CatalogSortTest, EachLineOfTheUtilityGivesTheRecordItNames) {
    const std::vector<std::string> catalog = {catalogRecord("ZULU    .TXT"),
                                              catalogRecord("MIKE    .TXT"),
                                              catalogRecord("ALPHA   .DOC")};
    for (const OutputCase& c : kOutputCases)
        for (long most : kGatherings) {
            SCOPED_TRACE(std::string(c.what) + ", gathered mapped up to " + std::to_string(most));
            FakePrograms fakes;
            fakes.add("ownsrt", c.fakeBody);
            ScriptedMachine sm("x");
            testing::writeConfig(sm, "1", "0", SortSetup{"ownsrt", "<", ">"});
            sm.write("FILCAT.DTA", join(catalog));
            Suite suite(sm);
            gatherMappedAtMost(suite, most);
            ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
            std::vector<std::string> expected;
            for (int r : c.sorted) expected.push_back(catalog[r - 1]);
            EXPECT_EQ(sm.read("FILCAT.DTA"), join(expected));
            EXPECT_EQ(sm.read("SEARCH.PTR"), "A, 1\r\nZ, 2\r\n");
            EXPECT_FALSE(sm.exists("ERRORS.LOG"));
        }
}

// The utility's lines as the sort reads them, a few slices side by side: every size of
// slice, so that slices begin and end at every byte of the text, gives the numbers of one
// reading from the start, whatever the line ends, a line longer than a slice, a last line
// without an end, and a character 26 that ends the text.
TEST(CatalogSortTest, TheUtilitysLinesReadInSlicesOfEverySizeGiveTheSameNumbers) {
    struct ReadCase {
        std::string text;
        long lines;
        std::vector<uint32_t> numbers;  // none when reading fails
        int error;
    };
    const std::string longLine = "E" + std::string(40, ' ') + ", 5\r\n";
    const ReadCase cases[] = {
        {"A, 1\r\nBB,  2\nC,3\rD, 4\r\n" + longLine + "F, 6", 6, {1, 2, 3, 4, 5, 6}, 0},
        {"A, 1\r\nB, 2\r\n\x1a"
         "C, 99\r\n",
         2,
         {1, 2},
         0},
        {"A, 1\r\nB, 2\x1a\r\nC, 3\r\n", 2, {1, 2}, 0},
        {"A, 1\r\nB, 2\r\nC, 3\r\n", 2, {}, 63},
        {"A, 1\r\nB, 2\r\n", 3, {}, 62},
        {"A, 1\r\nB, x\r\nC, 3\r\n", 3, {}, 63},
        {"A, 1\r\r\nC, 3\r\n", 2, {}, 63},  // the empty line between CR and CR LF names none
    };
    testing::ScriptedMachine sm("x");
    for (const ReadCase& c : cases)
        for (size_t slice = 1; slice <= c.text.size() + 1; ++slice) {
            SCOPED_TRACE(::testing::PrintToString(c.text) + " in slices of " +
                         std::to_string(slice));
            sm.write("FILSORT1", c.text);
            const UniqueFd fd(::open(sm.file("FILSORT1").c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd.isOpen());
            std::vector<uint32_t> numbers(static_cast<size_t>(c.lines));
            int error = 0;
            try {
                readSortedNumbers(fd.get(), 9, c.lines, numbers.data(), slice);
            } catch (const DosError& e) {
                error = e.code();
            }
            EXPECT_EQ(error, c.error);
            if (c.error == 0) {
                EXPECT_EQ(numbers, c.numbers);
            }
        }
}

struct FailureCase {
    const char* what;
    SortSetup sort;
    const char* fakeBody;               // a stand-in utility named by sort.utility, or none
    const char* staleOutput;            // a FILSORT1 left over from an earlier run, or none
    std::vector<std::string> logLines;  // the ERRORS.LOG line it may write, after date and time
};

const char kStaleSorted[] = "ALPHA   .DOC, 3 \r\nZULU    .TXT, 1 \r\n";

const FailureCase kFailureCases[] = {
    {"a missing sort utility",
     {"nosuchsrt", "<", ">"},
     nullptr,
     nullptr,
     {"GET.THE.DATA1, 0 ,,ERROR > 62"}},
    {"a utility that writes no FILSORT1",
     {"true", "", ""},
     nullptr,
     nullptr,
     {"SORT.COMPLETE, 0 ,,ERROR > 53"}},
    {"a utility that writes an empty FILSORT1",
     {"emptysrt", "<", ">"},
     "exit 0",
     nullptr,
     {"GET.THE.DATA1, 0 ,,ERROR > 62"}},
    {"a utility that writes only part of FILSORT1",
     {"halfsrt", "<", ">"},
     "head -n 1",
     nullptr,
     {"GET.THE.DATA1, 0 ,,ERROR > 62"}},
    {"a utility that adds a line of its own",
     {"noisysrt", "<", ">"},
     "echo 'SORT V1.0'; sort",
     nullptr,
     {"GET.THE.DATA1, 0 ,,ERROR > 63"}},
    {"a utility that puts text after a number",
     {"junksrt", "<", ">"},
     "printf 'ALPHA   .DOC, 3 x\\r\\nMIKE    .TXT, 2\\r\\nZULU    .TXT, 1\\r\\n'",
     nullptr,
     {"GET.THE.DATA1, 0 ,,ERROR > 63"}},
    {"a utility that gives a number past any record",
     {"hugesrt", "<", ">"},
     "printf 'ALPHA   .DOC, 99999999999999999999999\\r\\nMIKE    .TXT, 2\\r\\nZULU    .TXT, "
     "1\\r\\n'",
     nullptr,
     {"GET.THE.DATA1, 0 ,,ERROR > 63"}},
    {"a FILSORT1 left over from an earlier run is not taken for the result",
     {"true", "", ""},
     nullptr,
     kStaleSorted,
     {"SORT.COMPLETE, 0 ,,ERROR > 53"}},
};

TEST(CatalogSortTest, AFailedSortKeepsCatalogIndexAndFlagAndAsksForTheConfiguration) {
    const std::string catalog = join({catalogRecord("ZULU    .TXT"), catalogRecord("MIKE    .TXT"),
                                      catalogRecord("ALPHA   .DOC")});
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.what);
        FakePrograms fakes;
        if (c.fakeBody) fakes.add(c.sort.utility, c.fakeBody);
        ScriptedMachine sm("x");
        testing::writeConfig(sm, "1", "0", c.sort);
        sm.write("FILCAT.DTA", catalog);
        sm.write("SEARCH.PTR", "M, 1\r\n");
        if (c.staleOutput) sm.write("FILSORT1", c.staleOutput);
        Suite suite(sm);
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));

        EXPECT_EQ(sm.read("FILCAT.DTA"), catalog);
        EXPECT_EQ(sm.read("SEARCH.PTR"), "M, 1\r\n");
        EXPECT_EQ(testing::catalogFlag(sm), '1');
        // FILSORT is left for the user to look at; every other work file goes.
        EXPECT_TRUE(sm.exists("FILSORT"));
        for (const char* work : {"FILCAT1.DTA", "SEARCH1.PTR", "FILSORT1", "CATALOG.SET"})
            EXPECT_FALSE(sm.exists(work)) << work;
        std::string log = sm.read("ERRORS.LOG");
        ASSERT_TRUE(log.size() > 2 && log.find("\r\n") == log.size() - 2) << log;
        std::string prefix = sm.machine().dateText() + "," + sm.machine().timeText() + ",";
        ASSERT_EQ(log.substr(0, prefix.size()), prefix);
        std::string line = log.substr(prefix.size(), log.size() - prefix.size() - 2);
        EXPECT_NE(std::find(c.logLines.begin(), c.logLines.end(), line), c.logLines.end()) << log;
        EXPECT_EQ(sm.screen().text(5, 10, 55),
                  "  There appears to be a problem with your sort utility.");
        EXPECT_EQ(sm.screen().at(5, 12).attr, 15);
        EXPECT_EQ(sm.console().keysLeft(), 0u);
        EXPECT_EQ(suite.launcher.chain().configRequest, "DO.CONF");
        EXPECT_EQ(suite.zebdexStarts, 1);
    }
}

// An ERRORS.LOG that cannot be written (here a folder of that name; a full disk does the
// same) does not take the place of the sort's failure: the screen still explains it.
TEST(CatalogSortTest, AFailedSortIsExplainedWhenItsLogCannotBeWritten) {
    FakePrograms fakes;
    fakes.add("nosort", "exit 1");
    ScriptedMachine sm("x");
    testing::writeConfig(sm, "1", "0", SortSetup{"nosort", "<", ">"});
    sm.write("FILCAT.DTA", catalogRecord("ZULU    .TXT"));
    std::filesystem::create_directory(sm.file("ERRORS.LOG"));
    Suite suite(sm);
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    EXPECT_EQ(sm.screen().text(5, 10, 55),
              "  There appears to be a problem with your sort utility.");
    EXPECT_EQ(suite.launcher.chain().configRequest, "DO.CONF");
    EXPECT_EQ(suite.zebdexStarts, 1);
    EXPECT_FALSE(sm.exists("FILSORT1"));
}

// After a failed sort the next start of ZEBDEX opens the configuration menu, and only that
// one: the start after the next (successful) sort shows the main menu.
TEST(CatalogSortTest, AFailedSortOpensTheConfigurationMenuAtTheNextStartOnly) {
    FakePrograms fakes;
    ScriptedMachine sm("x");
    // Fails the first time it runs, sorts from then on.
    fakes.add("flaky", "if [ -e flaky.ran ]; then exec sort; fi; : > flaky.ran");
    testing::writeConfig(sm, "1", "0", SortSetup{"flaky", "<", ">"});
    sm.write("VOLIST", "VOLUMES\r\n");
    const std::string catalog =
        join({catalogRecord("ZULU    .TXT"), catalogRecord("ALPHA   .DOC")});
    sm.write("FILCAT.DTA", catalog);
    Launcher launcher(sm.machine());
    registerSuite(launcher);
    launcher.add("ZEBDEX", Zebdex::make);
    launcher.chain().colours = buildColourTable(3);
    launcher.chain().activeMarker = "ACTIVE";

    EXPECT_FALSE(sm.run(launcher, "ZEBDEX01"));
    EXPECT_EQ(launcher.current(), "ZEBDEX");
    EXPECT_EQ(sm.screen().text(2, 26, 25), "ZEBDEX Configuration Menu");
    EXPECT_EQ(launcher.chain().configRequest, "");
    EXPECT_EQ(sm.read("FILCAT.DTA"), catalog);

    sm.keys("2");
    EXPECT_FALSE(sm.run(launcher, "ZEBDEX"));
    EXPECT_EQ(sm.screen().text(4, 8, 11), "ZEBDEX V3.0");
    EXPECT_EQ(sm.read("FILCAT.DTA"),
              join({catalogRecord("ALPHA   .DOC"), catalogRecord("ZULU    .TXT")}));
    EXPECT_EQ(testing::catalogFlag(sm), '0');
    std::string log = sm.read("ERRORS.LOG");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

}  // namespace
}  // namespace zebdex
