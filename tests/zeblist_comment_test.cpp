// Comment editing in ZEBLIST: the field at row 24 over every record shown while comments
// are updated, the record written back, USER.DAT and the user-list-unsorted flag.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/screen_expect.h"
#include "support/zeblist_fixture.h"

namespace zebdex::testing {
namespace {

const char kQuestion[] = "Add to your USER.DTA listing (keeps it for later use). (Y/N)";
// Comments updated from the start letter C (CAT.COM, "MIAOW", record 3) in show-all mode.
const char kEditCat[] = "1<ENTER>YC";
// The same record found by a search of the comments.
const char kSearchCat[] = "3MIAOW<ENTER>YC";

std::string comment40(const std::string& text) {
    return padRight(text, 40);
}
std::string withComment(const std::string& record, const std::string& comment) {
    return record.substr(0, 38) + comment40(comment) + record.substr(78);
}

// The field is open (reverse video) at row 24 with this text.
void expectField(ZeblistRun& run, const std::string& text) {
    expectText(run.screen(), 24, 5, comment40(text), 112);
}

TEST(ZeblistComments, SaveWritesTheRecordAndAsksForUserDatOnlyForAChange) {
    const std::vector<std::string> records = sampleRecords();
    const struct {
        const char* script;
        long record;          // the record whose comment is checked
        const char* comment;  // its comment afterwards
        const char* userDat;  // nullptr: no USER.DAT
        const char* field;    // the field open afterwards; nullptr: none
    } cases[] = {
        {"<ENTER>", 3, "MIAOW", nullptr, "MIAOW"},  // unchanged: no question
        {"<LEFT><RIGHT><ENTER>", 3, "MIAOW", nullptr, "MIAOW"},
        {"<CTRL-END><ENTER>n", 3, "", nullptr, ""},  // a blank field
        {"PURR<CTRL-END><ENTER>y", 3, "PURR",
         "CAT     .COM "
         "PURR"
         "\r\n",
         "PURR"},
        {"PURR<CTRL-END><ENTER>xY", 3, "PURR",
         "CAT     .COM "
         "PURR"
         "\r\n",
         "PURR"},
        {"ONE<CTRL-END><ENTER>YTWO<ENTER>Y", 3, "TWO",
         "CAT     .COM "
         "ONE"
         "\r\nCAT     .COM "
         "TWO"
         "\r\n",
         "TWO"},
        {"PURR<ALT-D>", 3, "{~DEL~}", nullptr, "{~DEL~}"},  // no question
        {"PURR<DOWN>N", 3, "PURRW", nullptr, "A DEMO ARCHIVE"},
        {"<UP>", 3, "MIAOW", nullptr, "{~DEL~}"},
        {"<PGUP>", 3, "MIAOW", nullptr, nullptr},  // TOP of file.: the key loop
        {"<PGDN>", 3, "MIAOW", nullptr, ""},       // record 15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ZeblistRun run;
        run.sample();
        EXPECT_FALSE(run.run(std::string(kEditCat) + c.script));
        const std::string userDat(c.userDat ? c.userDat : "");
        std::string expected = withComment(records[c.record - 1], c.comment);
        EXPECT_EQ(run.record(c.record), expected);
        EXPECT_EQ(run.m().exists("USER.DAT"), c.userDat != nullptr);
        if (c.userDat) {
            std::string lines;
            for (size_t at = 0; at < userDat.size();) {
                size_t end = userDat.find("\r\n", at);
                lines += padRight(userDat.substr(at, end - at), 53) + "\r\n";
                at = end + 2;
            }
            EXPECT_EQ(run.m().read("USER.DAT"), lines);
        }
        EXPECT_EQ(run.userFlag(), '1');
        EXPECT_EQ(run.text(25, 5, 60), std::string(60, ' '));
        if (c.field)
            expectField(run, c.field);
        else
            EXPECT_NE(run.attr(24, 5), 112);
    }
}

// A typed comment that begins with the deletion mark is refused: two beeps, the reason on
// the prompt line, the field open again on what was typed, nothing written. A record
// already marked keeps its mark when its comment is saved as it stands.
TEST(ZeblistComments, ATypedCommentBeginningWithTheDeletionMarkIsRefused) {
    const std::vector<std::string> records = sampleRecords();
    const char kRefusal[] = "A comment may not begin with {~DEL~}: ALT/D marks a record.";
    const struct {
        std::string script;
        long record;          // the record whose comment is checked
        const char* comment;  // its comment afterwards
        const char* field;    // the field open afterwards
        bool refusalShown;
        int beeps;
    } cases[] = {
        {std::string(kEditCat) + "{~DEL~}<CTRL-END><ENTER>", 3, "MIAOW", "{~DEL~}", true, 2},
        {std::string(kEditCat) + "{~DEL~} GONE<DOWN>", 3, "MIAOW", "{~DEL~} GONE", true, 2},
        {std::string(kEditCat) + "{~DEL~}<CTRL-END><ENTER><HOME><CTRL-END>PURR<ENTER>n", 3, "PURR",
         "PURR", false, 2},
        {"1<ENTER>YA<DOWN><ENTER>", 2, "{~DEL~}", "{~DEL~}", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ZeblistRun run;
        run.sample();
        EXPECT_FALSE(run.run(c.script));
        EXPECT_EQ(run.record(c.record), withComment(records[c.record - 1], c.comment));
        expectField(run, c.field);
        if (c.refusalShown)
            expectText(run.screen(), 25, 5, kRefusal, tint(4));
        else
            EXPECT_EQ(run.text(25, 5, 60), std::string(60, ' '));
        EXPECT_FALSE(run.m().exists("USER.DAT"));
        EXPECT_EQ(run.beeps(), c.beeps);
    }
}

TEST(ZeblistComments, QuestionWaitsForYesOrNo) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run(std::string(kEditCat) + "PURR<CTRL-END><ENTER>x<F1>1"));
    expectText(run.screen(), 25, 5, kQuestion, tint(14));
    // The record is written before the question.
    EXPECT_EQ(run.record(3), withComment(sampleRecords()[2], "PURR"));
    EXPECT_FALSE(run.m().exists("USER.DAT"));
    EXPECT_EQ(run.userFlag(), '0');
}

TEST(ZeblistComments, UserListFlagIsWrittenOncePerRun) {
    ZeblistRun run("0", "1");
    run.sample();
    const std::string before = run.m().read("ZEBDEX.CFG");
    EXPECT_FALSE(run.run(std::string(kEditCat) + "<ENTER>"));
    EXPECT_EQ(run.m().read("ZEBDEX.CFG"), before);

    ZeblistRun once;
    once.sample();
    EXPECT_FALSE(once.run(std::string(kEditCat) + "<ENTER>"));
    std::string cfg = once.m().read("ZEBDEX.CFG");
    EXPECT_EQ(cfg.substr(0, 21), before.substr(0, 21));  // date, time, catalog flag
    EXPECT_EQ(cfg[21], '1');
    EXPECT_EQ(cfg.substr(22), before.substr(22));
}

TEST(ZeblistComments, DownOnTheLastRecordSavesAndShowsTheEnd) {
    ZeblistRun run;
    run.writeCatalog({catRecord("ONE.TXT"), catRecord("TWO.TXT", "OLD")});
    EXPECT_FALSE(run.run("1<ENTER>Y <DOWN>NEW<CTRL-END><DOWN>N"));
    EXPECT_EQ(run.record(2), withComment(catRecord("TWO.TXT"), "NEW"));
    expectText(run.screen(), 16, 13, "END of file.", kEndAttr);
    EXPECT_NE(run.attr(24, 5), 112);  // the browser waits in its key loop
    EXPECT_EQ(run.top(), listLine(catRecord("TWO.TXT")));
    EXPECT_EQ(run.beeps(), 1);
}

TEST(ZeblistComments, UpDuringAForwardSearchComesBackToTheSameRecord) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run("1DEMO<ENTER>Y <UP>"));
    EXPECT_EQ(run.top(), listLine(sampleRecords()[3]));
    expectField(run, "A DEMO ARCHIVE");
    EXPECT_EQ(run.userFlag(), '1');
}

TEST(ZeblistComments, HelpAndPrintDropTheTypedTextAndOpenTheFieldAgain) {
    const struct {
        const char* keys;
        std::string printed;
    } cases[] = {
        {"XYZ<ALT-H>k", ""},
        {"XYZ<ALT-P>", " CAT     .COM    1234 DISK1       MIAOW" + std::string(35, ' ') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZeblistRun run;
        run.sample();
        const std::string before = run.m().read("FILCAT.DTA");
        EXPECT_FALSE(run.run(std::string(kSearchCat) + c.keys));
        expectField(run, "MIAOW");
        expectText(run.screen(), 19, 5, "Press <ESC> to exit.", tint(15));
        EXPECT_EQ(run.m().read("FILCAT.DTA"), before);
        EXPECT_EQ(run.m().exists("LPT1.PRN") ? run.m().read("LPT1.PRN") : "", c.printed);
        EXPECT_EQ(run.userFlag(), '0');
    }
}

// A printer that fails at ALT/P after the current record has moved on from the record last
// read: after the wait the current record is shown, edited and saved, and with no current
// record (before record 1, or an empty catalog) nothing is shown or written.
TEST(ZeblistComments, PrinterWaitGoesOnWithTheCurrentRecord) {
    const struct {
        const char* keys;
        bool sample;         // the sample catalog; otherwise none
        const char* status;  // the status field afterwards
        const char* detail;  // the name on the detail line; nullptr: none shown
        bool field;          // the comment field is open (with the record's comment)
    } cases[] = {
        // A search run off the end: the last record is current, not the last one tested.
        // Saved unchanged, it does not match, and the search runs off the end again.
        {"1DEMO<ENTER>Y <DOWN><DOWN><ALT-P>k", true, "           .", "Z7      .TXT", true},
        {"1DEMO<ENTER>Y <DOWN><DOWN><ALT-P>k<ENTER>", true, "END of file.", "Z7      .TXT", false},
        {"1DEMO<ENTER>N <DOWN><DOWN><ALT-P>k", true, "           .", "Z7      .TXT", false},
        // Past the top from record 5: no current record until the next step; record 5
        // stays on the detail line.
        {"1<ENTER>Y <DOWN><DOWN><DOWN><DOWN><PGUP><ALT-P>k<ENTER>", true, "TOP of file.",
         "DEMO    .TXT", false},
        // No record read in the run at all.
        {"1<ENTER>N0<ALT-P>k", true, "TOP of file.", nullptr, false},
        {"1<ENTER>Y0<ALT-P>k<ENTER>", true, "TOP of file.", nullptr, false},
        {"1<ENTER>N <ALT-P>k", false, "END of file.", nullptr, false},
        {"1<ENTER>Y <ALT-P>k<ENTER>", false, "END of file.", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ZeblistRun run;
        if (c.sample) run.sample();
        std::filesystem::create_directory(run.m().file("LPT1.PRN"));  // cannot be written
        const std::string before = c.sample ? run.m().read("FILCAT.DTA") : "";
        EXPECT_FALSE(run.run(c.keys));
        EXPECT_EQ(run.m().console().keysLeft(), 0u);
        EXPECT_EQ(run.m().read("FILCAT.DTA"), before);
        EXPECT_EQ(run.status(), c.status);
        EXPECT_EQ(run.text(20, 41, 37), std::string(37, ' '));  // the wait's message cleared
        if (c.detail) {
            EXPECT_EQ(run.text(22, 5, 12), c.detail);
            EXPECT_EQ(run.text(24, 5, 40), std::string(40, ' '));  // neither has a comment
        } else {
            EXPECT_EQ(run.text(22, 1, 57), std::string(57, ' '));
        }
        EXPECT_EQ(run.attr(24, 5) == 112, c.field);
    }
}

// The size text is shown and printed whole, seven characters, whatever its first one is.
TEST(ZeblistComments, DetailAndPrintLinesShowTheWholeSizeText) {
    const struct {
        uint64_t size;
        std::string detail;  // row 22
        std::string printed;
    } cases[] = {
        {1234, "    BIG     .DAT       1234     01/02/88      DISK1      ",
         " BIG     .DAT    1234 DISK1       BIG ONE" + std::string(33, ' ') + "\r\n"},
        {5242880, "    BIG     .DAT    5242880     01/02/88      DISK1      ",
         " BIG     .DAT 5242880 DISK1       BIG ONE" + std::string(33, ' ') + "\r\n"},
        {524288000, "    BIG     .DAT    524288K     01/02/88      DISK1      ",
         " BIG     .DAT 524288K DISK1       BIG ONE" + std::string(33, ' ') + "\r\n"},
    };
    for (const auto& c : cases) {
        for (const char* update : {"N", "Y"}) {
            SCOPED_TRACE(std::to_string(c.size) + update);
            ZeblistRun run;
            run.writeCatalog({catRecord("BIG.DAT", "BIG ONE", "DISK1", c.size)});
            EXPECT_FALSE(run.run(std::string("1<ENTER>") + update + " <ALT-P>"));
            expectText(run.screen(), 22, 1, c.detail, tint(15));
            EXPECT_EQ(run.m().read("LPT1.PRN"), c.printed);
        }
    }
}

TEST(ZeblistComments, EscapeLeavesForTheMainMenuWritingNothing) {
    ZeblistRun run;
    run.sample();
    const std::string before = run.m().read("FILCAT.DTA");
    const std::string cfg = run.m().read("ZEBDEX.CFG");
    EXPECT_TRUE(run.run(std::string(kEditCat) + "XYZ<ESC>"));
    EXPECT_EQ(run.launcher().current(), "ZEBDEX");
    EXPECT_EQ(run.m().read("FILCAT.DTA"), before);
    EXPECT_EQ(run.m().read("ZEBDEX.CFG"), cfg);
    EXPECT_EQ(run.text(24, 1, 80), std::string(80, ' '));
}

TEST(ZeblistComments, F9TurnsUpdatingOffAndOnAgain) {
    ZeblistRun run;
    run.sample();
    EXPECT_FALSE(run.run(std::string(kEditCat) + "XYZ<F9>"));
    expectText(run.screen(), 24, 5, comment40("MIAOW"), tint(15));
    EXPECT_EQ(run.top(), listLine(sampleRecords()[2]));
    EXPECT_EQ(run.userFlag(), '0');

    ZeblistRun again;
    again.sample();
    EXPECT_FALSE(again.run(std::string(kEditCat) + "XYZ<F9><F9><DOWN>"));
    expectField(again, "A DEMO ARCHIVE");
    EXPECT_EQ(again.m().read("FILCAT.DTA").substr(2 * 80 + 38, 40), comment40("MIAOW"));
}

TEST(ZeblistComments, PrinterNotReadyWaitsThenOpensTheFieldAgain) {
    const struct {
        const char* script;
        bool field;
    } cases[] = {
        {"1<ENTER>YC<ALT-P>k", true},
        {"1<ENTER>NC<ALT-P>k", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ZeblistRun run;
        run.sample();
        std::filesystem::create_directory(run.m().file("LPT1.PRN"));  // cannot be written
        EXPECT_FALSE(run.run(c.script));
        // The wait cleared its message line when the key came.
        expectText(run.screen(), 20, 41, std::string(37, ' '), tint(4));
        if (c.field)
            expectField(run, "MIAOW");
        else
            expectText(run.screen(), 24, 5, comment40("MIAOW"), tint(15));
        expectText(run.screen(), 19, 5, "Press <ESC> to exit.", tint(15));
        EXPECT_TRUE(std::filesystem::is_directory(run.m().file("LPT1.PRN")));
    }
}

TEST(ZeblistComments, FailedUserListWriteEndsWithTheUnrecoverableReport) {
    ZeblistRun run;
    run.sample();
    std::filesystem::create_directory(run.m().file("USER.DAT"));  // cannot be appended to
    EXPECT_TRUE(run.run(std::string(kEditCat) + "PURR<ENTER>Y"));
    expectText(run.screen(), 20, 41, "Unrecoverable error in program.", tint(4));
    // The report names the place, the append to USER.DAT, on a line of its own.
    bool reported = false;
    const std::string code = "ERROR CODE =  75 ";
    for (int row = 1; row < 25; ++row) {
        const std::string line = run.text(row, 1, 80);
        const size_t at = line.find(code);
        reported =
            reported || (at != std::string::npos &&
                         line.find_first_not_of(' ', at + code.size()) == std::string::npos &&
                         run.text(row + 1, 1, 19) == "AT LINE       1500 ");
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(run.m().status(), 1);
    // What was written before stays.
    EXPECT_EQ(run.record(3), withComment(sampleRecords()[2], "PURRW"));
    EXPECT_EQ(run.userFlag(), '0');
}

}  // namespace
}  // namespace zebdex::testing
