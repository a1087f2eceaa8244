/*
 * Runs the error handlers of core/errtrap.h and compares what they leave in the error log or on
 * the screen with texts written out in full. The log tests need only a report and the scripted
 * clock. The screen tests put a Library over a machine, leave old text or a cursor where it
 * matters, call one handler and read the cells back. Handlers that take a colour table get one
 * that shows which entry they used, and scripted keys stand for the user where a handler waits.
 */
#include "core/errtrap.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/screen_expect.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

// A colour table whose entries differ from their index, so a test sees which one was used.
std::array<int16_t, 16> markedColours() {
    std::array<int16_t, 16> colours{};
    // Entry n holds 0x10 + n, so an attribute of 0x14 expected below means entry 4 was used, and
    // 0x1F means entry 15.
    for (int n = 0; n < 16; ++n) colours[n] = static_cast<int16_t>(0x10 + n);
    return colours;
}

TEST(ErrorLog, LineWithAndWithoutProgramField) {
    // An empty first field is left out together with its comma, while an empty fourth one keeps
    // its place as ",,". The number carries a leading blank or minus sign and a trailing blank:
    // "-1 " and " 0 ".
    struct Case {
        TrapReport report;
        std::string line;
    } cases[] = {
        {{"ZEBDEX.EXE", "DO.CHAIN", -1, "ZEBREAD", 53},
         "12-21-1988,14:02:33,ZEBDEX.EXE,DO.CHAIN,-1 ,ZEBREAD,ERROR > 53"},
        {{"", "SORT.CATALOG", 0, "FILSORT1", 62},
         "12-21-1988,14:02:33,SORT.CATALOG, 0 ,FILSORT1,ERROR > 62"},
        {{"ZEBDEX.EXE", "CHECK.LIST", -1, "", 7},
         "12-21-1988,14:02:33,ZEBDEX.EXE,CHECK.LIST,-1 ,,ERROR > 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorLogLine("12-21-1988", "14:02:33", c.report), c.line);
}

TEST(ErrorLog, AppendsOneLinePerFailureWithTheClock) {
    ScriptedMachine sm;
    sm.write(kErrorLogFile, "old line\r\n");
    appendErrorLog(sm.machine(), {"ZEBDEX.EXE", "DO.CHAIN", -1, "ZEBLIST", 53});
    // 3600 seconds move the clock from 14:02:33 to 15:02:33, so the second line shows that the
    // time is read at each append.
    sm.console().advanceClock(3600);
    appendErrorLog(sm.machine(), {"", "COMPARE", 0, "HDSORT1", 71});
    EXPECT_EQ(sm.read(kErrorLogFile),
              "old line\r\n"
              "12-21-1988,14:02:33,ZEBDEX.EXE,DO.CHAIN,-1 ,ZEBLIST,ERROR > 53\r\n"
              "12-21-1988,15:02:33,COMPARE, 0 ,HDSORT1,ERROR > 71\r\n");
}

TEST(ErrorLog, CreatesTheLogWhenMissing) {
    ScriptedMachine sm;
    appendErrorLog(sm.machine(), {"", "X", 0, "Y", 24});
    EXPECT_EQ(sm.read(kErrorLogFile), "12-21-1988,14:02:33,X, 0 ,Y,ERROR > 24\r\n");
}

// A console that has no key for the first polls, and notes row 20 at every pause.
class BlinkConsole : public ScriptedConsole {
  public:
    // Counted down by each poll: with 3, three polls give an empty key and the fourth gives "k".
    // Below zero it goes on giving "k".
    int emptyPolls = 0;
    // Not owned, and null until the machine exists; pause() reads through it, so it must be set
    // before the wait starts.
    const Screen* screen = nullptr;
    std::vector<std::string> shown;
    Key readKey(int) override { return emptyPolls-- > 0 ? Key() : Key("k"); }
    void pause(int) override { shown.push_back(screen->text(20, 41, 37)); }
};

TEST(PrinterWait, BlinksUntilTheFirstKeyThenClearsTheMessage) {
    const std::string blanks(37, ' ');
    // One full blink. The second message is padded to the 37 columns of the first, so no tail of
    // the longer text stays behind it.
    const std::string cycle[] = {"Please turn on printer and try again.", blanks,
                                 "Press any key to continue.           ", blanks};
    for (int cycles : {0, 1, 3}) {
        TempDir dir;
        auto console = std::make_unique<BlinkConsole>();
        // Taken before the move: the machine then owns the console, but the object stays where it
        // is, so the reference holds while the machine lives.
        BlinkConsole& blink = *console;
        blink.emptyPolls = cycles;
        Machine machine(std::move(console),
                        std::make_unique<Dos>(DriveMap{{2, {dir.path(), {}}}}, 2, dir.path()),
                        std::make_unique<Printer>((dir.path() / "LPT1.PRN").string()));
        blink.screen = &machine.screen();
        Library lib(machine);
        // Fills columns 41 to 80. The message covers 41 to 77, so the last three X's must survive
        // the clearing, which happens even when the first poll finds a key.
        lib.printAt(std::string(40, 'X'), 20, 41, 7);

        printerWait(lib, markedColours());

        // Four pauses to each empty poll: the key is looked for once per blink, so 3 cycles note
        // 12 texts and 0 cycles none.
        ASSERT_EQ(blink.shown.size(), 4u * cycles);
        for (size_t i = 0; i < blink.shown.size(); ++i) EXPECT_EQ(blink.shown[i], cycle[i % 4]);
        EXPECT_EQ(blink.beeps, 4 * cycles);
        expectText(machine.screen(), 20, 41, blanks, 0x14);
        EXPECT_EQ(machine.screen().text(20, 78, 3), "XXX");
    }
}

TEST(UnrecoverableError, EachProgramsReport) {
    struct Case {
        const char* program;
        std::function<void(Library&)> report;
        std::string cursorLine;  // what appears at the cursor, row 3
        std::string nextLine;    // and on row 4
    } cases[] = {
        {"ZEBCOMP", [](Library& lib) { reportUnrecoverableZebcomp(lib, markedColours()); }, "", ""},
        {"ZEBDEX02", [](Library& lib) { reportUnrecoverableZebdex02(lib, markedColours(), 27); },
         "ERROR CODE =  27 ", ""},
        {"ZEBLIST",
         [](Library& lib) { reportUnrecoverableZeblist(lib, markedColours(), 53, 1400); },
         "ERROR CODE =  53 ", "AT LINE       1400 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ScriptedMachine sm;
        Library lib(sm.machine());
        lib.printAt("old screen", 1, 1, 7);
        // The code and line number are printed wherever the cursor stands, unlike the message,
        // which has its fixed place on row 20.
        sm.screen().locate(3, 1);
        c.report(lib);
        expectText(sm.screen(), 20, 41, "Unrecoverable error in program.", 0x14);
        // Padding to 40 columns makes an empty expectation mean a blank row, not an unchecked one.
        EXPECT_EQ(sm.screen().text(3, 1, 40), padRight(c.cursorLine, 40));
        EXPECT_EQ(sm.screen().text(4, 1, 40), padRight(c.nextLine, 40));
        // Only ZEBCOMP clears the screen first.
        EXPECT_EQ(sm.screen().text(1, 1, 10) == "old screen", c.cursorLine != "");
    }
}

TEST(DiskPrompt, TextsInTheCurrentColourThenTheKey) {
    struct Case {
        bool zebread;
        int error;
        std::string row12, row13;
    } cases[] = {
        {true, 71, "Ready drive:  A: then press any key.", ""},
        {true, 70, "Please remove write protect from floppy:", "then press any key."},
        {true, 64, "ERROR  64 at READ.DISK", ""},
        {false, 71, "Ready drive:  A: then press any key.", ""},
        {false, 70, "", ""},
        {false, 53, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + (c.zebread ? " ZEBREAD" : " ZEBDEX02"));
        ScriptedMachine sm("<ESC>");
        Library lib(sm.machine());
        sm.screen().setTextAttr(0x1E);
        // Both wait for the key even when the error has no text of its own, as the blank cases for
        // 70 and 53 show.
        Key key = c.zebread ? diskPromptZebread(lib, c.error, "A:", "READ.DISK")
                            : diskPromptZebdex02(lib, c.error, "A:");
        EXPECT_EQ(key, Key(1, kEsc));
        EXPECT_EQ(sm.screen().text(12, 41, 40), padRight(c.row12, 40));
        EXPECT_EQ(sm.screen().text(13, 41, 40), padRight(c.row13, 40));
        if (!c.row12.empty()) {
            EXPECT_EQ(sm.screen().at(12, 41).attr, 0x1E);
        }
    }
}

TEST(SortFailure, MessageThenAKey) {
    ScriptedMachine sm("k");
    Library lib(sm.machine());
    lib.printAt("old screen", 1, 1, 7);
    showSortFailure(lib, markedColours());
    // The one scripted key must have been used up, which shows that the message waits for it.
    EXPECT_EQ(sm.console().keysLeft(), 0u);
    EXPECT_EQ(sm.screen().text(1, 1, 10), std::string(10, ' '));
    const char* lines[] = {"  There appears to be a problem with your sort utility.",
                           "You need to run the 'TEST SORT UTILITY' function from  ",
                           "the main menu, which is where you will be going as soon",
                           "as you press a key."};
    for (int i = 0; i < 4; ++i) expectText(sm.screen(), 5 + i, 10, lines[i], 0x1F);
}

}  // namespace
}  // namespace zebdex::testing
