/*
 * Checks the library's string, packed-text, screen, keyboard, machine and DOS routines against
 * fixed expected results with GoogleTest. The text functions run over tables of cases, either as
 * parameterised suites or as loops over local arrays. The other tests wrap a Library around a
 * ScriptedMachine: the Library acts on that machine, and the test then looks at the same machine's
 * screen, console or Dos, or at the returned value. Screen rows and columns count from 1, and the
 * screen fixture starts from a page of dots so that a stray write shows. Every test gets a fresh
 * fixture, so the order of calls matters only within one test.
 */
#include "core/library.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <optional>
#include <vector>

#include "core/machine/dos_error.h"
#include "support/screen_expect.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

using testing::ScriptedMachine;

// The list fixes the length, so zero bytes inside it survive; a string made from a plain literal
// would end at the first zero. Values above 127 keep their bit pattern through the cast.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// ---- Strings ----

struct TrimCase {
    std::string text;
    // Works as two bits: 1 trims the left end, 2 the right end, 3 both and 0 neither.
    int16_t mode;
    std::string kept;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, KeepsTheCharactersTheModeDoesNotTrim) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(trimmed(c.text, c.mode), c.kept);
}

// The byte cases mark the border: 0, 9, 10, 13 and 32 are trimmed, while 33, the first code above
// the blank, is kept. Text made only of blanks trims to the empty string.
INSTANTIATE_TEST_SUITE_P(Library, TrimTest,
                         ::testing::Values(TrimCase{"   ", 3, ""}, TrimCase{"  AB  ", 1, "AB  "},
                                           TrimCase{"  AB  ", 2, "  AB"},
                                           TrimCase{"  AB  ", 3, "AB"},
                                           TrimCase{"  AB  ", 0, "  AB  "},
                                           TrimCase{bytes({0, 9, 'X', 13, 10, 0}), 3, "X"},
                                           TrimCase{bytes({'A', 33, 32}), 3, "A!"},
                                           TrimCase{"", 3, ""}));

struct FieldCase {
    std::string text;
    char delimiter;
    // Fields count from 1, but the offset found counts characters from 0.
    int n;
    size_t offset;
    size_t length;
};

class NthFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(NthFieldTest, FindsOffsetAndLength) {
    const FieldCase& c = GetParam();
    const TextField field = nthField(c.text, c.delimiter, c.n);
    EXPECT_EQ(field.offset, c.offset);
    EXPECT_EQ(field.length, c.length);
}

// In "A,,C" field 2 lies between the two commas, so it has offset 2 and length 0. Field 4 does not
// exist and gives offset 4, the text's length, again with length 0; an empty field and an absent
// one therefore differ in offset alone.
INSTANTIATE_TEST_SUITE_P(
    Library, NthFieldTest,
    ::testing::Values(FieldCase{"A,,C", ',', 1, 0, 1}, FieldCase{"A,,C", ',', 2, 2, 0},
                      FieldCase{"A,,C", ',', 3, 3, 1}, FieldCase{"A,,C", ',', 4, 4, 0},
                      FieldCase{"AB;CDE", ';', 2, 3, 3}, FieldCase{"", ',', 1, 0, 0}));

struct MonthCase {
    int16_t month;
    std::string name;
};

class MonthNameTest : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthNameTest, NamesTheMonth) {
    const MonthCase& c = GetParam();
    EXPECT_EQ(monthName(c.month), c.name);
}

// Months outside 1 to 12 give an empty name rather than an error; 0 and 13 test both edges.
INSTANTIATE_TEST_SUITE_P(Library, MonthNameTest,
                         ::testing::Values(MonthCase{9, "September"}, MonthCase{5, "May"},
                                           MonthCase{1, "January"}, MonthCase{12, "December"},
                                           MonthCase{0, ""}, MonthCase{13, ""}));

TEST(LibraryStrings, UpperCaseChangesOnlyLowerCaseLetters) {
    // The backquote and the brace are the codes just before 'a' and just after 'z', so they catch
    // a range that is one too wide. The bytes from 0x80 up must also stay as they are.
    std::string text =
        "az`{09!~ \x80\xE1\xFF"
        "Mixed";
    upperCase(text);
    EXPECT_EQ(text,
              "AZ`{09!~ \x80\xE1\xFF"
              "MIXED");
}

TEST(LibraryStrings, RemoveCharClosesTheGaps) {
    EXPECT_EQ(removeChar("A.B..C.", '.'), "ABC");
    EXPECT_EQ(removeChar("ABC", '.'), "ABC");
}

// fitText drops leading blanks before it fits the text to the width: "  AB" in width 5 becomes
// "AB" plus three blanks. padRight also cuts, so both return exactly the requested width in these
// cases.
TEST(LibraryStrings, FitTextBlanksAndCutsTheDestination) {
    struct Case {
        std::string source;
        size_t width;
        std::string fitted;
    } cases[] = {{"  AB", 5, "AB   "}, {"ABCDEFG", 3, "ABC"}, {"   ", 2, "  "}};
    for (auto& c : cases) EXPECT_EQ(fitText(c.source, c.width), c.fitted) << c.source;
    EXPECT_EQ(padRight("AB", 4), "AB  ");
    EXPECT_EQ(padRight("ABCDE", 3), "ABC");
}

// The attribute is blink * 128 + (background modulo 8) * 16 + (foreground modulo 16). Foreground
// 30 on 1 gives 0x80 + 0x10 + 0x0E = 0x9E, and background 9 counts as 1, so 7 on 9 gives 0x17.
TEST(LibraryStrings, MakeAttrSetsBlinkFromForegroundSixteen) {
    struct Case {
        int fg, bg, attr;
    } cases[] = {{14, 1, 0x1E}, {14 + 16, 1, 0x9E}, {7, 9, 0x17}, {15, 0, 0x0F}, {0, 7, 0x70}};
    for (auto& c : cases) EXPECT_EQ(makeAttr(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

// ---- Space-packed text ----

struct PackedCase {
    // A byte above 128 stands for the character 128 lower followed by one blank. The byte 128
    // opens a run of blanks, and the next byte minus 128, modulo 256, is the run's length.
    std::string packed;
    std::optional<size_t> length;  // none: damaged
    std::string plain;
};

class PackedTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedTest, LengthAndExpansion) {
    const PackedCase& c = GetParam();
    // The length must be right before the text is expanded, so a mismatch ends the test here.
    // Damaged input has no expansion to compare and stops at the return below.
    ASSERT_EQ(packedLength(c.packed), c.length);
    if (!c.length) return;
    EXPECT_EQ(unpackText(c.packed), c.plain);
}

// Traced: 193 is 'A' (65) plus a blank, and 160 is a blank plus a blank. After 128, the count 133
// means 5 blanks, 128 means none, and 126 wraps round to 254, so X, the run and Y make 256
// characters. A 128 with no count byte after it is damaged.
INSTANTIATE_TEST_SUITE_P(Library, PackedTest,
                         ::testing::Values(PackedCase{bytes({65, 128, 133}), 6, "A     "},
                                           PackedCase{bytes({65, 128}), std::nullopt, ""},
                                           PackedCase{bytes({160}), 2, "  "},
                                           PackedCase{bytes({193, 66}), 3, "A B"},
                                           PackedCase{bytes({128, 128}), 0, ""},
                                           PackedCase{bytes({'X', 128, 126, 'Y'}), 256,
                                                      "X" + std::string(254, ' ') + "Y"},
                                           // 259 runs of 127 blanks: longer than any string
                                           PackedCase{[] {
                                                          std::string runs;
                                                          // 259 * 127 = 32893 blanks, just over the signed
                                                          // 16-bit maximum of 32767; 258 runs would give 32766
                                                          // and stay below it.
                                                          for (int i = 0; i < 259; ++i)
                                                              runs += bytes({128, 255});
                                                          return runs;
                                                      }(),
                                                      std::nullopt, ""},
                                           PackedCase{"", 0, ""}));

TEST(LibraryPacking, PacksBlankRunsAsTheCommentListsHoldThem) {
    struct Case {
        // Of several possible encodings the packer must choose exactly these bytes. A single blank
        // is folded into the character before it ('A' + 128 = 193), but at the start of the text
        // it stays a plain blank. Two blanks become 160 and five become a run. A run holds at most
        // 127 blanks, so 128 of them give a full run (128, 255) and one plain blank.
        std::string plain, packed;
    } cases[] = {
        {"A B", bytes({193, 'B'})},
        {" A", " A"},
        {"A  B", bytes({'A', 160, 'B'})},
        {"A     ", bytes({'A', 128, 133})},
        {"  A", bytes({160, 'A'})},
        {std::string(128, ' ') + "Z", bytes({128, 255, ' ', 'Z'})},
    };
    for (auto& c : cases) EXPECT_EQ(packText(c.plain), c.packed) << c.plain;
}

TEST(LibraryPacking, PackedTextsExpandToTheirPlainText) {
    // These texts exercise the run limit and the edges: empty text, 130 blanks that exceed one run
    // of 127, 254 blanks that are exactly twice 127, and '~' before a blank, which packs to 126 +
    // 128 = 254, still within a byte.
    for (const std::string& plain :
         {std::string(), std::string("A"), std::string("WORD ONE  TWO   THREE    "),
          std::string(" X"), std::string(130, ' ') + "END", std::string(254, ' '),
          std::string("a b c d ~ ")}) {
        const std::string packed = packText(plain);
        ASSERT_EQ(packedLength(packed), plain.size()) << plain;
        EXPECT_EQ(unpackText(packed), plain);
    }
}

// ---- Screen ----

class LibraryScreen : public ::testing::Test {
  protected:
    // Must be declared before lib and screen, because members are initialised in declaration order
    // and both are built from it.
    ScriptedMachine rig;
    Library lib{rig.machine()};
    Screen& screen = rig.screen();
    static constexpr Cell kBackground{'.', 0x07};

    void SetUp() override {
        // Dots in attribute 7 differ from the blanks that windows, shadows and scrolling write, so
        // a cell that was touched cannot pass for an untouched one.
        Screen::Memory filled;
        filled.fill(kBackground);
        screen.load(filled);
        screen.locate(1, 1);
    }
};

struct PrintCase {
    std::string text;
    int row, col;
    int firstRow, firstCol;  // first and last cell written
    int lastRow, lastCol;
};

class PrintAtTest : public LibraryScreen, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintAtTest, WritesCellsInReadingOrderAndNothingElse) {
    const PrintCase& c = GetParam();
    // Only the low byte of the colour reaches the cells: 0x11E must be stored as 0x1E.
    lib.printAt(c.text, c.row, c.col, 0x11E);
    // Turns a 1-based row and column into an index into the 80-column cell memory: row 3, column 1
    // is 2 * 80 + 0 = 160. The loop can then treat text that runs over a line end as one unbroken
    // range.
    const int first = (c.firstRow - 1) * 80 + c.firstCol - 1;
    const int last = (c.lastRow - 1) * 80 + c.lastCol - 1;
    for (int i = 0; i < Screen::kCells; ++i) {
        const Cell cell = screen.memory()[i];
        if (i >= first && i <= last)
            ASSERT_EQ(cell, (Cell{static_cast<uint8_t>(c.text[i - first]), 0x1E})) << i;
        else
            ASSERT_EQ(cell, kBackground) << i;
    }
    // Printing goes straight to the cells and must leave the cursor where SetUp put it.
    EXPECT_EQ(screen.cursor().row, 1);
    EXPECT_EQ(screen.cursor().col, 1);
}

// Longer than one row, so it has to wrap. The letters cycle, so neighbouring cells differ and a
// shift by one cell is noticed.
const std::string k85 = [] {
    std::string s;
    for (int i = 0; i < 85; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}();

// The 85 characters fill row 3 and end at row 4, column 5. "XYZ" at column 79 of the last row
// loses its Z, with no scrolling and no wrap to the top. The empty text has its first cell (index
// 80) after its last (index 0), so no index falls in the range and the whole screen must stay
// untouched.
INSTANTIATE_TEST_SUITE_P(Library, PrintAtTest,
                         ::testing::Values(PrintCase{k85, 3, 1, 3, 1, 4, 5},
                                           PrintCase{"XYZ", 25, 79, 25, 79, 25, 80},
                                           PrintCase{"", 10, 10, 2, 1, 1, 1},
                                           PrintCase{"HI", 7, 80, 7, 80, 8, 1}));

TEST_F(LibraryScreen, PrintAtOnAnotherPageLeavesPageZeroAlone) {
    // The last argument is the page. Text sent to page 1 must not appear in the visible cells of
    // page 0.
    lib.printAt("HIDDEN", 1, 1, 14, 1);
    EXPECT_EQ(screen.at(1, 1), kBackground);
    rig.console().biosInfo.equipment = 0x30;  // monochrome: one page, the number is ignored
    lib.printAt("SHOWN", 1, 1, 15, 1);
    EXPECT_EQ(screen.text(1, 1, 5), "SHOWN");
}

TEST_F(LibraryScreen, PrintTextsTakesEachColourNumberFromTheTable) {
    const PlacedText texts[] = {
        {3, 5, 4, "RED"},
        {3, 9, 15, "WHITE"},
        {20, 70, 18, "MASKED"},  // colour numbers count modulo 16, as colour 2
    };
    // In this table colours 4 and 2 both come out as attribute 7, while 15 stays 15. The second
    // pass, with the tinted table, therefore checks that 18 is looked up as 18 - 16 = 2.
    const ColourTable mono = buildColourTable(7);
    lib.printTexts(texts, mono);
    EXPECT_EQ(screen.text(3, 5, 9), "RED.WHITE");
    EXPECT_EQ(screen.text(20, 70, 6), "MASKED");
    EXPECT_EQ(screen.at(3, 5).attr, 7);
    EXPECT_EQ(screen.at(3, 9).attr, 15);
    EXPECT_EQ(screen.at(20, 75).attr, 7);
    EXPECT_EQ(screen.at(3, 8), kBackground);  // nothing between the texts
    lib.printTexts(texts, testing::tintedColours());
    testing::expectText(screen, 3, 5, "RED", testing::tint(4));
    testing::expectText(screen, 3, 9, "WHITE", testing::tint(15));
    testing::expectText(screen, 20, 70, "MASKED", testing::tint(2));
    EXPECT_EQ(screen.cursor().row, 1);
    EXPECT_EQ(screen.cursor().col, 1);
}

TEST_F(LibraryScreen, WindowWithShadowOnTheWholeScreen) {
    // The four numbers are the left, top, right and bottom of the interior; the frame lies one
    // cell outside, here columns 2 to 79 and rows 2 to 23. After the title come the frame style,
    // the options (2 asks for the shadow), the foreground and the background.
    lib.window(3, 3, 78, 22, "HELP", 2, 2, 14, 1);
    const uint8_t win = 0x1E, shade = 14;
    auto is = [&](int r, int c, int ch, uint8_t attr) {
        EXPECT_EQ(screen.at(r, c), (Cell{static_cast<uint8_t>(ch), attr})) << r << "," << c;
    };
    is(2, 2, 201, win);
    is(2, 79, 187, win);
    is(23, 2, 200, win);
    is(23, 79, 188, win);
    // The title sits in brackets directly after the corner, and the horizontal line resumes behind
    // it.
    EXPECT_EQ(screen.text(2, 3, 7), "[HELP]" + std::string(1, static_cast<char>(205)));
    is(2, 78, 205, win);
    is(23, 40, 205, win);
    for (int r = 3; r <= 22; ++r) {
        is(r, 2, 186, win);
        is(r, 79, 186, win);
        for (int c = 3; c <= 78; ++c) is(r, c, ' ', win);
    }
    // The shadow: column 1 of rows 3 to 23 and row 24 from column 1 to 77, nothing else.
    for (int r = 1; r <= 25; ++r) {
        // The shadow is the frame moved two columns left and one row down: columns 0 to 77, rows 3
        // to 24. Column 0 is off the screen, so only column 1 shows on the left.
        for (int c : {1, 80}) {
            bool shadow = c == 1 && r >= 3 && r <= 24;
            if (shadow)
                is(r, c, ' ', shade);
            else
                EXPECT_EQ(screen.at(r, c), kBackground) << r << "," << c;
        }
    }
    for (int c = 1; c <= 80; ++c) {
        if (c <= 77)
            is(24, c, ' ', shade);
        else
            EXPECT_EQ(screen.at(24, c), kBackground) << c;
        EXPECT_EQ(screen.at(1, c), kBackground) << c;
        EXPECT_EQ(screen.at(25, c), kBackground) << c;
    }
}

TEST_F(LibraryScreen, WindowFrameStyles) {
    struct Case {
        int style;
        // Style 0 draws a frame of blanks, and style 9 gives the same characters as style 4.
        std::vector<int> chars;  // top-left, horizontal, top-right, vertical, bottom-left,
                                 // bottom-right
    } cases[] = {{0, {32, 32, 32, 32, 32, 32}},       {1, {218, 196, 191, 179, 192, 217}},
                 {2, {201, 205, 187, 186, 200, 188}}, {3, {214, 196, 183, 186, 211, 189}},
                 {4, {213, 205, 184, 179, 212, 190}}, {9, {213, 205, 184, 179, 212, 190}}};
    for (auto& c : cases) {
        // An interior of columns 11 to 13 and rows 5 to 6 puts the frame at columns 10 to 14 and
        // rows 4 to 7, which is where the cells below are read. Each style overwrites the frame of
        // the one before.
        lib.window(11, 5, 13, 6, "", c.style, 0, 7, 0);
        const int got[] = {screen.at(4, 10).ch, screen.at(4, 12).ch, screen.at(4, 14).ch,
                           screen.at(5, 10).ch, screen.at(7, 10).ch, screen.at(7, 14).ch};
        EXPECT_EQ(std::vector<int>(std::begin(got), std::end(got)), c.chars) << c.style;
        EXPECT_EQ(screen.at(6, 14).ch, c.chars[3]);
    }
    // No shadow without options 2.
    EXPECT_EQ(screen.at(5, 8), kBackground);
    // With a shadow, rows 5 and 8 at column 8 would be its upper and lower left corners.
    EXPECT_EQ(screen.at(8, 8), kBackground);
}

TEST_F(LibraryScreen, WindowTitleOnlyWhenItFitsWithRoom) {
    struct Case {
        std::string title;
        std::string top;  // columns 10 to 17 of the top line
    } cases[] = {{"ABC", "\xC9[ABC]\xCD\xBB"}, {"ABCD", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB"}};
    for (auto& c : cases) {
        // "ABC" takes 5 of the 6 interior columns with its brackets and leaves one line character.
        // "ABCD" would fill all 6, so the title is dropped whole rather than shortened. The second
        // call must also wipe out the first title.
        lib.window(11, 5, 16, 6, c.title, 2, 0, 15, 4);  // interior width 6
        EXPECT_EQ(screen.text(4, 10, 8), c.top) << c.title;
        EXPECT_EQ(screen.at(4, 11).attr, 0x4F);
    }
}

TEST_F(LibraryScreen, WindowShadowIsClippedAtTheBottomAndLeft) {
    // Row 20, column 0 would have the same linear index as row 19, column 80, so a shadow without
    // column clipping would show up at the right edge. The bottom shadow would be on row 26 and is
    // dropped too.
    lib.window(2, 20, 10, 24, "", 2, 2, 14, 0);
    // Frame rows 19 and 25; the left shadow would be at column -1 and 0: not drawn, and
    // no cell of the row above is hit by a wrap-around.
    EXPECT_EQ(screen.at(19, 80), kBackground);
    EXPECT_EQ(screen.at(25, 1).ch, 200);
    EXPECT_EQ(screen.at(25, 11).ch, 188);
    EXPECT_EQ(screen.at(24, 80), kBackground);
}

TEST_F(LibraryScreen, ScrollWindowUsesTheAttributeAtTheTopLeftAndMovesTheCursor) {
    screen.put(5, 10, Cell{'A', 0x1F});
    screen.put(6, 10, Cell{'B', 0x07});
    screen.put(7, 10, Cell{'C', 0x07});
    // Scrolls columns 10 to 12 of rows 5 to 7 up by one line. The attribute for the freed row has
    // to be read before the move: 0x1F belonged to A, which is scrolled out.
    lib.scrollWindow(10, 5, 12, 7, 1);
    EXPECT_EQ(screen.at(5, 10).ch, 'B');
    EXPECT_EQ(screen.at(6, 10).ch, 'C');
    EXPECT_EQ(screen.at(7, 10), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.at(7, 12), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.at(7, 13), kBackground);
    EXPECT_EQ(screen.cursor().row, 5);
    EXPECT_EQ(screen.cursor().col, 10);
    // A count of 0 clears the whole window instead of leaving it unmoved.
    lib.scrollWindow(10, 5, 12, 7, 0);
    EXPECT_EQ(screen.at(5, 10), (Cell{' ', 0x07}));  // B's attribute was at the top left
    EXPECT_EQ(screen.at(6, 11), (Cell{' ', 0x07}));
}

TEST_F(LibraryScreen, SaveAndRestoreScreenCopyAllCells) {
    lib.printAt("SAVED", 25, 76, 14);
    ScreenBuffer buffer{};
    lib.saveScreen(buffer);
    // Clearing in between proves that the cells come back from the buffer. The text ends in the
    // last cell of the screen, so a copy that stops short would be noticed.
    screen.clear();
    lib.restoreScreen(buffer);
    EXPECT_EQ(screen.text(25, 76, 5), "SAVED");
    EXPECT_EQ(screen.at(1, 1), kBackground);
}

// A scope ended normally puts back every cell and the cursor (place, visibility, shape);
// nested scopes each put back what they found. A scope left by an exception keeps what
// was drawn.
TEST_F(LibraryScreen, SavedScreenPutsTheScreenAndTheCursorBack) {
    lib.printAt("UNDER THE WINDOW", 12, 30, 0x1E);
    // A hidden cursor with an unusual shape makes the comparison at the end cover more than its
    // position.
    screen.setCursor(Cursor{7, 9, false, 0, 7});
    const ScreenBuffer before = screen.memory();
    const Cursor cursor = screen.cursor();
    {
        // The object needs a name: an unnamed one would be destroyed at the end of this statement,
        // before anything was drawn.
        const SavedScreen outer(lib);
        lib.window(2, 2, 79, 24, "HELP", 2, 2, 10, 0);
        screen.setCursor(Cursor{24, 40, true, 6, 7});
        // Taken by value, so it keeps the window as it was while the inner scope clears and
        // redraws the screen.
        ScreenBuffer withWindow = screen.memory();
        {
            const SavedScreen inner(lib);
            screen.clear();
            lib.printAt("NOTICE", 1, 1, 15);
            screen.locate(3, 3);
        }
        EXPECT_EQ(screen.memory(), withWindow);
        EXPECT_EQ(screen.cursor(), (Cursor{24, 40, true, 6, 7}));
    }
    EXPECT_EQ(screen.memory(), before);
    EXPECT_EQ(screen.cursor(), cursor);

    try {
        const SavedScreen saved(lib);
        lib.printAt("LEFT BY A FAILURE", 1, 1, 15);
        // Stack unwinding destroys the saved screen here as well, but with an exception in flight
        // it must not restore, so the text is still there after the catch.
        throw DosError(doserr::kDiskFull, "X");
    } catch (const DosError&) {
    }
    EXPECT_EQ(screen.text(1, 1, 17), "LEFT BY A FAILURE");
}

// ---- Keyboard and machine ----

TEST(LibraryMachine, LockKeysAndFlushKeys) {
    ScriptedMachine rig("<INS>abc");
    Library lib(rig.machine());
    rig.console().lockStates = LockStates{true, false, true};
    // Must come before lockKeys, since the insert state changes when the key is read. It takes
    // only the Ins key from the script and leaves "abc" for flushKeys to discard.
    rig.machine().pollKey();  // Ins toggles the insert state
    const LockKeys locks = lib.lockKeys();
    EXPECT_TRUE(locks.insert);
    EXPECT_TRUE(locks.caps);
    EXPECT_FALSE(locks.num);
    EXPECT_TRUE(locks.scroll);
    lib.flushKeys();
    EXPECT_EQ(rig.console().keysLeft(), 0u);
}

TEST(LibraryMachine, EquipmentAndVideoMode) {
    ScriptedMachine rig;
    Library lib(rig.machine());
    // The memory size and port counts all differ, so two swapped fields would fail the test.
    rig.console().biosInfo = BiosInfo{7, 0x30, 512, 2, 3, 1};
    const Equipment equipment = lib.equipment();
    EXPECT_EQ(equipment.memoryKb, 512);
    EXPECT_EQ(equipment.parallelPorts, 2);
    EXPECT_EQ(equipment.serialPorts, 3);
    EXPECT_EQ(equipment.gamePorts, 1);
    EXPECT_FALSE(lib.colourVideo());
    // Only the video mode changes, with the equipment value still 0x30, so colourVideo has to
    // follow the mode: 7 is monochrome and 3 is colour.
    rig.console().biosInfo.videoMode = 3;
    EXPECT_TRUE(lib.colourVideo());
}

// ---- Drives, directories and files ----

class LibraryDos : public ::testing::Test {
  protected:
    // Declared before rig, whose drive map needs its path; being destroyed in reverse order, the
    // directory also outlives the machine that uses it. Drive numbers count from 0, so 0 is A and
    // 2 is C.
    testing::TempDir floppy;  // drive A:
    ScriptedMachine rig{"", DriveMap{{0, DriveMapping{floppy.path(), {}}}}};
    Library lib{rig.machine()};
    Dos& dos = rig.machine().dos();
};

TEST_F(LibraryDos, FreeSpaceOfValidCurrentAndInvalidDrives) {
    struct Case {
        // A letter counts in either case and with or without a colon, and "@" is accepted too. An
        // unknown drive gives no value, so the loop must skip it before reading the sizes.
        std::string drive;
        bool valid;
    } cases[] = {{"C", true}, {"c:", true}, {"@", true}, {"a", true}, {"Q", false}};
    for (auto& c : cases) {
        const std::optional<FreeSpace> space = lib.driveFreeSpace(c.drive);
        ASSERT_EQ(space.has_value(), c.valid) << c.drive;
        if (!space) continue;
        EXPECT_GT(space->sectorsPerCluster, 0) << c.drive;
        EXPECT_GT(space->bytesPerSector, 0) << c.drive;
    }
}

TEST_F(LibraryDos, VersionAndCurrentDrive) {
    const DosVersion version = lib.dosVersion();
    EXPECT_EQ(version.major, dos.versionMajor());
    EXPECT_EQ(version.minor, dos.versionMinor());
    EXPECT_EQ(lib.currentDrive(), 'C');
    lib.selectDrive("a");
    EXPECT_EQ(lib.currentDrive(), 'A');
}

TEST_F(LibraryDos, CurrentDirAfterDirectoriesMadeAndChanged) {
    // The root reads as an empty string, and other directories come back without drive or leading
    // backslash.
    EXPECT_EQ(lib.currentDir(), "");
    EXPECT_TRUE(lib.createDir("SUB"));
    EXPECT_FALSE(lib.createDir("SUB"));
    EXPECT_FALSE(lib.changeDir("NOPE"));
    EXPECT_TRUE(lib.changeDir("SUB"));
    EXPECT_EQ(lib.currentDir(), "SUB");
}

TEST_F(LibraryDos, DirExistsLeavesDriveAndDirectoriesAsTheyWere) {
    ASSERT_TRUE(dos.makeDir("C:\\SUB"));
    ASSERT_TRUE(dos.makeDir("C:\\SUB\\DEEP"));
    // Gives C: a current directory of its own, so "DEEP" and "c:DEEP" can be told from paths that
    // start at the root. "c:DEEP" must be found even while A: is the current drive.
    ASSERT_TRUE(dos.changeDir("C:\\SUB"));
    struct Case {
        int currentDrive;
        std::string path;
        bool result;
    } cases[] = {
        {2, "C:\\", true},        {0, "C:\\", true},  {2, "DEEP", true},
        {2, "\\SUB\\DEEP", true}, {2, "NOPE", false}, {0, "c:DEEP", true},
        {2, "A:\\", true},        {2, "Q:\\", false}, {0, "C:\\NOPE", false},
    };
    for (auto& c : cases) {
        // Set again for each case, so that the checks below show the probe restored the current
        // drive and the directories of both drives, for paths that exist and for those that do
        // not.
        dos.selectDrive(c.currentDrive);
        EXPECT_EQ(lib.dirExists(c.path), c.result) << c.path;
        EXPECT_EQ(dos.currentDrive(), c.currentDrive) << c.path;
        EXPECT_EQ(dos.currentDir(2), "SUB") << c.path;
        EXPECT_EQ(dos.currentDir(0), "") << c.path;
    }
}

TEST_F(LibraryDos, FileExists) {
    rig.write("THERE.DAT", "x");
    struct Case {
        std::string name;
        int16_t result;
    } cases[] = {{"THERE.DAT", kTrue}, {"there.dat", kTrue}, {"GONE.DAT", kFalse}};
    for (auto& c : cases) {
        // The answer comes back through this reference; the starting 5 must be replaced by kTrue
        // or kFalse on every call.
        int16_t result = 5;
        lib.fileExists(c.name, result);
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(LibraryDos, FindFirstAndTheEntryRoutines) {
    // 0x18005 bytes need both halves of the 32-bit size: 1 * 65536 + 32773 = 98309. A low word
    // taken as signed would read as -32763 and spoil the sum.
    rig.write("BIG.TXT", std::string(0x18005, 'x'));  // low word above 32767
    std::tm tm{};
    // Years count from 1900 and months from 0 in std::tm, so 90 and 2 mean March 1990. A tm_isdst
    // of -1 lets mktime work out summer time itself.
    tm.tm_year = 90;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    // Has to follow the write, which would otherwise set the file's time to the present.
    ASSERT_EQ(utime(rig.file("BIG.TXT").c_str(), &times), 0);

    EXPECT_EQ(lib.findFirst("", 0), -1);
    // The entry routines below take no argument: they describe the match that this search found,
    // so it must succeed first.
    ASSERT_EQ(lib.findFirst("*.TXT", 0), 0);

    EXPECT_EQ(lib.entryName(), "BIG.TXT");
    EXPECT_EQ(lib.entryAttr(), dosattr::kArchive);
    EXPECT_EQ(lib.entrySize(), 0x18005u);
    EXPECT_EQ(lib.entryBytes(), 0x18005u);
    const DosDate date = lib.entryDate();
    EXPECT_EQ(date.month, 3);
    EXPECT_EQ(date.day, 15);
    EXPECT_EQ(date.year, 1990);

    // No second file matches, which gives DOS error 18 (no more files). A first search with no
    // match gives 2 (file not found) instead.
    EXPECT_EQ(lib.findNext(), 18);
    EXPECT_EQ(lib.findFirst("*.NON", 0), 2);
}

TEST_F(LibraryDos, CreateFileMakesNormalFilesAndLabels) {
    rig.write("OLD.DAT", "content");
    EXPECT_EQ(lib.createFile("OLD.DAT", 0), 0);
    EXPECT_TRUE(rig.exists("OLD.DAT"));
    EXPECT_EQ(rig.read("OLD.DAT"), "");  // an existing file is truncated

    // A host directory drive without a label takes one for the run; a second is refused.
    EXPECT_EQ(lib.createFile("C:MYDISK", dosattr::kVolume), 0);
    EXPECT_EQ(rig.machine().dos().volumeLabel(2), "MYDISK");
    EXPECT_NE(lib.createFile("C:OTHER", dosattr::kVolume), 0);
    EXPECT_EQ(rig.machine().dos().volumeLabel(2), "MYDISK");
    EXPECT_FALSE(rig.exists("MYDISK"));
    EXPECT_FALSE(rig.exists("OTHER"));
}

}  // namespace
}  // namespace zebdex
