// The main menu's own functions on the scripted machine: system status, help pages,
// delete catalog, sort test (with real GNU sort and other real tools as the sort utility)
// and the command shell (with a stand-in for the user's shell).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "core/config.h"
#include "core/errtrap.h"
#include "core/machine/directory_lock.h"
#include "support/config_records.h"
#include "support/menu_suite.h"
#include "support/screen_expect.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

// On the tinted colour table each text shows that it took its colour-table entry; the help
// windows' fixed colours do not.
struct TintedSuite : MenuSuite {
    // Prepares the suite without running it, so a test can still change files, BIOS facts or the
    // state of DOS before run(). Tests that need other sort settings pass their own configuration
    // as cfg.
    explicit TintedSuite(std::string_view script, const std::string& cfg = kConfigured)
        : MenuSuite(script) {
        configure(cfg);
        addRecorders();
        launcher.chain().activeMarker = "ACTIVE";
        launcher.chain().colours = tintedColours();
    }
};

// The colours in the list are entries of the colour table; tint() turns each into the one that the
// tinted table shows. Texts in fixed colours cannot be checked with this.
void expectPlaced(const Screen& screen, std::initializer_list<Placed> texts) {
    for (const Placed& p : texts) expectText(screen, p.row, p.col, p.text, tint(p.colour));
}

// The title at its place stands for the whole menu.
void expectMainMenu(const Screen& screen) {
    expectText(screen, 4, 8, "ZEBDEX V3.0", tint(9));
}

// ---- System status ----

TEST(SystemStatus, FactsAtTheirPlaces) {
    // The strings hold the leading blank with which the numbers are shown. A minor version keeps
    // its digits, so 3 and 30 give "3.30"; a major version of 0 is shown as "1.0" whatever the
    // minor is, here 5.
    struct Case {
        BiosInfo bios;
        int dosMajor, dosMinor;
        std::string memory, parallel, serial, game, version;
    } cases[] = {
        {{.memoryKb = 640, .parallelPorts = 1, .serialPorts = 2, .gamePorts = 0},
         3,
         30,
         " 640",
         " 1",
         " 2",
         " 0",
         "3.30"},
        {{.memoryKb = 256, .parallelPorts = 3, .serialPorts = 7, .gamePorts = 1},
         0,
         5,
         " 256",
         " 3",
         " 7",
         " 1",
         "1.0"},
        {{.memoryKb = 512, .parallelPorts = 0, .serialPorts = 0, .gamePorts = 0},
         5,
         0,
         " 512",
         " 0",
         " 0",
         " 0",
         "5.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        TintedSuite s("A");
        s.sm.console().biosInfo = c.bios;
        s.sm.machine().dos().setVersion(c.dosMajor, c.dosMinor);
        // The script ends while the display waits for a key, so run() returns with the display
        // still on the screen to be checked.
        EXPECT_FALSE(s.run());
        expectPlaced(s.screen(), {
                                     {6, 1, "MEMORY IN K:", 2},
                                     {7, 4, c.memory, 15},
                                     {9, 1, "PARALLEL PORTS:", 2},
                                     {10, 5, c.parallel, 15},
                                     {12, 1, "SERIAL PORTS:", 2},
                                     {13, 5, c.serial, 15},
                                     {15, 1, "GAME PORTS:", 2},
                                     {16, 5, c.game, 15},
                                     {6, 65, "INSERT:", 2},
                                     {9, 65, "CAPSLOCK:", 2},
                                     {12, 65, "NUMLOCK:", 2},
                                     {15, 65, "SCROLL LOCK:", 2},
                                     {13, 22, "Press ESC to return to Main Menu", 4},
                                     {16, 25, "DOS Version = ", 4},
                                     {16, 40, c.version, 2},
                                     {6, 18, "December 21,1988", 13},
                                     {6, 45, " 2:02:33 PM  ", 13},
                                 });
        // Nothing of the menu is left: the screen was cleared.
        EXPECT_EQ(s.screen().text(2, 1), std::string(80, ' '));
    }
}

// The number of bytes is the product of the three factors, shown with seven significant digits.
// 19531 * 512 = 9999872 still fits and is shown whole; 4 * 10368 * 512 = 21233664 has eight digits
// and becomes 2.123366E+07.
TEST(SystemStatus, FreeSpaceOfTheCurrentDriveInSinglePrecision) {
    // Sectors per cluster, free clusters and bytes per sector as DOS reports them.
    struct Case {
        // The factors reach 64 * 65535 * 512 = 2147450880 bytes at most in these cases. The case
        // of 2147450881 lies one byte above that, where the drive's own count has to take over.
        FreeSpace space;
        std::string shown;
    } cases[] = {
        {{4, 10368, 512}, " 2.123366E+07"},
        {{1, 9721, 127}, " 1234567"},
        {{1, 40000, 512}, " 2.048E+07"},  // more clusters than a signed 16-bit number holds
        {{64, 65535, 512}, " 2.147451E+09"},
        {{1, 19531, 512}, " 9999872"},
        {{1, 10000, 1000}, " 1E+07"},
        {{8, 0, 512}, " 0"},
        // More than the 2 GB the factors hold: the drive's own count.
        {dosFreeSpace(68'719'476'736), " 6.871948E+10"},
        {dosFreeSpace(3'000'000'000), " 3E+09"},
        {dosFreeSpace(2'147'450'881), " 2.147451E+09"},
        {dosFreeSpace(9'999'999), " 9999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TintedSuite s("A");
        // Drives are counted from 0 for A, so 2 is drive C, the current drive that the line names.
        s.sm.machine().dos().setFreeSpace(2, c.space);
        s.run();
        const std::string line = "Free space on drive C is " + c.shown + " bytes.";
        expectText(s.screen(), 24, 20, line, tint(2));
        // expectText() looks only at the characters it is given, so without this check a number
        // with more digits at its end would pass.
        EXPECT_EQ(s.screen().at(24, 20 + static_cast<int>(line.size())).ch, ' ');
    }
}

TEST(SystemStatus, LockKeysAndClockRefreshedWhileItWaits) {
    // Insert is the suite's own (an Ins read by the display toggles it); the other three
    // change on the keyboard, no key being read. Each shows on the next pass.
    struct Case {
        const char* keys;
        // "ON " has a trailing blank to be as wide as "OFF": when the state changes it covers the
        // last F of the old word.
        const char* insert;
        const char* caps;
        const char* num;
        const char* scroll;
    } cases[] = {
        {"", "OFF", "OFF", "OFF", "OFF"},
        {"<CAPS-LOCK>", "OFF", "ON ", "OFF", "OFF"},
        {"<INS><NUM-LOCK><SCROLL-LOCK>", "ON ", "OFF", "ON ", "ON "},
        {"<CAPS-LOCK><INS><INS><CAPS-LOCK><SCROLL-LOCK>", "OFF", "OFF", "OFF", "ON "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The wait gives the display one more pass after the last key. The lock states appear in
        // that pass, and the clock goes on from 2:02:33 to 2:02:34.
        TintedSuite s(std::string("A") + c.keys + "<WAIT>");
        EXPECT_FALSE(s.run());
        expectPlaced(s.screen(), {{7, 65, c.insert, 15},
                                  {10, 65, c.caps, 15},
                                  {13, 65, c.num, 15},
                                  {16, 65, c.scroll, 15},
                                  {6, 45, " 2:02:34 PM  ", 13}});
    }
}

TEST(SystemStatus, OnlyEscLeavesBackToTheMenu) {
    // Keys that would be menu options are read and ignored.
    TintedSuite s("A1x<F5><ENTER>q");
    // There is no ESC in this script. The q that would end the program at the main menu is
    // swallowed by the display, which is still there when the keys run out.
    EXPECT_FALSE(s.run());
    expectText(s.screen(), 6, 1, "MEMORY IN K:", tint(2));
    // The 1 would start another program from the menu; an empty list shows that none was reached.
    EXPECT_TRUE(s.arrivals.empty());

    TintedSuite t("A1xq<ESC>");
    EXPECT_FALSE(t.run());
    expectMainMenu(t.screen());
    // Row 24 held the line with the free space; the menu must not come back with a remainder of
    // it.
    EXPECT_EQ(t.screen().text(24, 1), std::string(80, ' '));
    EXPECT_TRUE(t.arrivals.empty());
}

// ---- Help pages ----

TEST(HelpPages, ThreePagesInTheirWindow) {
    // The first key opens the help, with # and Alt+H doing the same, and each key after it turns
    // one page. The number of k's thus tells which page is on the screen when the script ends.
    struct Case {
        const char* keys;
        std::string title;
        // Unlike the frame and the title, these lines take their colours from the table, so they
        // are compared through tint().
        std::vector<Placed> lines;
    } cases[] = {
        {"#",
         "[Main Menu options: Page 1 of 3]",
         {{2, 2, "1.  Catalog Disks ==>  This option is used to read filenames from diskettes or",
           15},
          {7, 2, "    THE DOS 'SORT' FILE MUST BE IN YOUR CURRENT DIRECTORY OR PATHED TO!!!!!", 15},
          {22, 2, "    until the 'LIST VOL/ID' option is added in Release 2.1!", 15},
          {24, 2, "            Press any key for next page:", 15}}},
        {"<ALT-H>k",
         "[Main Menu options: Page 2 of 3]",
         {{2, 2, "7.  Compare BBS file-lists ==>  This option allows you to compare downloaded",
           15},
          {18, 2, "A.  System Status Display ==> Use for a quick display of your system config.",
           15},
          {22, 2, "    ZEBDEX.", 15},
          {24, 2, "            Press any key for next page:", 15}}},
        {"#kk",
         "[Main Menu options: Page 3 of 3]",
         {{2, 2, "X.  Add comments from LISTA.DTA ==>  LISTA.DTA is the distributed file of", 15},
          {10, 2, "    deleting a volume in order to re-catalog it.", 15},
          {12, 2, "    NOTE:  In order for the two above options to correctly add descriptions",
           14},
          {13, 2, "    to your catalog list, you MUST select option '2' to sort your catalog!", 14},
          {16, 2, "    DOS level, but don't want to get out of ZEBDEX.", 15},
          {24, 2, "            Press any key to return to the program:", 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TintedSuite s(c.keys);
        EXPECT_FALSE(s.run());
        // The window's colours are fixed: light green on black, whatever the table holds.
        expectText(s.screen(), 1, 1, "\xC9", 10);
        // The title starts in column 2, directly after the corner, and is drawn in the frame's
        // fixed colour.
        expectText(s.screen(), 1, 2, c.title, 10);
        expectText(s.screen(), 25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 10);
        for (const Placed& p : c.lines)
            expectText(s.screen(), p.row, p.col, p.text, tint(p.colour));
        // The interior is cleared over the menu's frame.
        EXPECT_EQ(s.screen().text(23, 2, 78), std::string(78, ' '));
    }
}

TEST(HelpPages, ScreenAndCursorAfterTheLastPageAsBefore) {
    // A run without keys leaves the untouched main menu, which serves as the picture to compare
    // with.
    TintedSuite before("");
    before.run();
    // The third key after the opening closes the help. ESC is a key like any other here: it turns
    // the page and does not leave early, so three are needed as well.
    for (const char* keys : {"#kkk", "<ALT-H><ESC><ESC><ESC>"}) {
        SCOPED_TRACE(keys);
        TintedSuite s(keys);
        s.run();
        EXPECT_EQ(s.screen().memory(), before.screen().memory());
        EXPECT_EQ(s.screen().cursor(), before.screen().cursor());
    }
}

// ---- Delete catalog ----

// The files of a catalog in use; delete catalog may take only VOLIST and FILCAT.DTA.
const std::map<std::string, std::string> kCatalogFiles = {
    {"VOLIST", "VOLUMES\r\nDISK1      360K\r\n"},
    {"FILCAT.DTA", std::string(160, 'r')},
    {"SEARCH.PTR", "A, 1\r\n"},
    {"QUALIFY.DAT", "COMMAND .COM\r\n"},
    {"USER.DAT", "NOTE    .TXT my own note\r\n"},
    {"USER.DTA", std::string(52, 'u')},
    {"LISTA.DTA",
     "PKZIP\xA0"
     "archiver\r\n"},
    {"ERRORS.LOG", "12-01-1988,10:11:12,ZEBDEX.EXE,CHECK.LIST,-1 ,VOLIST,ERROR > 53\r\n"},
};

// Adds the files to the suite's directory. The configuration is not among them and stays as the
// constructor wrote it.
void writeCatalogFiles(MenuSuite& s) {
    for (const auto& [name, bytes] : kCatalogFiles) s.sm.write(name, bytes);
}

TEST(DeleteCatalog, WarningInItsBox) {
    TintedSuite s("D");
    EXPECT_FALSE(s.run());
    const std::string rule(76, '\xCD'), blank(76, ' ');
    expectPlaced(
        s.screen(),
        {
            {10, 2, "\xC9" + rule + "\xBB", 15},
            {11, 2, "\xBA     WARNING:  This function should only be used when preparing to", 15},
            {11, 79, "\xBA", 15},
            {12, 8, "create a new catalog.  Your current catalog should be archived", 15},
            {13, 8, "prior to using this function.  (It does not destroy the", 15},
            {14, 2, "\xBA     archived files--just cleans up the catalog.", 15},
            {14, 79, "\xBA", 15},
            {15, 2, "\xCC" + rule + "\xB9", 15},
            {16, 2, "\xBA", 15},
            {16, 8, "F1 == Perform the Delete             ESC ==> Abort to Main Menu", 15},
            {16, 79, "\xBA", 15},
            {17, 2, "\xC8" + rule + "\xBC", 15},
        });
    // A row of the main menu outside the box: the warning stands on a cleared screen, not over the
    // menu.
    EXPECT_EQ(s.screen().text(4, 1), std::string(80, ' '));  // the menu is gone
}

TEST(DeleteCatalog, EscChangesNoFile) {
    // Character keys and extended keys other than F1 are refused with two beeps each.
    TintedSuite s("Dx<ENTER><F2><ALT-H><ESC>");
    writeCatalogFiles(s);
    EXPECT_FALSE(s.run());
    // Four refused keys (x, Enter, F2 and Alt+H) at two beeps each make 8. The D that opens the
    // warning and the ESC that leaves it must be silent.
    EXPECT_EQ(s.sm.console().beeps, 8);
    expectMainMenu(s.screen());
    EXPECT_EQ(s.sm.read(kConfigFileName), kConfigured);
    for (const auto& [name, bytes] : kCatalogFiles) EXPECT_EQ(s.sm.read(name), bytes) << name;
}

TEST(DeleteCatalog, F1ClearsTheCatalogThenTheConfigurationMenuAsksForANewOne) {
    // With the catalog's files there and with VOLIST and FILCAT.DTA missing already.
    for (bool filesThere : {true, false}) {
        SCOPED_TRACE(filesThere);
        TintedSuite s("D<F1>");
        if (filesThere) writeCatalogFiles(s);
        if (filesThere) s.sm.write("MEMBERS.DTA", "\tDISK1\tA.ZIP\r\nX\t1\t\tF\r\n");
        if (!filesThere) std::filesystem::remove(s.sm.file("VOLIST"));
        EXPECT_FALSE(s.run());
        expectText(s.screen(), 2, 26, "ZEBDEX Configuration Menu", tint(14));
        EXPECT_EQ(s.sm.read(kConfigFileName),
                  cfgFile(cfgRecord1("NOT YET", "", "0", "0"), "C:\\BBSLISTS", "C:\\CATARC",
                          cfgRecord4({"ARC A", "ARC X", "", "SORT", "<", ">", "P3", "P4"})));
        EXPECT_FALSE(s.sm.exists("VOLIST"));
        EXPECT_FALSE(s.sm.exists("FILCAT.DTA"));
        EXPECT_FALSE(s.sm.exists("MEMBERS.DTA"));
        for (const auto& [name, bytes] : kCatalogFiles) {
            if (filesThere && name != "VOLIST" && name != "FILCAT.DTA") {
                EXPECT_EQ(s.sm.read(name), bytes) << name;
            }
        }

        std::string keys;
        for (int field = 1; field < 10; ++field) keys += "<ENTER>";
        s.sm.keys(keys + "newcat<ENTER>");
        EXPECT_FALSE(s.run());
        expectMainMenu(s.screen());
        expectPlaced(s.screen(),
                     {{20, 40, "NEWCAT", 2}, {20, 69, " 0", 2}, {21, 40, "NOT YET", 14}});
        EXPECT_EQ(s.sm.read("VOLIST"), "VOLUMES\r\n");
        EXPECT_EQ(s.sm.read("FILCAT.DTA"), "");
        EXPECT_EQ(s.sm.read(kConfigFileName).substr(192 + 32, 8), cfgField("NEWCAT", 8));
    }
}

// The configuration menu that follows the delete makes a new VOLIST whether it is the run's
// first pass through that menu or a later one, with the catalog's files there or gone.
TEST(DeleteCatalog, ANewVolumeListWhicheverWayTheMenuWasReached) {
    // "<ENTER>" is 7 characters long, so this takes one Enter away from those that accept the
    // whole menu. The field left over is the last one, where the new catalog name is typed.
    const std::string newName = acceptAllFields().substr(7) + "newcat<ENTER>";
    // What happens before the delete: nothing, one pass through the configuration menu by option
    // 8, or that pass followed by the status display.
    for (const std::string& before : std::vector<std::string>{"", "8" + acceptAllFields(),
                                                              "8" + acceptAllFields() + "A<ESC>"}) {
        for (bool filesThere : {true, false}) {
            SCOPED_TRACE(before + (filesThere ? " with files" : " without files"));
            // One script for everything: the delete, the configuration menu and the new name all
            // happen in a single run(), so whatever the program remembers from earlier passes is
            // still in force.
            TintedSuite s(before + "D<F1>" + newName);
            if (filesThere) writeCatalogFiles(s);
            if (!filesThere) std::filesystem::remove(s.sm.file("VOLIST"));
            EXPECT_FALSE(s.run());
            expectMainMenu(s.screen());
            expectPlaced(s.screen(), {{20, 40, "NEWCAT", 2}, {20, 69, " 0", 2}});
            EXPECT_EQ(s.sm.read("VOLIST"), "VOLUMES\r\n");
            EXPECT_EQ(s.sm.read("FILCAT.DTA"), "");
        }
    }
}

// ---- Sort test ----

Record4 withSort(const std::string& utility, const std::string& parm1, const std::string& parm2) {
    // The first parameter goes before the name of the input file and the second before that of the
    // output file. With "sort", "<" and ">" the command is sort < TOSORT.FIL > SORTED.FIL.
    return {"ARC A", "ARC X", "MYCAT", utility, parm1, parm2};
}

// The number in each text is its place after sorting: the digit comes before the letters, so "*1."
// is first and "*Z." last.
const char* const kUnsorted[] = {"*C. Line 4", "*Z. Line 8", "*1. Line 1", "*B. Line 3",
                                 "*R. Line 6", "*S. Line 7", "*A. Line 2", "*Q. Line 5"};
const char* const kSorted[] = {"*1. Line 1", "*A. Line 2", "*B. Line 3", "*C. Line 4",
                               "*Q. Line 5", "*R. Line 6", "*S. Line 7", "*Z. Line 8"};

// The first record has a real date and time, unlike the "NOT YET" that a delete leaves. Only the
// fourth record differs between the sort tests.
std::string configWith(const Record4& record4) {
    return cfgFile(cfgRecord1("12-01-1988", "10:11:12", "0", "0"), "C:\\BBSLISTS", "C:\\CATARC",
                   cfgRecord4(record4));
}

TEST(SortTest, AUtilityThatGivesEveryLineBackPasses) {
    // GNU sort as the DOS sort filter puts the lines in order; a utility that only copies
    // passes too, the user sees the wrong order.
    struct Case {
        const char* what;
        Record4 record4;
        // The eight lines expected in the right-hand column. For cat they are the unsorted ones:
        // the program checks that no line is lost or changed and leaves judging the order to the
        // user.
        const char* const* right;
    } cases[] = {
        {"GNU sort", withSort("sort", "<", ">"), kSorted},
        {"named in upper case", withSort("SORT", "<", ">"), kSorted},
        {"a copying utility", withSort("cat", "<", ">"), kUnsorted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TintedSuite s("T", configWith(c.record4));
        EXPECT_FALSE(s.run());
        expectText(s.screen(), 4, 1, "   UNSORTED:                               SORTED:", tint(4));
        // Rows 6 to 13 hold one line each, the input from column 4 and what the utility returned
        // from column 44.
        for (int n = 0; n < 8; ++n) {
            expectText(s.screen(), 6 + n, 4, kUnsorted[n], tint(7));
            expectText(s.screen(), 6 + n, 44, c.right[n], tint(7));
        }
        expectText(s.screen(), 24, 1,
                   "  All appeared OK.  Press any key to return to the main menu.", tint(14));
        std::string unsorted;
        for (const char* line : kUnsorted) unsorted += std::string(line) + "\r\n";
        // The work file is still there while the result is shown, with DOS line ends; it is
        // removed only after the key.
        EXPECT_EQ(s.sm.read("TOSORT.FIL"), unsorted);

        // A key: the work files go and the menu is back.
        s.sm.keys("T k");
        // run() begins at the main menu again, which is why the keys repeat the T before the one
        // that ends the result page.
        EXPECT_FALSE(s.run());
        expectMainMenu(s.screen());
        EXPECT_FALSE(s.sm.exists("TOSORT.FIL"));
        EXPECT_FALSE(s.sm.exists("SORTED.FIL"));
        EXPECT_FALSE(s.sm.exists(kErrorLogFile));
    }
}

// The output is judged by its content, not by how the command ended: head succeeds but returns 3
// of the 8 lines, and nl returns all 8 but with numbers in front, so none matches the input.
TEST(SortTest, AUtilityThatFailsLeadsToTheConfigurationMenu) {
    struct Case {
        const char* what;
        Record4 record4;
        bool sortedFile;  // whether the command made SORTED.FIL (it stays, as TOSORT.FIL does)
    } cases[] = {
        {"a missing utility", withSort("nosuchsrt", "<", ">"), true},  // made by the redirection
        {"no output file", withSort("sort", "", ""), false},
        {"too few lines", withSort("head", "-3 <", ">"), true},
        {"lines that are not the input's", withSort("nl", "<", ">"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TintedSuite s("T", configWith(c.record4));
        EXPECT_FALSE(s.run());
        for (const Placed& p : kSortProblem)
            expectText(s.screen(), p.row, p.col, p.text, tint(p.colour));
        // A failed sort test is reported on the screen alone and leaves no entry in the error log.
        EXPECT_FALSE(s.sm.exists(kErrorLogFile));

        // A key opens the configuration menu; afterwards the sort-test flag is down, so a
        // failure elsewhere is logged as any other.
        s.sm.keys("Tk" + acceptAllFields() + "1");
        // Without ZEBREAD option 1 must fail. This is the failure elsewhere whose log entry shows
        // that errors are treated normally again.
        s.launcher.remove("ZEBREAD");
        EXPECT_FALSE(s.run());
        expectMainMenu(s.screen());
        EXPECT_TRUE(s.sm.exists("TOSORT.FIL"));
        EXPECT_EQ(s.sm.exists("SORTED.FIL"), c.sortedFile);
        // The log is compared as a whole: it holds this one line and nothing from the sort tests
        // that failed before it.
        EXPECT_EQ(s.sm.read(kErrorLogFile),
                  "12-21-1988,14:02:33,ZEBDEX.EXE,DO.CHAIN,-1 ,ZEBREAD,ERROR > 53\r\n");
        // Accepting every field writes the same settings back, the failing sort utility included;
        // the failure itself changes nothing in the configuration.
        EXPECT_EQ(s.sm.read(kConfigFileName), configWith(c.record4));
    }
}

// ---- Command shell ----

// Makes SHELL a stand-in script for the life of the object.
class StandInShell {
  public:
    // The environment belongs to the whole process, so the old SHELL is saved first. The stream is
    // a temporary that is closed at the end of its statement; the script is therefore complete
    // before it is made executable and named in SHELL.
    explicit StandInShell(const std::string& body) {
        const char* old = std::getenv("SHELL");
        if (old) old_ = old;
        std::ofstream(path()) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
        setenv("SHELL", path().c_str(), 1);
    }
    // Runs before the members are destroyed, so SHELL no longer names the script when its
    // directory goes. A variable that was not set before is removed, not left empty.
    ~StandInShell() {
        if (old_)
            setenv("SHELL", old_->c_str(), 1);
        else
            unsetenv("SHELL");
    }
    std::filesystem::path path() const { return dir_.path() / "shell"; }
    // The script can write results beside itself, outside the suite's own directory, and the test
    // finds them with this.
    std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

  private:
    TempDir dir_;
    // Empty when SHELL was not set, which differs from a SHELL set to an empty text.
    std::optional<std::string> old_;
};

TEST(CommandShell, TheShellRunsInZebdexsDirectoryAndTheMenuComesBack) {
    // The script notes its starting directory, then changes to / and ends with 3. Neither the
    // change nor the exit code may have an effect on the program.
    StandInShell shell("pwd > \"$(dirname \"$0\")/ran-in\"; cd /; exit 3");
    TintedSuite s("Z");
    std::filesystem::create_directory(s.sm.file("CAT"));
    // Makes CAT the current DOS directory before the run. The configuration and the catalog are
    // written there, so the menu's figures show which directory is in use.
    ASSERT_TRUE(s.sm.machine().dos().changeDir("\\CAT"));
    std::ofstream(s.sm.file("CAT") / kConfigFileName) << kConfigured;
    // Three records of 80 bytes; the menu counts them as 3 files after the shell has ended.
    std::ofstream(s.sm.file("CAT") / "FILCAT.DTA") << std::string(3 * 80, 'r');
    EXPECT_FALSE(s.run());
    // The console is handed to the shell exactly once.
    EXPECT_EQ(s.sm.console().suspends, 1);
    std::string ranIn;
    std::getline(std::ifstream(shell.file("ran-in")), ranIn);
    // Compared with the canonical path, because pwd may give a temporary directory's path with its
    // symbolic links resolved.
    EXPECT_EQ(std::filesystem::path(ranIn), std::filesystem::canonical(s.sm.file("CAT")));
    expectMainMenu(s.screen());
    expectText(s.screen(), 20, 69, " 3", tint(2));
    EXPECT_EQ(s.sm.machine().dos().currentDir(), "CAT");
    EXPECT_EQ(s.screen().text(1), std::string(80, ' '));  // the notice is gone
}

// The suite goes on in the directory above and takes the lock there, so that a second copy
// started there is refused; a directory above that another copy holds is not this one's:
// it says so and ends, touching nothing there.
TEST(CommandShell, ADirectoryRemovedMeanwhileIsLeftForTheNearestOneAbove) {
    for (const bool heldAbove : {false, true}) {
        SCOPED_TRACE(heldAbove);
        StandInShell shell("here=$(pwd); cd .. && rm -rf \"$here\"");
        TintedSuite s("Z");
        std::filesystem::create_directories(s.sm.file("KEEP") / "CAT");
        ASSERT_TRUE(s.sm.machine().dos().changeDir("\\KEEP\\CAT"));
        std::ofstream(s.sm.file("KEEP") / "CAT" / kConfigFileName) << kConfigured;
        std::optional<DirectoryLock> other;
        if (heldAbove) other.emplace(s.sm.file("KEEP"));
        EXPECT_FALSE(s.run());
        EXPECT_FALSE(std::filesystem::exists(s.sm.file("KEEP") / "CAT"));
        EXPECT_EQ(s.sm.machine().dos().currentDir(), "KEEP");
        EXPECT_FALSE(s.sm.exists(kErrorLogFile));
        EXPECT_FALSE(std::filesystem::exists(s.sm.file("KEEP") / kErrorLogFile));
        if (heldAbove) {
            expectText(s.screen(), 12, 1, "\\KEEP is in use by another ZEBDEX.", tint(12));
            EXPECT_FALSE(std::filesystem::exists(s.sm.file("KEEP") / kConfigFileName));
            continue;
        }
        // Start-up's checks in the new directory: no configuration there, so its menu.
        expectText(s.screen(), 2, 26, "ZEBDEX Configuration Menu", tint(14));
        expectText(s.screen(), 6, 5, "C:\\KEEP\\BBSLISTS", 112);
        EXPECT_EQ(DirectoryLock(s.sm.file("KEEP")).state(), DirectoryLock::State::Busy);
    }
}

}  // namespace
}  // namespace zebdex::testing
