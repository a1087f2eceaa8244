/*
 * Each test scripts keystrokes for a simulated DOS machine, runs the menu program on it and
 * compares the screen, the files, the beeps and the error log with exact expected values.
 * configure() puts a configuration file in place first; a test that leaves it out gets the first
 * start with the configuration menu. Where a test checks the result of run(), true means that the
 * suite ended or a recorder took over, and false that the script ran out with the program still
 * waiting. The machine keeps its files between two runs of one suite object, so some tests feed
 * more keys and start again. The last tests swap in a menu program whose local functions throw, to
 * drive the error trap.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/config.h"
#include "core/errtrap.h"
#include "core/machine/dosname.h"
#include "menu/options.h"
#include "menu/zebdex.h"
#include "support/config_records.h"
#include "support/menu_suite.h"
#include "support/read_only_dir.h"
#include "support/screen_expect.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

using Suite = MenuSuite;

// ---- The main menu ----

const std::string kSeparator = "\xCC" + std::string(76, '\xCD') + "\xB9";

// Each entry is row, column, text and an index into the colour table; in mode 3 the index is also
// the screen attribute. The frame lines are one corner, 76 bars and one corner, 78 characters from
// column 2 to column 79. The clock, the DOS version and the catalog data depend on the defaults of
// the simulated machine and on the configuration that configure() writes, so a change there has to
// be made here too.
const Placed kMenuTexts[] = {
    {2, 2, "\xC9" + std::string(76, '\xCD') + "\xBB", 9},
    {23, 2, "\xC8" + std::string(76, '\xCD') + "\xBC", 9},
    {5, 2, kSeparator, 9},
    {7, 2, kSeparator, 9},
    {19, 2, kSeparator, 9},
    {4, 8, "ZEBDEX V3.0", 9},
    {6, 18, "December 21,1988", 13},
    {6, 45, " 2:02:33 PM  ", 13},
    {8, 5, "1.  Catalog Disks", 10},
    {9, 5, "2.  Sort Catalog", 10},
    {10, 5, "3.  Search/View Catalog", 10},
    {11, 5, "4.  Print Catalog", 10},
    {12, 5, "5.  Compare Hard-Disk", 10},
    {13, 5, "6.  Delete Vol/Labels", 10},
    {14, 5, "7.  Compare BBS file-lists", 10},
    {15, 5, "8.  Configure ZEBDEX      ", 10},
    {16, 5, "9.  Archive Catalog Lists ", 10},
    {8, 45, "A.  System Status Display", 10},
    {10, 45, "D.  Delete current catalog", 10},
    {12, 45, "Q.  Quit ZEBDEX", 10},
    {13, 45, "T.  Test SORT function", 10},
    {15, 45, "X.  Add comments from LISTA.DTA", 10},
    {16, 45, "Y.  Add comments from USER.DTA", 10},
    {18, 45, "Z.  DOS Level 'SHELL' ", 10},
    {20, 5, "DOS Version = ", 12},
    {20, 20, "3.30", 2},
    {20, 30, "Catalog = ", 12},
    {20, 40, "MYCAT", 2},
    {20, 54, "Files =", 12},
    {20, 69, " 0", 2},
    {21, 10, "This catalog last archived on ", 12},
    {21, 50, " at ", 12},
    {21, 40, "12-01-1988", 14},
    {21, 54, "10:11:12", 14},
};

TEST(MainMenu, TextsAtTheirPlacesInTheColourTable) {
    // mode 3 builds the colour table 0..15; mode 7 the monochrome one; a warm start keeps the
    // table it was given even when the mode has changed since.
    const std::array<int16_t, 16> mono = {0, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15};
    // The third row is the telling one: mode 3 alone would give colours 0 to 15, so seeing the
    // monochrome values proves that the table came from the chain state.
    struct Case {
        int videoMode;
        bool warm;
        bool monoExpected;
    } cases[] = {{3, false, false}, {7, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.videoMode) + (c.warm ? " warm" : " cold"));
        Suite s;
        s.configure();
        s.sm.console().biosInfo.videoMode = c.videoMode;
        // A warm start is recognised by the marker in the chain state, so the marker and the table
        // must both be set before run().
        if (c.warm) {
            s.launcher.chain().activeMarker = "ACTIVE";
            s.launcher.chain().colours = mono;
        }
        EXPECT_FALSE(s.run());
        // The table index is translated for the monochrome rows: the title's 9 becomes mono[9] =
        // 15, and a value shown in 2 becomes mono[2] = 7.
        for (const Placed& p : kMenuTexts)
            expectText(s.screen(), p.row, p.col, p.text,
                       c.monoExpected ? mono[p.colour] : p.colour);
        EXPECT_EQ(s.screen().at(3, 40).ch, ' ');  // the interior is cleared
    }
}

// The date is padded to 17 columns, the width of "September 30,1990", so that a longer name is
// overwritten. The time is not padded to one width: " 1:05:09 PM  " takes 13 columns and "
// 11:59:59 PM  " takes 14.
TEST(MainMenu, Clock) {
    struct Case {
        DateTime clock;
        std::string date, time;
    } cases[] = {
        {{1988, 12, 21, 0, 30, 0}, "December 21,1988 ", " 0:30:00 AM  "},
        {{1988, 12, 21, 12, 30, 0}, "December 21,1988 ", " 12:30:00 AM  "},
        {{1988, 12, 21, 13, 5, 9}, "December 21,1988 ", " 1:05:09 PM  "},
        {{1988, 12, 21, 0, 10, 0}, "December 21,1988 ", " 0:10:00 AM  "},
        {{1989, 5, 5, 23, 59, 59}, "May 05,1989      ", " 11:59:59 PM  "},
        {{1990, 9, 30, 10, 0, 0}, "September 30,1990", " 10:00:00 AM  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Suite s;
        s.configure();
        s.sm.console().clock = c.clock;
        s.run();
        expectText(s.screen(), 6, 18, c.date, 13);
        expectText(s.screen(), 6, 45, c.time, 13);
        // The column right after the time must be blank. It is worked out from the length of the
        // string because one-digit and two-digit hours end at different columns.
        EXPECT_EQ(s.screen().at(6, 45 + static_cast<int>(c.time.size())).ch, ' ');
    }
}

// The two waits take the clock from 23:59:59 to 0:00:01, across a day, a month and a year at once,
// so the date line has to be redrawn as well as the time.
TEST(MainMenu, ClockMovesOnWhileWaiting) {
    Suite s("<WAIT><WAIT>");
    s.configure();
    s.sm.console().clock = {1988, 12, 31, 23, 59, 59};
    s.run();
    // A shorter month name leaves nothing of the longer one behind.
    expectText(s.screen(), 6, 18, "January 01,1989  ", 13);
    expectText(s.screen(), 6, 45, " 0:00:01 AM  ", 13);
}

// A partial record at the end is no record, here as in every program that counts them.
TEST(MainMenu, FileCountOfWholeRecords) {
    // A record is 80 bytes. The sizes 41 and 8041 lie just above half a record, so a count that
    // rounds would show 1 and 101, while dropping the remainder gives 0 and 100. The shown text is
    // four columns wide: a leading blank, the number and padding.
    struct Case {
        size_t bytes;
        std::string shown;
    } cases[] = {{0, " 0  "},    {8000, " 100"}, {8039, " 100"}, {8041, " 100"},
                 {8080, " 101"}, {39, " 0  "},   {41, " 0  "},   {80, " 1  "}};
    for (const Case& c : cases) {
        Suite s;
        s.configure();
        s.sm.write("FILCAT.DTA", std::string(c.bytes, 'x'));
        s.run();
        EXPECT_EQ(s.screen().text(20, 69, 4), c.shown) << c.bytes;
        // Counting must leave the file alone: neither a partial record cut off nor a missing one
        // filled up.
        EXPECT_EQ(s.sm.read("FILCAT.DTA").size(), c.bytes);
    }
}

// The minor number is shown without a leading zero, so 3 and 0 give "3.0". DOS before 2.0 reports
// major 0, which is shown as "1.0" whatever the minor number is: 0 and 5 do not become "0.5".
TEST(MainMenu, DosVersionAsMajorPointMinor) {
    struct Case {
        int major, minor;
        std::string shown;
    } cases[] = {
        {3, 30, "3.30 "}, {3, 0, "3.0  "}, {5, 0, "5.0  "}, {0, 5, "1.0  "}, {2, 11, "2.11 "}};
    for (const Case& c : cases) {
        Suite s;
        s.configure();
        s.sm.machine().dos().setVersion(c.major, c.minor);
        s.run();
        EXPECT_EQ(s.screen().text(20, 20, 5), c.shown) << c.major << "." << c.minor;
        EXPECT_EQ(s.screen().at(20, 20).attr, 2);
    }
}

// Recorders stand in for the target programs and keep the chain state they were started with, so
// the test sees what the menu hands over without running those programs.
TEST(MainMenu, OptionsTransferWithTheirActionCodes) {
    struct Case {
        const char* key;
        const char* program;
        const char* actionCode;
    } cases[] = {
        {"1", "ZEBREAD", ""},
        {"2", "ZEBDEX01", ""},
        {"3", "ZEBLIST", ""},
        {"4", "ZEBDEX02", "DO.ZEBPRINT"},
        {"5", "ZEBCOMP", ""},
        {"6", "ZEBDEX02", "DO.ZEBDEL"},
        {"7", "ZEBDEX02", "DO.ZEBBBS"},
        {"9", "ZEBDEX02", ""},
        {"X", "ZEBDEX01", "ADD.COMMENTS"},
        {"x", "ZEBDEX01", "ADD.COMMENTS"},
        {"Y", "ZEBDEX01", "USER.COMMENTS"},
        {"y", "ZEBDEX01", "USER.COMMENTS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Suite s(c.key);
        s.configure();
        s.addRecorders();
        // A stale code is planted first. The rows that expect an empty code then prove that the
        // menu clears it, not just that nobody had set it.
        s.launcher.chain().actionCode = "LEFT.OVER";
        EXPECT_TRUE(s.run());
        ASSERT_EQ(s.arrivals.size(), 1u);
        EXPECT_EQ(s.arrivals[0].program, c.program);
        EXPECT_EQ(s.arrivals[0].chain.activeMarker, "ACTIVE");
        EXPECT_EQ(s.arrivals[0].chain.actionCode, c.actionCode);
        // The colour table travels with the chain state, so the next program can use the same
        // colours without looking at the video mode again.
        EXPECT_EQ(s.arrivals[0].chain.colours, buildColourTable(3));
    }
}

// The whole suite: each option's action code runs, in the program it reaches, the function
// it names and no other.
TEST(MainMenu, EachActionCodeRunsTheFunctionItNames) {
    struct Case {
        const char* key;
        const char* shown;  // a text of that function's first screen
    } cases[] = {
        {"4", " Please select option (A,B,C,D or ESC):"},
        {"6", "UP    ==> Increment by 1."},
        {"7", "Enter path to the BBS file you want to compare with:"},
        {"9", "Archive list utility--will maintain up to 10 lists."},
        {"X", "The file LISTA.DTA (master file containing comments)"},
        {"Y", "The file USER.DTA (user created file of comments)"},
    };
    // Searches the 25 rows one at a time, so a text that runs over a row end would not be found;
    // the texts in the table must each fit on one row.
    auto shows = [](const Screen& screen, const std::string& text) {
        for (int row = 1; row <= 25; ++row)
            if (screen.text(row, 1, 80).find(text) != std::string::npos) return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Suite s(c.key);
        s.configure();
        s.sm.write("VOLIST", "VOLUMES\r\nDISK1       360K\r\n");
        // The real programs are registered here instead of recorders, because the point is which
        // function they run when they receive the action code.
        registerSuite(s.launcher);
        EXPECT_FALSE(s.run());
        // The addresses are compared, so each screen must show its own text and none of the other
        // five. A code that fell through to a second function would be caught by this.
        for (const Case& other : cases)
            EXPECT_EQ(shows(s.screen(), other.shown), &other == &c) << other.shown;
    }
}

// The baseline is the same start with no keys at all, and the whole screen memory, characters and
// attributes, must match it. In "#BBB" the first B closes the help page and the other two are
// ignored by the menu.
TEST(MainMenu, IgnoredKeysLeaveTheMenuAsItWas) {
    Suite baseline;
    baseline.configure();
    baseline.run();
    // "#" and ALT/H open the help pages, which any key closes; B is no option.
    for (const char* keys : {"B", "b", "<F5>", "<ALT-B>", "<ENTER>", "#BBB", "<ALT-H>BBB"}) {
        SCOPED_TRACE(keys);
        Suite s(keys);
        s.configure();
        // With recorders in place, a key wrongly taken for an option shows up in arrivals.
        s.addRecorders();
        EXPECT_FALSE(s.run());
        EXPECT_TRUE(s.arrivals.empty());
        EXPECT_EQ(s.screen().memory(), baseline.screen().memory());
        EXPECT_FALSE(s.sm.exists(kErrorLogFile));
    }
}

TEST(MainMenu, QuitEndsTheSuiteWithThanks) {
    for (const char* key : {"Q", "q"}) {
        Suite s(key);
        s.configure();
        EXPECT_TRUE(s.run());
        expectText(s.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", 2);
        // Row 4 held the title of the main menu, so a blank row shows that the menu was cleared
        // before the farewell.
        EXPECT_EQ(s.screen().text(4, 1), std::string(80, ' '));
    }
}

// No recorders are added, so the transfer to ZEBREAD finds no program. The failure is DOS error
// 53, file not found, and the log line carries the date, the time, the program, the routine, the
// name that was wanted and the error number.
TEST(MainMenu, MissingProgramIsLoggedAndTheMenuStays) {
    Suite s("1");
    s.configure();
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.sm.read(kErrorLogFile),
              "12-21-1988,14:02:33,ZEBDEX.EXE,DO.CHAIN,-1 ,ZEBREAD,ERROR > 53\r\n");
    for (const Placed& p : kMenuTexts) expectText(s.screen(), p.row, p.col, p.text, p.colour);

    // The keys keep working: each failure adds its own line, and Q still ends the suite.
    Suite t("46q");
    t.configure();
    EXPECT_TRUE(t.run());
    // Options 4 and 6 both lead to ZEBDEX02 and the clock stands still between the keys, which is
    // why the two lines are equal. Their number is what shows that each failure was logged.
    EXPECT_EQ(t.sm.read(kErrorLogFile),
              "12-21-1988,14:02:33,ZEBDEX.EXE,DO.CHAIN,-1 ,ZEBDEX02,ERROR > 53\r\n"
              "12-21-1988,14:02:33,ZEBDEX.EXE,DO.CHAIN,-1 ,ZEBDEX02,ERROR > 53\r\n");
    expectText(t.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", 2);
}

// The request has to be cleared before the menu hands the chain state on. If it were still set
// when ZEBREAD comes back, the configuration menu would open a second time and take the "q" as
// text for its first field.
TEST(MainMenu, ConfigurationRequestOpensTheMenuExactlyOnce) {
    // The configuration menu, then the main menu; "1" goes to ZEBREAD and back, and the
    // second start shows the main menu straight away, where Q ends.
    Suite s(acceptAllFields() + "1q");
    s.configure();
    s.addRecorders(true);
    s.launcher.chain().configRequest = "DO.CONF";
    EXPECT_TRUE(s.run());
    ASSERT_EQ(s.arrivals.size(), 1u);
    EXPECT_EQ(s.arrivals[0].chain.configRequest, "");
    EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);
    expectText(s.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", 2);
}

// Accepting all fields unchanged must write back the same bytes, so the file is compared with the
// one that configure() wrote.
TEST(MainMenu, OptionEightOpensTheConfigurationMenuAndReturnsToTheMenu) {
    Suite s("8" + acceptAllFields());
    s.configure();
    s.run();
    expectText(s.screen(), 4, 8, "ZEBDEX V3.0", 9);
    EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);
}

// ---- The first start and the configuration menu ----

const Placed kConfigTexts[] = {
    {2, 26, "ZEBDEX Configuration Menu", 14},
    {4, 3, "Please enter the path you will use with the BBS compare option:", 2},
    {5, 1, "Example:  C:\\ZEB\\BBSLISTS", 2},
    {7, 3, "Please enter the path you will use to keep archives in:", 2},
    {8, 1, "Example:  C:\\ZEB\\CATARC", 2},
    {12, 1, "Enter the name of your 'ARCHIVING' program,", 2},
    {13, 1, "along with any arguments required:          Example: ARC A", 2},
    {15, 1, "Enter the name of your 'UN-ARCHIVING' program:", 2},
    {16, 1, "along with any arguments required:          Example: ARC X", 2},
    {18, 1, "Enter the sort utility you will use along with any parameters:", 2},
    {19, 1, "Utility Name:", 2},
    {19, 35, "Parm1:", 2},
    {19, 55, "Parm2:", 2},
    {20, 35, "Parm3:", 2},
    {20, 55, "Parm4:", 2},
    {23, 1, "Name of current catalog being used:", 2},
    {9, 5, "C:\\CATARC", 7},
};

// What the first start writes before anything has been accepted: four 64-byte records, with both
// paths and the eight fields of record 4 blank.
const std::string kEmptyConfig =
    cfgFile(cfgRecord1(), "", "", cfgRecord4({"", "", "", "", "", "", "", ""}));
// The question is exactly 64 characters long, as wide as the path field it is shown over, so it
// covers the path completely.
const char kQuestion[] = "Defined SubDirectory does not exist, want me to create it? (Y/N)";

// The default paths are shown but not yet stored: the file already exists with blank path records.
// The volume list and the catalog file must not appear until the configuration is finished.
TEST(FirstStart, ConfigurationMenuFirstWithDefaultPaths) {
    Suite s;
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.sm.read(kConfigFileName), kEmptyConfig);
    for (const Placed& p : kConfigTexts) expectText(s.screen(), p.row, p.col, p.text, p.colour);
    expectText(s.screen(), 6, 5, padRight("C:\\BBSLISTS", 64), 112);  // being edited
    EXPECT_FALSE(s.sm.exists("VOLIST"));
    EXPECT_FALSE(s.sm.exists("FILCAT.DTA"));
}

TEST(FirstStart, DefaultsFollowTheCurrentDirectory) {
    Suite s;
    std::filesystem::create_directory(s.sm.file("SUB"));
    // The DOS directory is changed before run(), because both the default paths and the place of
    // the configuration file are taken from it.
    ASSERT_TRUE(s.sm.machine().dos().changeDir("\\SUB"));
    s.run();
    expectText(s.screen(), 6, 5, "C:\\SUB\\BBSLISTS ", 112);
    expectText(s.screen(), 9, 5, "C:\\SUB\\CATARC", 7);
    EXPECT_TRUE(std::filesystem::exists(s.sm.file("SUB") / kConfigFileName));
}

// One machine is started three times, and each start picks up the files the last one left. The
// long path has 11 + 59 = 70 characters, six more than the field and its record can hold.
TEST(FirstStart, TheWholeStory) {
    const std::string path70 = "C:\\ARCHIVE\\" + std::string(59, 'X');
    Suite s("<ENTER>");  // the default BBS list path, which is not there yet
    EXPECT_FALSE(s.run());
    expectText(s.screen(), 6, 5, kQuestion, 14);
    EXPECT_EQ(s.sm.console().beeps, 2);
    EXPECT_EQ(s.sm.read(kConfigFileName), kEmptyConfig);

    // Each start opens the configuration menu again until a catalog name is given; what
    // was accepted is kept. Y makes the directory.
    s.sm.keys("<ENTER>Y<CTRL-END>" + path70 + "<ENTER>");
    EXPECT_FALSE(s.run());
    EXPECT_TRUE(std::filesystem::is_directory(s.sm.file("BBSLISTS")));
    expectText(s.screen(), 6, 5, padRight("C:\\BBSLISTS", 64), 15);  // the question is gone
    expectText(s.screen(), 9, 5, kQuestion, 14);
    // The script ended at the question about the second path, so the first path is stored and the
    // archive path is still blank.
    EXPECT_EQ(s.sm.read(kConfigFileName),
              cfgFile(cfgRecord1(), "C:\\BBSLISTS", "", cfgRecord4({})));

    // N keeps the path as typed (other keys are refused with two beeps); a blank catalog
    // name is refused with one.
    s.sm.console().beeps = 0;
    // BBSLISTS exists by now, so the first field passes without a question. At the second question
    // x and z are refused before N is taken.
    s.sm.keys("<ENTER><CTRL-END>" + path70 + "<ENTER>xzN");
    // A less-than sign opens a key name in the script, so the character itself is written as <LT>;
    // the greater-than sign can stand alone.
    s.sm.keys("ARC A<ENTER>ARC X<ENTER>SORT<ENTER><LT><ENTER>><ENTER>P3<ENTER>P4<ENTER>");
    // The first ENTER leaves the catalog name blank and is refused. The second try has leading
    // blanks and small letters, and is stored as MYCAT.
    s.sm.keys("<ENTER>  mycat<ENTER>");
    EXPECT_FALSE(s.run());
    // Two beeps for the question, two each for x and z, and one for the blank catalog name.
    EXPECT_EQ(s.sm.console().beeps, 2 + 2 + 2 + 1);
    EXPECT_FALSE(std::filesystem::exists(s.sm.file("ARCHIVE")));
    EXPECT_EQ(s.sm.read(kConfigFileName),
              cfgFile(cfgRecord1(), "C:\\BBSLISTS", path70.substr(0, 64),
                      cfgRecord4({"ARC A", "ARC X", "MYCAT", "SORT", "<", ">", "P3", "P4"})));
    EXPECT_EQ(s.sm.read("VOLIST"), "VOLUMES\r\n");
    EXPECT_TRUE(s.sm.exists("FILCAT.DTA"));
    EXPECT_EQ(s.sm.read("FILCAT.DTA"), "");
    expectText(s.screen(), 4, 8, "ZEBDEX V3.0", 9);
    expectText(s.screen(), 20, 40, "MYCAT", 2);
    expectText(s.screen(), 20, 69, " 0", 2);
}

// The first path exists beforehand, so only the second one raises the question. NEW cannot be made
// because its parent NOWHERE is missing, and DOS makes one level at a time. The message is 64
// characters long and covers the field as the question does.
TEST(ConfigMenu, DirectoryThatCannotBeMadeEditsTheFirstPathAgain) {
    Suite s("<ENTER><CTRL-END>C:\\NOWHERE\\NEW<ENTER>Y");
    std::filesystem::create_directory(s.sm.file("BBSLISTS"));
    EXPECT_FALSE(s.run());
    expectText(s.screen(), 9, 5, "Couldn't make the directory.....    Press any key to continue.  ",
               14);
    // The catalog name is still blank, so this run begins in the configuration menu again. The
    // extra k answers the message.
    s.sm.keys("<ENTER><CTRL-END>C:\\NOWHERE\\NEW<ENTER>Yk");
    EXPECT_FALSE(s.run());
    // Back in the first field, which is being edited again.
    expectText(s.screen(), 6, 5, "C:\\BBSLISTS", 112);
    // The path whose directory could not be made must not reach record 3.
    EXPECT_EQ(s.sm.read(kConfigFileName),
              cfgFile(cfgRecord1(), "C:\\BBSLISTS", "", cfgRecord4({})));
}

// After the 8, UP and ENTER lead to the archiver, where CTRL-END empties the field and "PK A" is
// typed. UP returns to the archive path. Of the nine ENTERs that follow, one accepts that path
// again and eight accept the archiver, the un-archiver, the sort utility, its four parameters and
// the catalog name.
TEST(ConfigMenu, UpGoesBackAndKeepsWhatWasTyped) {
    // UP in the first field accepts it; UP in the third goes back to the second, with the
    // text typed into the third kept.
    Suite s(
        "8<UP><ENTER><CTRL-END>PK "
        "A<UP><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER>");
    s.configure();
    s.run();
    expectText(s.screen(), 4, 8, "ZEBDEX V3.0", 9);
    EXPECT_EQ(s.sm.read(kConfigFileName),
              cfgFile(cfgRecord1("12-01-1988", "10:11:12", "0", "0"), "C:\\BBSLISTS", "C:\\CATARC",
                      cfgRecord4({"PK A", "ARC X", "MYCAT", "SORT", "<", ">", "P3", "P4"})));
}

TEST(ConfigMenu, EmptyCatalogNameIsRefusedBeforeUpAndHelp) {
    // The catalog name is emptied, then the field is left with the key of each row.
    struct Case {
        const char* keys;
        int row, col;      // the field being edited afterwards
        std::string text;  // what it shows
        int beeps;
        bool help;
    } cases[] = {
        {"<UP>", 23, 54, std::string(8, ' '), 1, false},
        {"<ALT-H>", 23, 54, std::string(8, ' '), 1, false},
        {"<ENTER>", 23, 54, std::string(8, ' '), 1, false},
        {"x<UP>", 20, 62, "P4  ", 0, false},
        {"x<ALT-H>", 23, 54, "X       ", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string keys = "8";
        // Nine fields come before the catalog name: two paths, two archive programs, the sort
        // utility and four parameters.
        for (int i = 0; i < 9; ++i) keys += "<ENTER>";
        Suite s(keys + "<CTRL-END>" + c.keys);
        s.configure();
        EXPECT_FALSE(s.run());
        EXPECT_EQ(s.sm.console().beeps, c.beeps);
        // The heading of the help page starts with a bracket at row 1, column 8, so that one
        // character tells whether help is open. The field itself is checked only when it is not,
        // as the page lies over the menu.
        EXPECT_EQ(s.screen().text(1, 8, 1) == "[", c.help);
        if (!c.help) expectText(s.screen(), c.row, c.col, c.text, 112);
        EXPECT_EQ(s.screen().text(25, 1, 80), std::string(80, ' '));  // nothing to explain
        EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);           // record 4 is not written
    }
}

TEST(ConfigMenu, CatalogNameMustBeADosFileName) {
    // The name becomes NAME.ARC in the archiver's command line: a blank, a wildcard or a
    // path character is refused like an empty name and the field is edited again.
    const struct {
        const char* typed;
        const char* stored;  // record 4's name field, or nullptr when refused
    } cases[] = {
        {"MY CAT", nullptr}, {"*", nullptr},   {"CAT?", nullptr},        {"A.B", nullptr},
        {"A\\B", nullptr},   {"A:B", nullptr}, {"my-cat_1", "MY-CAT_1"}, {"cat~!  ", "CAT~!   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string keys = "8";
        for (int i = 0; i < 9; ++i) keys += "<ENTER>";
        Suite s(keys + "<CTRL-END>" + c.typed + "<ENTER>");
        s.configure();
        EXPECT_FALSE(s.run());
        // A refusal must leave both the file and the menu as they were, so the two outcomes are
        // told apart by the file, the beep and the screen. Blanks at the end are no fault: "cat~!
        // " is stored as CAT~! and padded to eight, while the blank inside "MY CAT" is refused.
        if (c.stored) {
            // Record 4 starts at byte 3 * 64 = 192 and the name lies 32 bytes into it, so it is
            // read from byte 224, eight characters long.
            EXPECT_EQ(s.sm.read(kConfigFileName).substr(3 * 64 + 32, 8), c.stored);
            expectText(s.screen(), 4, 8, "ZEBDEX V3.0", 9);
        } else {
            EXPECT_EQ(s.sm.console().beeps, 1);
            expectText(s.screen(), 23, 54, padRight(upperAscii(c.typed), 8), 112);
            // The bottom line says which characters a name may hold.
            expectText(s.screen(), 25, 1,
                       "A catalog name holds letters, digits and !#$%&'()-@^_`{}~ only: no "
                       "blank or dot.",
                       14);
            EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);
        }
    }
}

TEST(ConfigMenu, HelpOverTheMenuThenTheSameField) {
    // This run stops in the second field and gives the picture to which closing the help page must
    // return.
    Suite plain("8<ENTER>");
    plain.configure();
    plain.run();

    Suite s("8<ENTER><ALT-H>");
    s.configure();
    s.run();
    expectText(s.screen(), 1, 8, "[Configuration file information:]", 10);
    const Placed help[] = {
        {2, 8, "  NOTE:  EDIT Field functions are as for all others.", 15},
        {4, 8, "    The BBS compare option path entered should be your path to", 15},
        {5, 8, "  the subdirectory that will contain the `.DAT' BBS filelists.", 15},
        {6, 8, "  This path may be changed when you are running the compare,", 15},
        {7, 8, "  this will just be the default path that will show up.", 15},
        {8, 8, "    For the 'archive' program that you use, enter the primary", 15},
        {11, 8, "  DOS command name and the argument you wish.", 15},
        {12, 8, "  EXAMPLE:  'ARC A'   or  'PKARC A'", 15},
        {14, 8, "    Follow the same as above for your 'un-archive' program.", 15},
        {15, 8, "  EXAMPLE:  'ARC X'   or  'PKXARC'", 15},
        {20, 8, "            Press any key to return to program:", 4},
    };
    for (const Placed& p : help) expectText(s.screen(), p.row, p.col, p.text, p.colour);

    // Any key closes it: the screen and the cursor are as before and the field is edited
    // again.
    Suite t("8<ENTER><ALT-H>k");
    t.configure();
    t.run();
    // Comparing the whole memory catches a leftover of the help page anywhere, and the cursor
    // check shows that the edit goes on at the same place.
    EXPECT_EQ(t.screen().memory(), plain.screen().memory());
    EXPECT_EQ(t.screen().cursor(), plain.screen().cursor());
}

TEST(ConfigMenu, AltXGoesToOptionsAndBack) {
    Suite s("<ALT-X>");
    EXPECT_FALSE(s.run());
    EXPECT_NE(s.screen().text(10).find("not part of this"), std::string::npos);
    s.sm.keys("k");
    EXPECT_FALSE(s.run());
    expectText(s.screen(), 2, 26, "ZEBDEX Configuration Menu", 14);
}

// ---- A configuration file that cannot be trusted ----

TEST(DamagedConfig, LeadsToTheConfigurationMenuAndASoundFile) {
    const std::string nuls(256, '\0');
    // As much of record 1 as can be read is kept. After 100 bytes the record is whole; after 20
    // the date and the time, 18 characters together, survive but the two counts do not. The last
    // case damages bytes 224 to 231, the catalog name, and leaves record 1 untouched.
    struct Case {
        const char* what;
        std::string bytes;
        std::string record1;  // what record 1 holds afterwards
    } cases[] = {
        {"cut after 100 bytes", kConfigured.substr(0, 100),
         cfgRecord1("12-01-1988", "10:11:12", "0", "0")},
        {"cut after 20 bytes", kConfigured.substr(0, 20), cfgRecord1("12-01-1988", "10:11:12")},
        {"empty", "", cfgRecord1()},
        {"all NULs", nuls, cfgRecord1()},
        {"NULs in the name",
         kConfigured.substr(0, 224) + std::string(8, '\0') + kConfigured.substr(232),
         cfgRecord1("12-01-1988", "10:11:12", "0", "0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nine ENTERs accept the fields before the catalog name, and the name typed there lets the
        // start go on to the main menu.
        Suite s("<ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER>new<ENTER>");
        s.configure(c.bytes);
        EXPECT_FALSE(s.run());
        expectText(s.screen(), 20, 40, "NEW", 2);
        const std::string file = s.sm.read(kConfigFileName);
        ASSERT_EQ(file.size(), 256u);
        EXPECT_EQ(file.substr(0, 64), c.record1);
        EXPECT_EQ(file.substr(192, 64).substr(32, 8), cfgField("NEW", 8));
        // The size alone would not show that the damage is gone; no NUL may be carried over into
        // the new file.
        EXPECT_EQ(file.find('\0'), std::string::npos);
    }
}

// A damaged file that cannot be mended is read as it stands: the start goes on to the menu.
TEST(DamagedConfig, ThatCannotBeWrittenIsReadAsItStands) {
    Suite s;
    // Byte 30 is replaced and the length stays the same. It lies in record 1, so the catalog name
    // in record 4 can still be read, and the menu shows MYCAT.
    const std::string damaged = kConfigured.substr(0, 30) + "\x01" + kConfigured.substr(31);
    s.configure(damaged);
    ReadOnlyFile readOnly(s.sm.file(kConfigFileName));
    // Some accounts, such as root on Unix, can write to a file in spite of its read-only mode. The
    // test would then prove nothing, so it is skipped.
    if (!readOnly.effective()) GTEST_SKIP() << "no way to make a file read-only here";
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.screen().text(4, 8, 11), "ZEBDEX V3.0");
    expectText(s.screen(), 20, 40, "MYCAT", 2);
    EXPECT_EQ(s.sm.read(kConfigFileName), damaged);
}

// ---- The error trap ----

// ZEBDEX with its local functions failing as the test asks.
class FailingZebdex : public Zebdex {
  public:
    using Zebdex::Zebdex;
    // The launcher creates the program object itself, so a test cannot pass settings to it and
    // they are held in static members. Two suites in one test share them: the second constructor
    // overwrites the first one's values, so the first suite must have run by then. failure must
    // hold a value before a local function is called.
    static inline std::optional<DosError> failure;
    static inline bool duringSortTest = false;
    static inline std::string lastTested;  // the name last tested for existence, when set

  protected:
    // Throws for whichever option gets here, after setting the state that the error trap will look
    // at. sortTest_ is set for T alone, so a failure under another option is not marked as part of
    // the sort test.
    Entry localFunction(char option) override {
        if (duringSortTest && option == 'T') sortTest_ = 1;
        if (!lastTested.empty()) lastName_ = lastTested;
        throw *failure;
    }
};

struct TrapSuite : Suite {
    TrapSuite(std::string_view script, DosError failure, bool duringSortTest = false,
              std::string lastTested = "")
        : Suite(script) {
        FailingZebdex::failure = failure;
        FailingZebdex::duringSortTest = duringSortTest;
        FailingZebdex::lastTested = std::move(lastTested);
        // Registered under the name of the real menu program, so the launcher starts the failing
        // one in its place.
        launcher.add("ZEBDEX", [](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<FailingZebdex>(m, c, l);
        });
        configure();
    }
};

TEST(ErrorTrap, InputPastTheEndOfTheConfigurationMakesItAnew) {
    // The configuration counts as failed when it is the name last tested or the failing
    // file; only error 62 makes it anew, through the configuration menu.
    struct Case {
        // The last row is a near miss: "ZEBDEX.CF" is the configuration's name without its final
        // letter, so a comparison by prefix would wrongly remake the file. The third row has the
        // right name but the wrong error.
        int error;
        const char* failing;
        std::string lastTested;  // empty: VOLIST, tested at start-up
        bool remade;
    } cases[] = {
        {62, kConfigFileName, "", true},
        {62, "FILCAT.DTA", kConfigFileName, true},
        {53, "FILCAT.DTA", kConfigFileName, false},
        {62, "FILCAT.DTA", "ZEBDEX.CF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " " + c.failing + " " + c.lastTested);
        // Where the file is remade, the keys after T fill in the configuration menu; otherwise the
        // main menu is still there and q ends the suite. This is why run() is expected to be false
        // in the first case and true in the second.
        const std::string script =
            c.remade ? "T<ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER><ENTER>new<ENTER>"
                     : "Tq";
        TrapSuite s(script, DosError(c.error, c.failing), false, c.lastTested);
        EXPECT_EQ(s.run(), !c.remade);
        // The log carries the name last tested for existence, not the file named in the error, so
        // the second row logs the configuration's name although FILCAT.DTA failed.
        const std::string name = c.lastTested.empty() ? "VOLIST" : c.lastTested;
        EXPECT_EQ(s.sm.read(kErrorLogFile), "12-21-1988,14:02:33,ZEBDEX.EXE,CHECK.LIST,-1 ," +
                                                name + ",ERROR > " + std::to_string(c.error) +
                                                "\r\n");
        if (c.remade) {
            // Made anew means that the old values are gone: record 1 is blank, the paths are the
            // defaults, and record 4 holds just the name typed now.
            EXPECT_EQ(
                s.sm.read(kConfigFileName),
                cfgFile(cfgRecord1(), "C:\\BBSLISTS", "C:\\CATARC", cfgRecord4({"", "", "NEW"})));
            expectText(s.screen(), 20, 40, "NEW", 2);
        } else {
            EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);
            expectText(s.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", 2);
        }
    }
}

// Error 62 on another file, with VOLIST as the name last tested, must not touch the configuration.
// D and T each fail and each add a line.
TEST(ErrorTrap, OtherFailuresAreLoggedAndTheKeysGoOn) {
    TrapSuite s("DTq", DosError(62, "FILCAT.DTA"));
    EXPECT_TRUE(s.run());
    const std::string line = "12-21-1988,14:02:33,ZEBDEX.EXE,CHECK.LIST,-1 ,VOLIST,ERROR > 62\r\n";
    EXPECT_EQ(s.sm.read(kErrorLogFile), line + line);
    EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);
    expectText(s.screen(), 12, 15, "THANKS FOR TRYING ZEBDEX", 2);
}

// The same error 53 is handled in two ways. While the sort test is marked as running, the set-up
// problem is explained on the screen and nothing is logged; without the mark it goes to the log.
TEST(ErrorTrap, FailureDuringTheSortTestShowsTheSetUpProblem) {
    TrapSuite s("T", DosError(53, "SORTED.FIL"), true);
    EXPECT_FALSE(s.run());
    for (const Placed& p : kSortProblem) expectText(s.screen(), p.row, p.col, p.text, p.colour);
    EXPECT_FALSE(s.sm.exists(kErrorLogFile));

    // A key opens the configuration menu, which leads back to the main menu; a later
    // failure there is logged, not taken for a sort problem.
    TrapSuite t("Tk" + acceptAllFields() + "D", DosError(53, "SORTED.FIL"), true);
    // T fails and shows the problem, k opens the configuration menu, and accepting its fields
    // leads back to the main menu, where D fails. The line in the log proves that the mark of the
    // sort test was cleared on the way.
    EXPECT_FALSE(t.run());
    expectText(t.screen(), 4, 8, "ZEBDEX V3.0", 9);
    EXPECT_EQ(t.sm.read(kErrorLogFile),
              "12-21-1988,14:02:33,ZEBDEX.EXE,CHECK.LIST,-1 ,VOLIST,ERROR > 53\r\n");
}

}  // namespace
}  // namespace zebdex::testing
