// The comment merges of ZEBDEX01: LISTA.DTA and USER.DTA into a sorted catalog, the
// notices that refuse an unsorted list, and the boxes for a missing list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/zebdex01_fixture.h"

namespace zebdex {
namespace {

using testing::catalogRecord;
using testing::commentOf;
using testing::kEndRecord;
using testing::ScriptedMachine;
using testing::Suite;
using testing::userRecord;

// Counts as a comment already present, so the merge leaves a record holding it unchanged.
const std::string kDel = "{~DEL~}";

// Reads exactly as many columns as the text has, so blanks at its end are compared too. The colour
// is checked at the first column only.
void expectText(const Screen& screen, int row, int col, const std::string& text, int attr) {
    EXPECT_EQ(screen.text(row, col, static_cast<int>(text.size())), text) << "row " << row;
    EXPECT_EQ(screen.at(row, col).attr, attr) << "row " << row;
}

TEST(CommentMergeTest, MasterListFillsEmptyCommentsOnly) {
    ScriptedMachine sm;
    testing::writeConfig(sm, "0", "0");
    const std::string fifty = "12345678901234567890123456789012345678901234567890";
    struct Row {
        std::string record;
        std::string comment;  // after the merge
    };
    // The merge walks two sorted lists side by side and does not go back: once FOO in VOL1 has
    // taken its comment, FOO in VOL2 finds no match. Mine and {~DEL~} stay because only empty
    // comments are filled, and the 50-character comment is cut to the 40 the field holds.
    const Row rows[] = {
        {catalogRecord("AAA     .TXT"), ""},
        {catalogRecord("FOO     .C  ", "VOL1"), "A tool"},
        {catalogRecord("FOO     .C  ", "VOL2"), ""},  // the list moved on after VOL1
        {catalogRecord("GONE    .EXE", "DISK1", kDel), kDel},
        {catalogRecord("KEEP    .DOC", "DISK1", "Mine"), "Mine"},
        {catalogRecord("LONG    .ZIP"), fifty.substr(0, 40)},
        {catalogRecord("ZZZ         "), ""},  // after the end of the list
    };
    std::string catalog;
    for (const Row& row : rows) catalog += row.record;
    sm.write("FILCAT.DTA", catalog);
    const unsigned char foo[] = {70, 79, 79, 128, 133, 46, 67, 160, 193, 116, 111, 111, 108};
    // A line holds a 12-character file name followed directly by its comment. BBB matches no
    // record, and the next two lines are shorter than a name; the merge must get past all three
    // and still find the later entries.
    sm.write("LISTA.DTA",
             "BBB     .TXTNot in the catalog\r\n"
             "X\x80\r\n"
             "SHORT\r\n" +
                 std::string(foo, foo + sizeof foo) +
                 "\r\n"
                 "GONE    .EXEShould not replace the mark\r\n"
                 "KEEP    .DOCShould not replace a comment\r\n"
                 "LONG    .ZIP" +
                 fifty + "\r\n");
    Suite suite(sm, "ADD.COMMENTS");
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));

    std::string merged = sm.read("FILCAT.DTA");
    ASSERT_EQ(merged.size(), catalog.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        std::string expected = rows[i].record;
        // The comment field takes 40 characters from offset 38. Comparing whole records also shows
        // that the fields around it did not change.
        expected.replace(38, 40, padRight(rows[i].comment, 40));
        EXPECT_EQ(testing::record(merged, static_cast<long>(i) + 1), expected) << i + 1;
    }
    const Screen& screen = sm.screen();
    const struct {
        int row;
        const char* text;
        int colour;
    } labels[] = {
        {2, "FROM YOUR CATALOG:     ", 15},  {4, "NAME OF FILE: ==>      ", 14},
        {5, "RECORD NUMBER: ==>     ", 14},  {9, "FROM LISTA.DTA:        ", 15},
        {11, "NAME OF FILE: ==>      ", 14}, {12, "FILE COMMENT: ==>  ", 14},
        {13, "RECORD NUMBER: ==>     ", 14}, {18, "ADDED TO YOUR CATALOG:", 15},
        {20, "   FOUND FILE: ==>  ", 14},    {21, "ADDED COMMENT: ==>     ", 14},
    };
    // The values at column 22 cover what the colour-14 labels have beyond column 21; the
    // headings have no values beside them.
    for (const auto& label : labels) {
        std::string text = label.text;
        expectText(screen, label.row, 1, label.colour == 14 ? text.substr(0, 21) : text,
                   label.colour);
    }
    // The list ends with LONG, record 6 of the catalog, so the screen still shows that match
    // although a seventh record follows.
    expectText(screen, 4, 22, "LONG    .ZIP", 4);
    expectText(screen, 5, 22, " 6", 4);
    expectText(screen, 11, 22, "LONG    .ZIP", 9);
    expectText(screen, 12, 22, fifty.substr(0, 40), 9);
    expectText(screen, 15, 70, "DAMAGED", 14);
    expectText(screen, 20, 22, "LONG    .ZIP", 10);
    expectText(screen, 21, 22, fifty.substr(0, 40), 10);
    expectText(screen, 24, 25, "Press the ESC key to stop at any time...", 4);
    EXPECT_EQ(sm.console().beeps, 3);
    EXPECT_EQ(suite.zebdexStarts, 1);
}

// A catalog longer than any block it is read in: each comment goes into its own record
// and no other record changes, wherever the blocks are cut.
TEST(CommentMergeTest, ALongCatalogGetsEachCommentInItsOwnRecord) {
    ScriptedMachine sm;
    testing::writeConfig(sm, "0", "0");
    std::string catalog, lista, expected;
    for (int n = 1; n <= 9000; ++n) {
        // Adding 10000 gives every name five digits, F10001 to F19000, so text order equals number
        // order and the catalog is sorted as the merge requires.
        const std::string name = padRight("F" + std::to_string(10000 + n), 8) + ".TXT";
        std::string record = catalogRecord(name, "V" + std::to_string(n % 7));
        catalog += record;
        // Every third file is in the list, which makes 3000 entries with two records between them
        // that must come through untouched.
        if (n % 3 == 0) {
            const std::string comment = "Comment " + std::to_string(n);
            lista += name + comment + "\r\n";
            // The plain record is already in the catalog by now; only the one kept for the
            // expected result gets the comment.
            record.replace(38, 40, padRight(comment, 40));
        }
        expected += record;
    }
    sm.write("FILCAT.DTA", catalog);
    sm.write("LISTA.DTA", lista);
    Suite suite(sm, "ADD.COMMENTS");
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    EXPECT_EQ(sm.read("FILCAT.DTA"), expected);
    EXPECT_EQ(suite.zebdexStarts, 1);
}

// ESC stops the master-list merge, Q or q the user-list merge; what was added stays.
TEST(CommentMergeTest, TheStopKeyOfEachListEndsTheMergeKeepingWhatWasAdded) {
    struct Case {
        const char* actionCode;
        const char* keys;
        bool secondCommented;
    };
    // The x is ignored and the first comment is added; the stop key then ends the merge before the
    // second. Each list has its own key: Q does not stop ADD.COMMENTS and ESC does not stop
    // USER.COMMENTS, so in those cases the second comment is added as well.
    const Case cases[] = {
        {"ADD.COMMENTS", "x<ESC>", false}, {"ADD.COMMENTS", "xQ", true},
        {"USER.COMMENTS", "xq", false},    {"USER.COMMENTS", "xQ", false},
        {"USER.COMMENTS", "x<ESC>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.actionCode) + " " + c.keys);
        ScriptedMachine sm(c.keys);
        testing::writeConfig(sm, "0", "0");
        sm.write("FILCAT.DTA", catalogRecord("AAA     .TXT") + catalogRecord("BBB     .TXT"));
        sm.write("LISTA.DTA", "AAA     .TXTfirst\r\nBBB     .TXTsecond\r\n");
        sm.write("USER.DTA", userRecord("AAA     .TXT", "first") +
                                 userRecord("BBB     .TXT", "second") + kEndRecord);
        Suite suite(sm, c.actionCode);
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
        std::string merged = sm.read("FILCAT.DTA");
        EXPECT_EQ(commentOf(merged, 1), padRight("first", 40));
        EXPECT_EQ(commentOf(merged, 2), padRight(c.secondCommented ? "second" : "", 40));
        EXPECT_EQ(suite.zebdexStarts, 1);
    }
}

TEST(CommentMergeTest, UserListEndsAtItsEndRecordOrItsLastRecord) {
    struct Case {
        const char* what;
        std::string userDta;
        std::vector<std::string> comments;   // of AAA, END, ZZZ after the merge
        std::string shownName, shownNumber;  // the last entry shown, blanks for none
    };
    // An entry named END must not be taken for the end of the list: it gets its comment, and ZZZ
    // after it is still reached. Without an end record the end of the file stops the merge. When
    // kEndRecord stands alone it is not shown as an entry, so the name and number fields stay
    // blank.
    const Case cases[] = {
        {"an entry for a file named END is merged like any other",
         userRecord("AAA     .TXT", "from the user") +
             userRecord("END         ", "a file named END") +
             userRecord("ZZZ     .TXT", "after it") + kEndRecord,
         {"from the user", "a file named END", "after it"},
         "ZZZ     .TXT",
         " 3"},
        {"a list without its end record ends with the file",
         userRecord("AAA     .TXT", "from the user") + userRecord("ZZZ     .TXT", "last"),
         {"from the user", "", "last"},
         "ZZZ     .TXT",
         " 2"},
        {"a list holding only the end record adds nothing",
         kEndRecord,
         {"", "", ""},
         std::string(12, ' '),
         "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMachine sm;
        testing::writeConfig(sm, "0", "0");
        sm.write("FILCAT.DTA", catalogRecord("AAA     .TXT") + catalogRecord("END         ") +
                                   catalogRecord("ZZZ     .TXT"));
        sm.write("USER.DTA", c.userDta);
        Suite suite(sm, "USER.COMMENTS");
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
        std::string merged = sm.read("FILCAT.DTA");
        for (long n = 1; n <= 3; ++n)
            EXPECT_EQ(commentOf(merged, n), padRight(c.comments[n - 1], 40)) << n;
        EXPECT_EQ(sm.read("USER.DTA"), c.userDta);
        expectText(sm.screen(), 9, 1, "FROM USER.DTA:        ", 15);
        EXPECT_EQ(sm.screen().text(11, 22, 12), c.shownName);
        EXPECT_EQ(sm.screen().text(13, 22, 2), c.shownNumber);
        if (c.shownNumber != "  ") {
            // The number is written with a blank in front, as in " 3", so the digit and its colour
            // are at column 23.
            EXPECT_EQ(sm.screen().at(13, 23).attr, 9);
        }
        // The master-list merge shows its 40-character ESC hint at this spot. ESC does not stop
        // the user-list merge, so these columns have to stay blank.
        EXPECT_EQ(sm.screen().text(24, 25, 40), std::string(40, ' '));
    }
}

// The three lines appear on rows 4 to 6 from column 5. They are compared at full length, so the
// blanks at the end of a line count.
const char* const kUserNotice[] = {
    "Your user created listing of files has not been sorted.  This option will",
    "not work properly without a sorted list.  Press F9 to sort your user  ",
    "list now, or ESC to abort.",
};
const char* const kCatalogNotice[] = {
    "Your online catalog listing of files has not been sorted.  This option",
    "will not work properly without a sorted list.  Press F9 to sort your ",
    "catalog list now, or ESC to abort.",
};

// An unsorted list is refused with its notice; other keys beep, ESC goes back to ZEBDEX.
TEST(CommentMergeTest, AnUnsortedListShowsItsNoticeUntilEsc) {
    struct Case {
        const char* actionCode;
        const char* catalogFlag;
        const char* userFlag;
        const char* const* notice;
    };
    // Only a flag of 0 counts as sorted; 1 and a blank both bring up a notice. USER.COMMENTS needs
    // both lists sorted and names the user list when neither is. ADD.COMMENTS shows the catalog
    // notice with the user flag at 1 as well as at 0.
    const Case cases[] = {
        {"USER.COMMENTS", "0", "1", kUserNotice},    {"USER.COMMENTS", " ", " ", kUserNotice},
        {"USER.COMMENTS", "1", "0", kCatalogNotice}, {"ADD.COMMENTS", "1", "1", kCatalogNotice},
        {"ADD.COMMENTS", " ", "0", kCatalogNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.actionCode) + " [" + c.catalogFlag + c.userFlag + "]");
        // The letter a and F1 beep once each, which makes the two beeps expected below; ESC then
        // leaves the notice.
        ScriptedMachine sm("a<F1><ESC>");
        testing::writeConfig(sm, c.catalogFlag, c.userFlag);
        const std::string catalog = catalogRecord("AAA     .TXT");
        sm.write("FILCAT.DTA", catalog);
        sm.write("LISTA.DTA", "AAA     .TXTfirst\r\n");
        sm.write("USER.DAT", padRight("AAA     .TXT first", 53) + "\r\n");
        Suite suite(sm, c.actionCode);
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
        for (int i = 0; i < 3; ++i) expectText(sm.screen(), 4 + i, 5, c.notice[i], 14);
        EXPECT_EQ(sm.console().beeps, 2);
        EXPECT_EQ(sm.read("FILCAT.DTA"), catalog);
        EXPECT_FALSE(sm.exists("USER.DTA"));
        EXPECT_EQ(suite.zebdexStarts, 1);
    }
}

TEST(CommentMergeTest, F9AtTheCatalogNoticeSortsTheCatalogThroughZebsort) {
    ScriptedMachine sm("<F9>");
    testing::writeConfig(sm, "1", "0");
    sm.write("FILCAT.DTA", catalogRecord("ZZZ     .TXT") + catalogRecord("AAA     .TXT"));
    sm.write("LISTA.DTA", "AAA     .TXTfirst\r\n");
    Suite suite(sm, "ADD.COMMENTS");
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    // The records change places but AAA gets no comment: F9 sorts and returns to ZEBDEX without
    // going on to the merge.
    EXPECT_EQ(sm.read("FILCAT.DTA"), catalogRecord("AAA     .TXT") + catalogRecord("ZZZ     .TXT"));
    // Each line pairs an initial letter with a record number: after the sort A is at record 1 and
    // Z at record 2.
    EXPECT_EQ(sm.read("SEARCH.PTR"), "A, 1\r\nZ, 2\r\n");
    // The flag has gone from 1 to 0, so the catalog now counts as sorted and the notice no longer
    // bars the merge.
    EXPECT_EQ(testing::catalogFlag(sm), '0');
    EXPECT_EQ(suite.zebdexStarts, 1);
}

TEST(CommentMergeTest, AMissingListIsReportedInItsBox) {
    struct Case {
        const char* actionCode;
        std::string row6, row8;
    };
    // Only rows 6 and 8 name the missing list, so the cases differ just there. The blanks before
    // the right border make up for the different text lengths and keep the border in line.
    const Case cases[] = {
        {"ADD.COMMENTS", "\xBA   The file LISTA.DTA (master file containing comments)    \xBA",
         "\xBA named.  Cannot add comments until LISTA.DTA is available. \xBA"},
        {"USER.COMMENTS", "\xBA   The file USER.DTA (user created file of comments)       \xBA",
         "\xBA named.  Cannot add comments until USER.DTA is available.  \xBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionCode);
        ScriptedMachine sm("x");
        testing::writeConfig(sm, "0", "0");
        const std::string catalog = catalogRecord("AAA     .TXT");
        sm.write("FILCAT.DTA", catalog);
        Suite suite(sm, c.actionCode);
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
        // These bytes draw a double-line frame in code page 437. With 59 characters between the
        // borders a row is 61 wide, so from column 12 the box reaches column 72.
        const std::string rows[] = {
            "\xC9" + std::string(59, '\xCD') + "\xBB",
            c.row6,
            "\xBA is either not in this directory, not pathed to, or re-    \xBA",
            c.row8,
            "\xBA" + std::string(59, ' ') + "\xBA",
            "\xBA" + std::string(59, ' ') + "\xBA",
            "\xBA              Press any key to continue:                   \xBA",
            "\xC8" + std::string(59, '\xCD') + "\xBC",
        };
        for (int i = 0; i < 8; ++i) expectText(sm.screen(), 5 + i, 12, rows[i], 15);
        EXPECT_EQ(sm.console().keysLeft(), 0u);
        EXPECT_EQ(sm.read("FILCAT.DTA"), catalog);
        EXPECT_EQ(suite.zebdexStarts, 1);
    }
}

TEST(CommentMergeTest, AFailingFileOperationIsExplainedAndLeadsBackToTheMenu) {
    ScriptedMachine sm("x");
    testing::writeConfig(sm, "0", "0");
    // A directory in place of the catalog can't be read as a file, which forces the failure. Both
    // flags are 0, so no sorting notice gets in the way first.
    std::filesystem::create_directory(sm.file("FILCAT.DTA"));
    sm.write("LISTA.DTA", "AAA     .TXTfirst\r\n");
    Suite suite(sm, "ADD.COMMENTS");
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    expectText(sm.screen(), 5, 10,
               "  A file could not be read or written while adding comments:", 15);
    expectText(sm.screen(), 6, 10, "FILCAT.DTA, ERROR >", 15);
    expectText(sm.screen(), 10, 10, "Press any key to return to main menu.", 15);
    EXPECT_EQ(sm.console().keysLeft(), 0u);
    EXPECT_EQ(sm.read("LISTA.DTA"), "AAA     .TXTfirst\r\n");
    // One log line naming the list last tested, ending in the error the screen shows.
    std::string shown = sm.screen().text(6, 10, 40);
    // Keeps the part of the screen row from ERROR > on, and the next line drops the blanks after
    // it. If that text is missing, find returns npos and substr throws, which fails the test.
    shown = shown.substr(shown.find("ERROR >"));
    shown.erase(shown.find_last_not_of(' ') + 1);
    const std::string log = sm.read("ERRORS.LOG");
    EXPECT_TRUE(log.starts_with(sm.machine().dateText() + "," + sm.machine().timeText() + ","))
        << log;
    EXPECT_TRUE(log.ends_with(",-1 ,LISTA.DTA," + shown + "\r\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(suite.zebdexStarts, 1);
}

}  // namespace
}  // namespace zebdex
