#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "support/screen_expect.h"
#include "support/zeblist_fixture.h"

namespace zebdex::testing {
namespace {

using Texts = std::vector<std::tuple<int, int, std::string, int>>;  // row, column, text, attr

void expectTexts(Screen& screen, const Texts& texts) {
    for (const auto& [row, col, text, attr] : texts) expectText(screen, row, col, text, attr);
}

const std::string kBlankLine(29, ' ');

// The attribute of the windows: colour 10 as their foreground on black.
int windowAttr() {
    return makeAttr(tint(10), 0);
}

TEST(Zeblist, ScreensShowTheirTextsInTheirColours) {
    const std::vector<std::string> records = sampleRecords();
    const struct {
        const char* script;
        Texts texts;
    } cases[] = {
        {"",
         {{1, 14, "\xC9" + std::string(52, '\xCD') + "\xBB", windowAttr()},
          {11, 14, "\xC8" + std::string(52, '\xCD') + "\xBC", windowAttr()},
          {4, 26, "1.  Search file-name only.", tint(2)},
          {5, 26, "2.  Search file-name and description.", tint(2)},
          {6, 26, "3.  Search description only.", tint(2)},
          {7, 26, "4.  Search vol/label only.", tint(2)},
          {9, 18, "Please select option 1 thru 4 or ESC to abort.", tint(2)}}},
        {"1",
         {{12, 5, "ENTER STRING TO LOOK FOR:", tint(14)},
          {14, 5, "Press enter only for ALL files:", tint(4)},
          {16, 5, "UPDATE COMMENTS (Y/N):", tint(14)},
          {19, 5, "FIRST CHARACTER CHECK: ", tint(14)},
          {12, 30, std::string(12, ' '), 112}}},
        {"1<ENTER><ENTER> ",
         {{8, 41, "ZEBDEX V3.0", tint(4)},
          {1, 41, "UP    ==> Increment by 1.", tint(14)},
          {2, 41, "DN    ==> Decrement by 1.", tint(14)},
          {3, 41, "PG.UP ==> Increment by 12.", tint(14)},
          {4, 41, "PG.DN ==> Decrement by 12.", tint(14)},
          {1, 1, "\xD5" + std::string(33, '\xCD') + "\xB8", tint(9)},
          {13, 1, "\xB3  ", tint(9)},
          {14, 1, "\xD4" + std::string(33, '\xCD') + "\xBE", tint(9)},
          {2, 4, listLine(records[0]), tint(15)},
          {3, 4, listLine(records[1]), tint(2)},
          {13, 4, listLine(records[11]), tint(2)},
          {21, 1, "    File Name:        Size:       Date:       VOLID:", tint(5)},
          {23, 5, "Comments:", tint(5)},
          {16, 13, std::string(11, ' ') + "   ", tint(14)},
          {22, 1, "    ABCDEFGH.ARC       1234     01/02/88      DISK1      ", tint(15)},
          {19, 5, "Press <ESC> to exit.", tint(15)}}},
        {"3MIAOW<ENTER><ENTER> ",
         {{3, 41, "UP  ==>  Search up", tint(14)},
          {4, 41, "DN  ==>  Search down", tint(14)},
          {2, 4, listLine(records[2]), tint(15)},
          {24, 5, padRight("MIAOW", 40), tint(15)},
          {8, 41, std::string(11, ' '), 0x0F}}},
        {"1<ALT-H>",
         {{1, 1, "\xC9[List options:]", windowAttr()},
          {3, 4, "When opting to perform a string search, the search string to be found is",
           tint(15)},
          {14, 26, "^^^^ ---must be spaces.", tint(15)},
          {22, 2, "not updated or changed via option #2.", tint(15)},
          {24, 25, "Press any key to return to program:", tint(4)}}},
        {"1<ENTER><ENTER> <ALT-H>",
         {{1, 79, "\xBB", windowAttr()},
          {2, 10, "HOME => Goto beginning of line             \\", tint(15)},
          {16, 8, "F10   ==>  Go immediate to New alpha character entered.", tint(15)},
          {23, 19, "Press any key to return to program:", tint(4)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ZeblistRun run;
        run.sample();
        EXPECT_FALSE(run.run(c.script));
        expectTexts(run.screen(), c.texts);
    }
}

// Each case: search mode and text as typed, then what the browse screen shows on its top
// line (or the status field when nothing is found).
TEST(Zeblist, SearchFindsTheFirstRecordWhoseTargetHoldsTheText) {
    const std::vector<std::string> records = sampleRecords();
    const struct {
        const char* keys;  // mode and search text up to the end of the field
        int found;         // record number on the top line; 0: nothing found
    } cases[] = {
        {"1DEMO    .ARC<ENTER>", 4}, {"1DEMO.ARC<ENTER>", 0},
        {"1demo<ENTER>", 4},        // upper-cased on acceptance
        {"1demo<ESC>", 4},          // ESC accepts like Enter
        {"1demo<DOWN><ENTER>", 0},  // left with DN: kept as typed, matches nothing
        {"1 .ARC<ENTER>", 4},       // the leading blank stays: not ABCDEFGH.ARC
        {"1GH.ARC   <ENTER>", 1},   // trailing blanks removed
        {"2ME      FI<ENTER>", 7},  // across the end of the name and the comment
        {"1ME      FI<ENTER>", 0},   {"3ME      FI<ENTER>", 0},
        {"3miaow<ENTER>", 3},        {"1MIAOW<ENTER>", 0},
        {"4LABEL<ENTER>", 8},        // only the label: not LABEL.TXT
        {"4DISK1     X<ENTER>", 0},  // longer than a label
        {"2{~DEL~}<ENTER>", 2},      {"3{~DEL~}<ENTER>", 2},
        {"1{~DEL~}<ENTER>", 0},      {"3LAST<ENTER>", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZeblistRun run;
        run.sample();
        EXPECT_FALSE(run.run(std::string(c.keys) + "<ENTER> "));
        if (c.found == 0) {
            expectText(run.screen(), 16, 13, "END of file.", kEndAttr);
            EXPECT_EQ(run.top(), listLine(records[0]));  // the list of the first test stays
            EXPECT_EQ(run.beeps(), 1);
        } else {
            EXPECT_EQ(run.top(), listLine(records[c.found - 1]));
            EXPECT_EQ(run.text(22, 5, 12), records[c.found - 1].substr(0, 12));
            EXPECT_EQ(run.status(), std::string(12, ' '));
            EXPECT_EQ(run.beeps(), 0);
        }
    }
}

// Start letters in show-all mode: the record the browse starts at, and the beeps.
TEST(Zeblist, StartLetterLooksUpTheIndex) {
    const std::vector<std::string> records = sampleRecords();
    const struct {
        const char* index;  // nullptr: no SEARCH.PTR
        const char* keys;   // the letter and any keys after it
        int top;            // 0: "TOP of file." and an empty list
        int beeps;
    } cases[] = {
        {kSampleIndex, "d", 4, 0},
        {kSampleIndex, "C", 3, 0},
        {kSampleIndex, "B", 1, 1},
        {kSampleIndex, "M", 6, 1},
        {kSampleIndex, "~", 9, 1},
        {kSampleIndex, "0", 0, 2},
        {kSampleIndex, "0<DOWN>", 1, 2},  // the step forward reaches record 1
        {"", "D", 1, 1},
        {nullptr, "D", 1, 1},
        {kSampleIndex, " ", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index ? c.index : "none") + " " + c.keys);
        ZeblistRun run;
        run.writeCatalog(records);
        if (c.index) run.m().write("SEARCH.PTR", c.index);
        EXPECT_FALSE(run.run(std::string("1<ENTER><ENTER>") + c.keys));
        if (c.top == 0) {
            expectText(run.screen(), 16, 13, "TOP of file.", kEndAttr);
            EXPECT_EQ(run.top(), kBlankLine);
        } else {
            EXPECT_EQ(run.top(), listLine(records[c.top - 1]));
        }
        EXPECT_EQ(run.beeps(), c.beeps);
    }
}

TEST(Zeblist, F10TwiceFindsTheSameRecordAndLeavesItsPrompt) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run("1<ENTER><ENTER>S<F10>R<DOWN><F10>R"));
    EXPECT_EQ(run.top(), listLine(sampleRecords()[6]));
    expectText(run.screen(), 12, 45, "FIRST CHARACTER CHECK: ", tint(2));
    EXPECT_EQ(run.text(12, 68, 1), "R");
    EXPECT_EQ(run.beeps(), 0);
}

TEST(Zeblist, ListRowsPastTheEndAreBlank) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run("1<ENTER><ENTER>Z<PGDN><UP>"));
    EXPECT_EQ(run.top(), listLine(sampleRecords()[13]));
    EXPECT_EQ(run.text(3, 4, 29), listLine(sampleRecords()[14]));
    for (int row = 4; row <= 13; ++row) EXPECT_EQ(run.text(row, 4, 29), kBlankLine) << row;
}

// The browse keys: in show-all mode they move the list; with a search text they continue
// the search, DN forward and UP and both page keys backward.
TEST(Zeblist, BrowseKeysMoveOrSearchAndStopAtTheEnds) {
    const std::vector<std::string> records = sampleRecords();
    const struct {
        const char* keys;
        int top;
        const char* status;
        int beeps;
    } cases[] = {
        {"1<ENTER><ENTER> <DOWN><DOWN>", 3, "", 0},
        {"1<ENTER><ENTER> <PGDN><UP>", 12, "", 0},
        {"1<ENTER><ENTER> <UP>", 1, "TOP of file.", 1},
        {"1<ENTER><ENTER> <PGUP>", 1, "TOP of file.", 1},
        {"1<ENTER><ENTER> <PGDN><PGDN>", 13, "END of file.", 1},  // the list stays
        {"1<ENTER><ENTER> <PGDN><PGDN><UP>", 15, "", 1},          // the last record became current
        {"1<ENTER><ENTER> <PGDN><PGDN><DOWN><DOWN><UP>", 15, "", 3},
        {"1<ENTER><ENTER> x<F1><DOWN>", 2, "", 0},  // other keys are ignored
        {"1.TXT<ENTER><ENTER> <DOWN>", 5, "", 0},
        {"1.TXT<ENTER><ENTER> <DOWN><DOWN><UP>", 5, "", 0},
        // PG.DN: twelve on, then backward to the last match at or before.
        {"1DEMO<ENTER><ENTER> <PGDN>", 5, "", 0},
        {"3LAST<ENTER><ENTER> <PGDN>", 13, "END of file.", 1},
        {"1CAT<ENTER><ENTER> <PGDN>", 3, "", 0},  // the match already shown
        {"1DEMO<ENTER><ENTER>D<DOWN><PGDN>", 5, "END of file.", 1},
        // Backward past record 1: "Top of file." with record 0, then DN from record 1.
        {"1DEMO<ENTER><ENTER>D<UP>", 4, "Top of file.", 2},
        {"1DEMO<ENTER><ENTER>D<UP><DOWN>", 4, "", 2},
        {"1DEMO<ENTER><ENTER> <DOWN><DOWN>", 5, "END of file.", 1},
        // After a backward search ran off the top record 1 has been tested: PG.UP keeps
        // it current, so PG.DN lands on 13 and shows the match there.
        {"1Z5<ENTER><ENTER>A<UP><PGUP><PGDN>", 13, "", 3},
        // Past the top from further on: the step forward reaches record 1, shown or tested.
        {"1<ENTER><ENTER>D<PGUP>", 4, "TOP of file.", 1},
        {"1<ENTER><ENTER>D<PGUP><DOWN>", 1, "", 1},
        {"1<ENTER><ENTER>D<PGUP><DOWN><DOWN>", 2, "", 1},
        {"1ABC<ENTER><ENTER>0<DOWN>", 1, "", 2},
        // Records added after the sorted ones are reached searching forward.
        {"1NEW<ENTER><ENTER>Z", 16, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZeblistRun run;
        std::vector<std::string> catalog = records;
        catalog.push_back(catRecord("ANEW.TXT"));
        run.writeCatalog(catalog);
        run.m().write("SEARCH.PTR", kSampleIndex);
        EXPECT_FALSE(run.run(c.keys));
        EXPECT_EQ(run.top(), listLine(catalog[c.top - 1]));
        if (*c.status)
            expectText(run.screen(), 16, 13, c.status, kEndAttr);
        else
            EXPECT_EQ(run.status(), std::string(12, ' '));
        EXPECT_EQ(run.beeps(), c.beeps);
    }
}

TEST(Zeblist, UpdateFieldTakesOnlyYesOrNo) {
    const struct {
        const char* keys;
        bool accepted;
        const char* shown;
        int beeps;
    } cases[] = {
        {"x", false, "X", 1}, {"1", false, "1", 1}, {"n", true, "n", 0},
        {"y", true, "y", 0},  {"Y", true, "Y", 0},  {"xx", false, "X", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZeblistRun run;
        run.sample();
        EXPECT_FALSE(run.run(std::string("1<ENTER>") + c.keys));
        EXPECT_EQ(run.text(16, 30, 1), c.shown);
        // The field still open is in reverse video; the start letter field once accepted.
        EXPECT_EQ(run.attr(19, 30) == 112, c.accepted);
        EXPECT_EQ(run.attr(16, 30), c.accepted ? 0x0F : 112);
        EXPECT_EQ(run.beeps(), c.beeps);
    }
}

TEST(Zeblist, PromptFieldsFormARing) {
    ZeblistRun run;
    run.sample();
    // DN from the text to the update field, DN to the letter, DN to the text again; UP
    // from the text to the letter field.
    EXPECT_FALSE(run.run("1DEMO<DOWN><DOWN><DOWN><UP>"));
    EXPECT_EQ(run.attr(19, 30), 112);
    EXPECT_EQ(run.text(12, 30, 4), "DEMO");
    ZeblistRun back;
    back.sample();
    EXPECT_FALSE(back.run("1<UP><UP>"));
    EXPECT_EQ(back.attr(16, 30), 112);
}

TEST(Zeblist, MissingCatalogIsCreatedEmptyAndShowsTheEnd) {
    ZeblistRun run;
    EXPECT_FALSE(run.run("1<ENTER><ENTER> "));
    expectText(run.screen(), 16, 13, "END of file.", kEndAttr);
    EXPECT_EQ(run.top(), kBlankLine);
    EXPECT_TRUE(run.m().exists("FILCAT.DTA"));
    EXPECT_EQ(run.m().read("FILCAT.DTA"), "");
}

TEST(Zeblist, EscapeLeadsFromTheBrowseScreenToTheMenuAndOnToZebdex) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run("1<ENTER><ENTER> <ESC>"));
    EXPECT_EQ(run.text(9, 18, 46), "Please select option 1 thru 4 or ESC to abort.");
    ZeblistRun leave;
    leave.sample();
    EXPECT_TRUE(leave.run("1<ENTER><ENTER> <ESC>x<ESC>"));
    EXPECT_EQ(leave.launcher().current(), "ZEBDEX");
    EXPECT_EQ(leave.beeps(), 0);
}

TEST(Zeblist, KeysTypedBeforeTheStartAreDropped) {
    ZeblistRun run;
    run.m().keys("1");
    EXPECT_FALSE(run.run(""));
    EXPECT_EQ(run.text(12, 5, 25), std::string(25, ' '));
}

TEST(Zeblist, SearchTextAndUpdateAnswerSurviveTheNextCycle) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run("1demo<ENTER>n <ESC>1<DOWN>"));
    EXPECT_EQ(run.text(12, 30, 12), "DEMO        ");
    EXPECT_EQ(run.text(16, 30, 1), "N");
}

TEST(Zeblist, EscapeStopsASearchAtOnce) {
    ZeblistRun run("0", "0", {.keyIntervalNs = 0, .recordsPerCheck = 1});
    std::vector<std::string> many(3000, catRecord("MANY.TXT"));
    run.writeCatalog(many);
    EXPECT_FALSE(run.run("1NOWHERE<ENTER><ENTER> <ESC>"));
    EXPECT_EQ(run.text(9, 18, 46), "Please select option 1 thru 4 or ESC to abort.");
}

TEST(Zeblist, MissingConfigurationGoesBackToTheMenu) {
    ZeblistRun run;
    std::filesystem::remove(run.m().file("ZEBDEX.CFG"));
    EXPECT_TRUE(run.run(""));
    EXPECT_EQ(run.launcher().current(), "ZEBDEX");
    expectText(run.screen(), 12, 5, "You must set your configuration for ZEBDEX via option",
               tint(14));
    expectText(run.screen(), 13, 5, "8 from the ZEBDEX Main Menu before catalogging disks.",
               tint(14));
    EXPECT_EQ(run.beeps(), 2);
    EXPECT_FALSE(run.m().exists("ZEBDEX.CFG"));
}

std::string waits(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += "<WAIT>";
    return keys;
}

TEST(Zeblist, NotSortedNoticeChangesItsFrameColourEveryFiftyPasses) {
    const struct {
        int passes;
        int frameAttr;  // 0: no frame yet
    } cases[] = {{48, 0}, {49, 1}, {99, 2}, {15 * 50 - 1, 15}, {16 * 50 - 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passes);
        ZeblistRun run("1");
        EXPECT_FALSE(run.run(waits(c.passes - 1)));  // one wait comes first
        expectText(run.screen(), 4, 15, "Your catalog file has not been sorted, you may have",
                   tint(14));
        expectText(run.screen(), 8, 20, "F9 to continue on without sorting.", tint(14));
        if (c.frameAttr == 0) {
            EXPECT_EQ(run.text(3, 13, 1), " ");
        } else {
            expectText(run.screen(), 3, 13, "\xC9" + std::string(53, '\xCD') + "\xBB", c.frameAttr);
            expectText(run.screen(), 6, 67, "\xBA", c.frameAttr);
            expectText(run.screen(), 9, 13, "\xC8", c.frameAttr);
        }
    }
}

TEST(Zeblist, NotSortedNoticeKeys) {
    {
        ZeblistRun run("1");
        EXPECT_TRUE(run.run("ab<F1><F10>"));
        EXPECT_EQ(run.launcher().current(), "ZEBDEX01");
        EXPECT_EQ(run.beeps(), 2);
    }
    {
        ZeblistRun run("1");
        EXPECT_FALSE(run.run("<F9>"));
        EXPECT_EQ(run.text(9, 18, 46), "Please select option 1 thru 4 or ESC to abort.");
    }
}

}  // namespace
}  // namespace zebdex::testing

namespace zebdex::testing {
namespace {

// The detail of a file the member index lists says so; ALT/M opens the window of its
// members, which scrolls, and ESC puts the browse screen back. A file without members beeps.
TEST(Zeblist, AltMShowsTheMembersOfTheArchiveShown) {
    ZeblistRun run;
    run.sample();
    std::string members = "\tDISK1\tDEMO.ARC\r\n";
    for (int n = 1; n <= 25; ++n)
        members +=
            "FILE" + std::to_string(n) + ".TXT\t" + std::to_string(n) + "\t2001-02-03 12:00\tF\r\n";
    members += "SUB\t\t\tD\r\n\tDISK2\tDEMO.ARC\r\nOTHER.TXT\t1\t\tF\r\n";
    run.m().write("MEMBERS.DTA", members);
    const std::string find = "1DEMO    .ARC<ENTER><ENTER> ";
    EXPECT_FALSE(run.run(find));
    expectText(run.screen(), 22, 60, "HAS MEMBERS: ALT/M", tint(14));
    const auto wholeScreen = [&run] {
        std::string rows;
        for (int row = 1; row <= 25; ++row) rows += run.text(row, 1, 80) + "\n";
        return rows;
    };
    const std::string browse = wholeScreen();

    EXPECT_FALSE(run.run(find + "<ALT-M>"));
    EXPECT_EQ(run.text(3, 4, 74), padRight("FILE1.TXT", 46) + "          1 2001-02-03 12:00");
    EXPECT_EQ(run.text(20, 4, 10), "FILE18.TXT");
    EXPECT_EQ(run.text(22, 4, 10), "26 MEMBERS");
    EXPECT_NE(run.text(2, 1, 80).find(" DEMO.ARC "), std::string::npos) << run.text(2, 1, 80);
    EXPECT_FALSE(run.run(find + "<ALT-M><PGDN>"));
    EXPECT_EQ(run.text(3, 4, 10), "FILE9.TXT ");
    EXPECT_EQ(run.text(20, 4, 74), padRight("SUB", 46) + "      <DIR> " + std::string(16, ' '));
    EXPECT_FALSE(run.run(find + "<ALT-M><END><UP>"));
    EXPECT_EQ(run.text(3, 4, 10), "FILE8.TXT ");

    EXPECT_FALSE(run.run(find + "<ALT-M><PGDN><ESC>"));
    EXPECT_EQ(wholeScreen(), browse);
    EXPECT_EQ(run.beeps(), 0);

    EXPECT_FALSE(run.run("1DEMO    .TXT<ENTER><ENTER> <ALT-M>"));
    EXPECT_EQ(run.text(22, 60, 18), std::string(18, ' '));
    EXPECT_EQ(run.beeps(), 1);
}

}  // namespace
}  // namespace zebdex::testing
