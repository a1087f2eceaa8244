// ZEBCOMP's start and its directory list: the not-sorted notice, the entry screen and its
// keys, and the list files LIST1.CNF to LIST5.CNF.
#include <gtest/gtest.h>

#include <tuple>

#include "support/screen_expect.h"
#include "support/zebcomp_fixture.h"

namespace zebdex::testing {
namespace {

// The list box takes columns 1 to 39: a border on each side and these 37 blanks between them.
const std::string kBlankBox(37, ' ');

// Keys other than F9 and ESC beep and leave the notice waiting, so "x<F2><ESC>" gives two beeps.
// In this file a result of 0 goes with control passing to another program, while EXPECT_FALSE is
// used where the script runs out with ZEBCOMP still waiting for a key.
TEST(ZebcompStart, NotSortedNoticeWaitsForF9OrEsc) {
    const struct {
        const char* keys;
        const char* reached;
        int beeps;
    } cases[] = {
        {"<F9>", "ZEBDEX01", 0},
        {"x<F2><ESC>", "ZEBDEX", 2},
        {"<ENTER><F9>", "ZEBDEX01", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run("1");
        // With these colours set, the attributes are expected as tint(n). Tests that leave the
        // colours alone expect the plain number, such as 13 for a list entry.
        run.launcher().chain().colours = tintedColours();
        EXPECT_EQ(run.run(c.keys), 0);
        EXPECT_EQ(run.reached, std::vector<std::string>{c.reached});
        EXPECT_EQ(run.beeps(), c.beeps);
        // F9 leaves the notice on the screen when ZEBDEX01 is reached, whereas ESC must have
        // cleared it before ZEBDEX is.
        if (std::string(c.reached) == "ZEBDEX01") {
            expectText(run.screen(), 4, 5,
                       "Your online catalog listing of files has not been sorted.  This option",
                       tint(14));
            expectText(run.screen(), 5, 5,
                       "will not work properly without a sorted list.  Press F9 to sort your ",
                       tint(14));
            expectText(run.screen(), 6, 5, "catalog list now, or ESC to abort.", tint(14));
        } else {
            EXPECT_EQ(run.text(4, 5, 20), std::string(20, ' '));
        }
    }
}

TEST(ZebcompStart, EntryScreenAndHelpShowTheirTextsInTheirColours) {
    // Each tuple is row, column, text and attribute. The keys bring up one screen and stop there,
    // so the help is checked before a key closes it. In the second case "c:\dos" moves to the
    // first box row in capitals, padded to 36 characters, and the entry field on row 5 is blank
    // again.
    const struct {
        const char* keys;
        std::vector<std::tuple<int, int, std::string, int>> texts;
    } cases[] = {
        {"",
         {{1, 1, "\xD5" + std::string(37, '\xCD') + "\xB8", tint(9)},
          {2, 1, "\xB3" + kBlankBox + "\xB3", tint(9)},
          {24, 1, "\xB3" + kBlankBox + "\xB3", tint(9)},
          {25, 1, "\xD4" + std::string(37, '\xCD') + "\xBE", tint(9)},
          {4, 42, "ENTER DRIVE/PATH INFO:", tint(4)},
          {7, 42, "TYPE ", tint(10)},
          {7, 47, "'END'", tint(4)},
          {7, 52, " TO DO COMPARE.", tint(10)},
          {9, 42, "PRESS ", tint(10)},
          {9, 48, "'F1'", tint(4)},
          {9, 52, " TO SELECT A", tint(10)},
          {10, 42, "PREVIOUSLY DEFINED LIST:", tint(10)},
          {12, 42, "PRESS ", tint(10)},
          {12, 48, "'ESC'", tint(4)},
          {12, 53, " TO ABORT:", tint(10)},
          {5, 42, std::string(36, ' '), 112}}},
        {"c:\\dos<ENTER>",
         {{2, 2, "C:\\DOS" + std::string(30, ' '), tint(13)}, {5, 42, std::string(36, ' '), 112}}},
        {"<ALT-H>",
         {{1, 7, "\xC9[COMPARING HARD-DRIVE SUBDIRECTORIES]", 0x20},
          {2, 8, "  HOME => Goto beginning of line                                 ", tint(15)},
          {3, 8, "  END  => Goto end of line      CTRL/END => Delete to end of line", tint(15)},
          {7, 8, std::string(65, ' '), tint(15)},
          {10, 8, "           field, useful when entering multiple (sub)directories.", tint(15)},
          {16, 8, "   When selecting a (sub)directory to catalog, the trailing '\\'  ", tint(15)},
          {20, 8, "            Press any key to return to program:                  ", tint(4)},
          {21, 7, "\xC8" + std::string(65, '\xCD') + "\xBC", 0x20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run;
        run.launcher().chain().colours = tintedColours();
        EXPECT_FALSE(run.run(c.keys));
        for (const auto& [row, col, text, attr] : c.texts)
            expectText(run.screen(), row, col, text, attr);
    }
}

// Each case ends at the save question; the list saved in LIST1.CNF shows which entries
// the list held.
TEST(ZebcompList, EntryKeysBuildTheList) {
    // A list file starts with the count, written with a leading blank, and then has one directory
    // a line. Trailing blanks are kept, which is why "END " does not end the list, and a blank
    // entry is saved as a single space. <END> is the cursor key, not the word: after ALT/S has
    // offered C:\UTIL it moves behind the text, so typing \X gives C:\UTIL\X. In the ALT/H case
    // the x only closes the help and is not typed into the field.
    const struct {
        const char* what;
        const char* keys;
        const char* saved;
    } cases[] = {
        {"typed entries", "c:\\a<ENTER>C:\\B <ENTER>END<ENTER>", " 2\r\nC:\\A\r\nC:\\B \r\n"},
        {"\"end\" ends the list like END", "C:\\A<ENTER>end<ENTER>", " 1\r\nC:\\A\r\n"},
        {"\"END \" is an ordinary entry", "END <ENTER>END<ENTER>", " 1\r\nEND \r\n"},
        {"a blank entry counts", "<ENTER>END<ENTER>", " 1\r\n \r\n"},
        {"ALT/S offers the previous entry", "C:\\UTIL<ENTER><ALT-S><END>\\X<ENTER>END<ENTER>",
         " 2\r\nC:\\UTIL\r\nC:\\UTIL\\X\r\n"},
        {"ALT/S on the first entry offers nothing", "<ALT-S>Q<ENTER>END<ENTER>", " 1\r\nQ\r\n"},
        {"ALT/H keeps what was typed", "C:\\A<ALT-H>x<END>B<ENTER>END<ENTER>", " 1\r\nC:\\AB\r\n"},
        {"END at once saves an empty list", "END<ENTER>", " 0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZebcompRun run;
        // Y answers the save question and 1 picks LIST1.CNF.
        EXPECT_FALSE(run.run(std::string(c.keys) + "Y1"));
        EXPECT_EQ(run.m().read("LIST1.CNF"), c.saved);
    }
}

TEST(ZebcompList, EscInThePathFieldGoesBackToTheMenu) {
    ZebcompRun run;
    EXPECT_EQ(run.run("C:\\A<ENTER><ESC>"), 0);
    EXPECT_EQ(run.reached, std::vector<std::string>{"ZEBDEX"});
    // HDSORT1 is a work file of the comparison, so its absence shows that ESC left before any
    // comparing began, although one entry was already in the list.
    EXPECT_FALSE(run.m().exists("HDSORT1"));
}

// The 23rd entry is shown on row 24 with two beeps, a 24th replaces it, and END there ends
// the list with the 22 directories above it.
TEST(ZebcompList, TheTwentyThirdEntryIsReplacedByTheNext) {
    std::string first22, saved = " 22\r\n";
    for (int i = 1; i <= 22; ++i) {
        first22 += "D" + std::to_string(i) + "<ENTER>";
        saved += "D" + std::to_string(i) + "\r\n";
    }
    const struct {
        const char* keys;
        int beeps;
        const char* row24;
    } cases[] = {
        {"", 0, "          "},
        {"LONGER23<ENTER>", 2, "LONGER23  "},
        {"LONGER23<ENTER>X24<ENTER>", 4, "X24       "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run;
        EXPECT_FALSE(run.run(first22 + c.keys));
        EXPECT_EQ(run.beeps(), c.beeps);
        EXPECT_EQ(run.text(23, 2, 4), "D22 ");
        EXPECT_EQ(run.text(24, 2, 10), c.row24);
    }
    // The count must be 22 and not 23 or 24, because what stands on row 24 is never part of the
    // list.
    ZebcompRun run;
    EXPECT_FALSE(run.run(first22 + "LONGER23<ENTER>X24<ENTER>END<ENTER>Y2"));
    EXPECT_EQ(run.m().read("LIST2.CNF"), saved);
}

// Refusing to overwrite goes back to the menu: in "1N2" the 1 finds LIST1.CNF, N leaves it alone
// and 2 saves the list under the other number. A null list2 means that LIST2.CNF must not exist.
TEST(ZebcompList, SaveMenuAsksBeforeOverwriting) {
    const struct {
        const char* what;
        bool list1Exists;
        const char* keys;
        const char* list1;
        const char* list2;
        int beeps;
    } cases[] = {
        {"a new list file", false, "1", " 1\r\nC:\\NEW\r\n", nullptr, 0},
        {"bad keys beep", false, "0x<F1>1", " 1\r\nC:\\NEW\r\n", nullptr, 3},
        {"overwrite accepted", true, "1zY", " 1\r\nC:\\NEW\r\n", nullptr, 1},
        {"overwrite refused, saved under another number", true, "1N2", " 1\r\nC:\\OLD\r\n",
         " 1\r\nC:\\NEW\r\n", 0},
        {"Q saves nothing", true, "Q", " 1\r\nC:\\OLD\r\n", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZebcompRun run;
        if (c.list1Exists) run.m().write("LIST1.CNF", " 1\r\nC:\\OLD\r\n");
        // The x before Y is a wrong answer to the save question. It is passed over without a beep,
        // unlike a wrong key in the menu, so it adds nothing to the expected count.
        EXPECT_FALSE(run.run(std::string("C:\\NEW<ENTER>END<ENTER>xY") + c.keys));
        EXPECT_EQ(run.m().read("LIST1.CNF"), c.list1);
        EXPECT_EQ(run.m().exists("LIST2.CNF"), c.list2 != nullptr);
        if (c.list2) {
            EXPECT_EQ(run.m().read("LIST2.CNF"), c.list2);
        }
        EXPECT_EQ(run.beeps(), c.beeps + 1);  // the end of the comparison beeps once
        // The comparison runs whatever was chosen in the menu, even after Q, and leaves its result
        // file.
        EXPECT_TRUE(run.m().exists("NOBUP.DTA"));
    }
}

// LIST3.CNF exists, so choosing 3 brings up the overwrite question, which must blank the menu
// lines it does not cover. After N the menu returns, and the blanks behind "#1:" and "#2:" reach
// as far as the 25 and 28 characters of the question's two lines, so any remains of it would be
// noticed.
TEST(ZebcompList, SaveMenuScreens) {
    const struct {
        const char* keys;
        std::vector<std::tuple<int, int, std::string, int>> texts;
    } cases[] = {
        {"", {{18, 41, "Save this list?", 14}}},
        {"Y",
         {{18, 41, "Subdir list #1:", 14},
          {22, 41, "Subdir list #5:", 14},
          {23, 41, "Select (1-5) or 'Q' to bypass saving:", 4}}},
        {"Y3",
         {{18, 41, "This list already exists!", 4},
          {19, 41, "Do you want to overwrite it?", 4},
          {20, 41, std::string(40, ' '), 7},
          {23, 41, std::string(40, ' '), 7}}},
        {"Y3N",
         {{18, 41, "Subdir list #1:          ", 14},
          {19, 41, "Subdir list #2:             ", 14},
          {23, 41, "Select (1-5) or 'Q' to bypass saving:", 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run;
        run.m().write("LIST3.CNF", " 1\r\nC:\\OLD\r\n");
        EXPECT_FALSE(run.run(std::string("C:\\NEW<ENTER>END<ENTER>") + c.keys));
        for (const auto& [row, col, text, attr] : c.texts)
            EXPECT_EQ(run.text(row, col, static_cast<int>(text.size())), text) << row;
    }
}

// F1 loads a list in place of the one typed so far; the loaded list can be extended.
TEST(ZebcompList, F1LoadsAList) {
    const struct {
        const char* what;
        const char* keys;
        std::vector<std::string> box;  // rows 2 on, columns 2 to 12
        const char* saved;             // LIST5.CNF saved afterwards
    } cases[] = {
        {"a saved list",
         "<F1>2",
         {"C:\\ONE     ", "C:\\TWO     ", "           "},
         " 2\r\nC:\\ONE\r\nC:\\TWO\r\n"},
        {"a saved list extended",
         "<F1>2C:\\3<ENTER>",
         {"C:\\ONE     ", "C:\\TWO     ", "C:\\3       "},
         " 3\r\nC:\\ONE\r\nC:\\TWO\r\nC:\\3\r\n"},
        {"F1 then Q leaves an empty list", "<F1>Q", {"           ", "           "}, " 0\r\n"},
        {"a missing list file leaves an empty list",
         "<F1>3x",
         {"           ", "           "},
         " 0\r\n"},
        {"bad keys beep", "<F1>9<ENTER>2", {"C:\\ONE     "}, " 2\r\nC:\\ONE\r\nC:\\TWO\r\n"},
    };
    // The first entry is 36 characters long and fills columns 2 to 37. The check at column 35
    // would therefore see its last three letters if loading a list did not wipe the old row.
    const std::string typed = "C:\\A_LONG_DIRECTORY_NAME_OF_36_CHARS<ENTER>C:\\B<ENTER>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZebcompRun run;
        run.m().write("LIST2.CNF", " 2\r\nC:\\ONE\r\nC:\\TWO\r\n");
        EXPECT_FALSE(run.run(typed + c.keys));
        for (size_t i = 0; i < c.box.size(); ++i) {
            const int row = 2 + static_cast<int>(i);
            EXPECT_EQ(run.text(row, 2, 11), c.box[i]) << row;
            // Blank rows hold no entry, so only filled ones are checked for the entry colour.
            if (c.box[i][0] != ' ') {
                EXPECT_EQ(run.attr(row, 2), 13) << row;
            }
        }
        EXPECT_EQ(run.text(2, 35, 4), "    ");  // nothing left of the dropped entries
        EXPECT_EQ(run.text(18, 41, 40), std::string(40, ' '));

        // The same keys are played again in a fresh run that goes on to END and the save menu. The
        // first run has to stop earlier, while the box and the cleared message area can still be
        // looked at.
        ZebcompRun saving;
        saving.m().write("LIST2.CNF", " 2\r\nC:\\ONE\r\nC:\\TWO\r\n");
        EXPECT_FALSE(saving.run(typed + c.keys + "END<ENTER>Y5"));
        EXPECT_EQ(saving.m().read("LIST5.CNF"), c.saved);
    }
}

// The message for a missing list file, and the one for a list of more than 22 directories,
// stay until the next key.
TEST(ZebcompList, LoadMessagesStayUntilAKey) {
    // The file holds 25 directories, three more than fit, and the saved copy must carry the count
    // 22 and not the 25 it was loaded with.
    std::string list = " 25\r\n", saved = " 22\r\n";
    for (int i = 1; i <= 25; ++i) list += "D" + std::to_string(i) + "\r\n";
    for (int i = 1; i <= 22; ++i) saved += "D" + std::to_string(i) + "\r\n";
    const struct {
        const char* keys;
        std::vector<std::string> message;  // rows 18 and 19 from column 41
        const char* lastRows;              // rows 23 and 24 of the list box
    } cases[] = {
        {"<F1>4", {"List file does not exist!", ""}, "        "},
        {"<F1>4x", {"", ""}, "        "},
        {"<F1>1",
         {"This list holds more than 22 entries;", "only the first 22 were loaded."},
         "D22     "},
        {"<F1>1x", {"", ""}, "D22     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZebcompRun run;
        run.m().write("LIST1.CNF", list);
        EXPECT_FALSE(run.run(c.keys));
        for (int i = 0; i < 2; ++i) {
            const std::string& text = c.message[static_cast<size_t>(i)];
            // Padding to 37 also checks the empty messages: after the x both rows must be blank
            // again.
            EXPECT_EQ(run.text(18 + i, 41, 37), padRight(text, 37));
            if (!text.empty()) expectText(run.screen(), 18 + i, 41, text, 4);
        }
        // Rows 23 and 24 are read as one text of 4 + 4 characters. "D22" followed by blanks shows
        // that the loaded list stops at row 23 and leaves the last row free.
        EXPECT_EQ(run.text(23, 2, 4) + run.text(24, 2, 4), c.lastRows);
    }
    ZebcompRun run;
    run.m().write("LIST1.CNF", list);
    // The x is used up by the message. Had it reached the path field, the entry would read "xEND"
    // and would not end the list.
    EXPECT_FALSE(run.run("<F1>1xEND<ENTER>Y2"));
    EXPECT_EQ(run.m().read("LIST2.CNF"), saved);
}

// A list file that holds fewer directories than its count says, or no count at all: the
// user is told it is damaged, nothing of it is loaded, and the path field takes the first
// entry of an empty list again.
TEST(ZebcompList, DamagedListFileLoadsNothing) {
    // The four files are one with 1 directory of 3, an empty one, a count with nothing after it,
    // and a count of 25 with a single directory. The last shows that damage is reported ahead of
    // the message about more than 22 entries.
    for (const char* list : {" 3\r\nC:\\X\r\n", "", " 2\r\n", " 25\r\nD1\r\n"}) {
        SCOPED_TRACE(list);
        ZebcompRun run;
        run.m().write("LIST2.CNF", list);
        EXPECT_FALSE(run.run("C:\\TYPED<ENTER><F1>2"));
        expectText(run.screen(), 18, 41, "This list file is damaged;", 4);
        expectText(run.screen(), 19, 41, "nothing was loaded.", 4);
        // C:\TYPED must be gone as well: F1 drops the typed list even when the file gives nothing
        // to put in its place.
        for (int row = 2; row <= 4; ++row) EXPECT_EQ(run.text(row, 2, 12), std::string(12, ' '));
        // A damaged list is reported on the screen only and does not count as a program error.
        EXPECT_FALSE(run.m().exists("ERRORS.LOG"));

        ZebcompRun saving;
        saving.m().write("LIST2.CNF", list);
        // The x clears the message, and C:\NEW then becomes entry 1. A count of 1 in LIST5.CNF
        // proves that neither C:\TYPED nor a directory from the damaged file was still being
        // counted.
        EXPECT_FALSE(saving.run("C:\\TYPED<ENTER><F1>2xC:\\NEW<ENTER>END<ENTER>Y5"));
        EXPECT_EQ(saving.m().read("LIST5.CNF"), " 1\r\nC:\\NEW\r\n");
        EXPECT_EQ(saving.m().read("LIST2.CNF"), list);  // left as it was
    }
}

}  // namespace
}  // namespace zebdex::testing
