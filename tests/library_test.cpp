/*
 * Checks the Library routines by running them on known input and comparing what they leave in
 * their output parameters, on the screen and in DOS. The string and packing routines are free
 * functions and need no setup. The others go through a Library built on a ScriptedMachine, whose
 * screen, console and DOS are then inspected directly. Cases sit in tables, run either as
 * parameterized tests or in a loop within one test. Many output variables begin with an odd value
 * such as 99 or 5, so that a routine that writes nothing is noticed.
 */
#include "core/library.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <vector>

#include "core/machine/dos_error.h"
#include "support/screen_expect.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

using testing::ScriptedMachine;

// Builds a string from character codes. A list can hold zero bytes, at which a plain literal would
// end, and the cast keeps codes above 127 as the same eight bits even where char is signed.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// ---- Strings ----

struct TrimCase {
    std::string text;
    // 1 cuts on the left, 2 on the right, 3 on both sides and 0 on neither, as the four rows with
    // "  AB  " show.
    int16_t mode;
    std::string kept;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

// trim works in place: the kept characters move to the front and length says how many of them
// count. With "  AB  " and mode 1 the text still has 6 characters, length is 4 and the first four
// are "AB  ". What stands behind the length is left open here.
TEST_P(TrimTest, KeepsTheCharactersLeftOfTheLength) {
    const TrimCase& c = GetParam();
    std::string text = c.text;
    int16_t length = 99;
    trim(text, c.mode, length);
    EXPECT_EQ(text.size(), c.text.size());  // the storage never grows or shrinks
    EXPECT_EQ(text.substr(0, length), c.kept);
    // The form that returns a string must agree with the in-place form on the same input.
    EXPECT_EQ(trimmed(c.text, c.mode), c.kept);
}

// Zero, tab, CR and LF are cut just as blanks are, while code 33, the exclamation mark, is the
// first above the blank and has to stay. An all-blank text and an empty one both leave nothing.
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
    std::string delimiter;
    // Fields count from 1, and so do the positions in start.
    int16_t n;
    int16_t start;
    int16_t length;
};

class NthFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Both outputs begin at 77, which lets the row with an empty delimiter prove that start was not
// written while length became -1.
TEST_P(NthFieldTest, FindsStartAndLength) {
    const FieldCase& c = GetParam();
    int16_t start = 77, length = 77;
    nthField(c.text, c.delimiter, c.n, start, length);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
}

// In "A,,C" field 2 is empty and lies before the second comma, so it starts at 3 with length 0.
// Field 4 does not exist: start is 5, one past the four characters, and length is 0. The delimiter
// ";x" still splits "AB;CDE" at the semicolon, so it is not searched for as a whole; field 2 then
// starts at 4 and has 3 characters.
INSTANTIATE_TEST_SUITE_P(
    Library, NthFieldTest,
    ::testing::Values(FieldCase{"A,,C", ",", 1, 1, 1}, FieldCase{"A,,C", ",", 2, 3, 0},
                      FieldCase{"A,,C", ",", 3, 4, 1}, FieldCase{"A,,C", ",", 4, 5, 0},
                      FieldCase{"AB;CDE", ";x", 2, 4, 3}, FieldCase{"", ",", 1, 1, 0},
                      FieldCase{"A,B", "", 1, 77, -1}));  // no delimiter: start untouched

struct MonthCase {
    int16_t month;
    std::string name;
};

class MonthNameTest : public ::testing::TestWithParam<MonthCase> {};

// The name goes to the front of a buffer that keeps its size, and the stars behind it must
// survive: May gives length 3 and leaves six stars. Callers therefore have to use length and not
// the buffer size.
TEST_P(MonthNameTest, WritesTheNameIntoTheBuffer) {
    const MonthCase& c = GetParam();
    std::string buffer(9, '*');
    int16_t length = 99;
    monthName(buffer, length, c.month);
    EXPECT_EQ(buffer.size(), 9u);
    EXPECT_EQ(buffer.substr(0, length), c.name);
    EXPECT_EQ(buffer.substr(length), std::string(9 - length, '*'));
}

// September has nine letters and fills the buffer exactly. 0 and 13 lie just outside the valid
// months and give length 0 with the buffer untouched.
INSTANTIATE_TEST_SUITE_P(Library, MonthNameTest,
                         ::testing::Values(MonthCase{9, "September"}, MonthCase{5, "May"},
                                           MonthCase{1, "January"}, MonthCase{12, "December"},
                                           MonthCase{0, ""}, MonthCase{13, ""}));

// The backquote and the brace are the neighbours of a and z in the character set, so they catch a
// range that is one too wide. Bytes from 0x80 up must stay as they are.
TEST(LibraryStrings, UpperCaseChangesOnlyLowerCaseLetters) {
    std::string text =
        "az`{09!~ \x80\xE1\xFF"
        "Mixed";
    upperCase(text);
    EXPECT_EQ(text,
              "AZ`{09!~ \x80\xE1\xFF"
              "MIXED");
}

// The four dots go and A, B and C close up at the front, giving length 3, while the string keeps
// its 7 characters. The removal works although the second argument holds more than the one
// character.
TEST(LibraryStrings, RemoveCharClosesTheGapsInPlace) {
    std::string text = "A.B..C.";
    int16_t length = 0;
    removeChar(text, ".x", length);
    EXPECT_EQ(text.size(), 7u);
    EXPECT_EQ(text.substr(0, length), "ABC");
}

// The size of the destination sets the width. Leading blanks of the source are dropped first, then
// the rest is cut or filled with blanks: "  AB" into five places gives "AB   ".
TEST(LibraryStrings, FitTextBlanksAndCutsTheDestination) {
    struct Case {
        std::string source, destination, fitted;
    } cases[] = {{"  AB", "xxxxx", "AB   "}, {"ABCDEFG", "xxx", "ABC"}, {"   ", "xx", "  "}};
    for (auto& c : cases) {
        fitText(c.source, c.destination);
        EXPECT_EQ(c.destination, c.fitted) << c.source;
    }
    // padRight returns exactly the asked width, so it also cuts text that is too long.
    EXPECT_EQ(padRight("AB", 4), "AB  ");
    EXPECT_EQ(padRight("ABCDE", 3), "ABC");
}

// The low four bits of the foreground and the low three of the background, shifted up by four,
// form the attribute; a foreground from 16 up adds 0x80. For 30 on 1 that is 0x0E + 0x10 + 0x80 =
// 0x9E. Background 9 counts as 1, so 7 on 9 gives 0x17.
TEST(LibraryStrings, MakeAttrSetsBlinkFromForegroundSixteen) {
    struct Case {
        int16_t fg, bg, attr;
    } cases[] = {{14, 1, 0x1E}, {14 + 16, 1, 0x9E}, {7, 9, 0x17}, {15, 0, 0x0F}, {0, 7, 0x70}};
    for (auto& c : cases) {
        int16_t attr = 0;
        makeAttr(c.fg, c.bg, attr);
        EXPECT_EQ(attr, c.attr) << c.fg << "," << c.bg;
    }
}

// ---- Space-packed text ----

struct PackedCase {
    // A byte below 128 stands for itself. One above 128 is the character 128 lower followed by a
    // blank, so 193 is "A " and 160 is two blanks. 128 itself announces a run of blanks, whose
    // length is the next byte with its top bit flipped: 133 means 5 and 126 means 254.
    std::string packed;
    // Size of the expanded text, or -1 when a 128 ends the text and its count byte is lacking.
    int16_t length;
    std::string plain;
};

class PackedTest : public ::testing::TestWithParam<PackedCase> {};

// The two routines work as a pair: packedLength measures first, the caller makes a buffer of that
// size, and unpackText fills it. The assertion stops the test before a buffer of the wrong size is
// used.
TEST_P(PackedTest, LengthAndExpansion) {
    const PackedCase& c = GetParam();
    int16_t length = 0;
    packedLength(c.packed, length);
    ASSERT_EQ(length, c.length);
    // A length of -1 cannot be used as a buffer size, because it would turn into a huge unsigned
    // number.
    if (length < 0) return;
    std::string buffer(length, '*');
    unpackText(c.packed, buffer);
    EXPECT_EQ(buffer, c.plain);
}

// The first row reads as A plus a run of 133 - 128 = 5 blanks, 6 characters in all. A run may also
// have count 0, as {128, 128} shows, and the 254 blanks between X and Y are the longest run tried
// here.
INSTANTIATE_TEST_SUITE_P(Library, PackedTest,
                         ::testing::Values(PackedCase{bytes({65, 128, 133}), 6, "A     "},
                                           PackedCase{bytes({65, 128}), -1, ""},
                                           PackedCase{bytes({160}), 2, "  "},
                                           PackedCase{bytes({193, 66}), 3, "A B"},
                                           PackedCase{bytes({128, 128}), 0, ""},
                                           PackedCase{bytes({'X', 128, 126, 'Y'}), 256,
                                                      "X" + std::string(254, ' ') + "Y"},
                                           PackedCase{"", 0, ""}));

// A single blank is folded into the letter before it, so "A B" takes two bytes, but a single blank
// at the start has no such letter and stays plain. Two blanks become 160 and five a counted run.
// Of 128 blanks before the Z, 127 go into one run with count byte 255 and the last one follows as
// a plain blank.
TEST(LibraryPacking, PacksBlankRunsAsTheCommentListsHoldThem) {
    struct Case {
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

// Packing and expanding must give back the same text. The samples mix single, double and longer
// runs, and 130 and 254 blanks need more than the 127 that packText puts into one run.
TEST(LibraryPacking, PackedTextsExpandToTheirPlainText) {
    for (const std::string& plain :
         {std::string(), std::string("A"), std::string("WORD ONE  TWO   THREE    "),
          std::string(" X"), std::string(130, ' ') + "END", std::string(254, ' '),
          std::string("a b c d ~ ")}) {
        const std::string packed = packText(plain);
        int16_t length = 0;
        packedLength(packed, length);
        ASSERT_EQ(length, static_cast<int16_t>(plain.size())) << plain;
        std::string buffer(length, '*');
        unpackText(packed, buffer);
        EXPECT_EQ(buffer, plain);
    }
}

// ---- Screen ----

class LibraryScreen : public ::testing::Test {
  protected:
    // The rig must be declared before lib and screen, since members are built in declaration order
    // and both of these take their value from it.
    ScriptedMachine rig;
    Library lib{rig.machine()};
    Screen& screen = rig.screen();
    static constexpr Cell kBackground{'.', 0x07};

    // Every cell starts as a dot, not a blank, so that blanks drawn by a routine can be told from
    // cells it left alone. The cursor starts at 1,1 so that later checks can see whether it moved.
    void SetUp() override {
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

// The whole screen is compared, which also catches stray writes. The attribute is passed as 0x11E
// and only its low byte, 0x1E, may reach the cells.
TEST_P(PrintAtTest, WritesCellsInReadingOrderAndNothingElse) {
    const PrintCase& c = GetParam();
    lib.printAt(c.text, c.row, c.col, 0x11E);
    // Turns a row and column counted from 1 into an index counted from 0 in lines of 80: row 3,
    // column 1 becomes 160.
    const int first = (c.firstRow - 1) * 80 + c.firstCol - 1;
    const int last = (c.lastRow - 1) * 80 + c.lastCol - 1;
    for (int i = 0; i < Screen::kCells; ++i) {
        const Cell cell = screen.memory()[i];
        if (i >= first && i <= last)
            ASSERT_EQ(cell, (Cell{static_cast<uint8_t>(c.text[i - first]), 0x1E})) << i;
        else
            ASSERT_EQ(cell, kBackground) << i;
    }
    // Printing writes straight to the cells and must not move the cursor.
    EXPECT_EQ(screen.cursor().row, 1);
    EXPECT_EQ(screen.cursor().col, 1);
}

// 85 characters are five more than a line holds, so printed from column 1 of row 3 they end in
// column 5 of row 4. The repeating alphabet makes a shifted cell visible.
const std::string k85 = [] {
    std::string s;
    for (int i = 0; i < 85; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}();

// Text past the right edge goes on in the next row, but the Z of "XYZ" would fall behind the last
// cell of the screen and is dropped. For the empty text the first cell gets index 80 and the last
// index 0, so no cell lies in the range and the whole screen must be background.
INSTANTIATE_TEST_SUITE_P(Library, PrintAtTest,
                         ::testing::Values(PrintCase{k85, 3, 1, 3, 1, 4, 5},
                                           PrintCase{"XYZ", 25, 79, 25, 79, 25, 80},
                                           PrintCase{"", 10, 10, 2, 1, 1, 1},
                                           PrintCase{"HI", 7, 80, 7, 80, 8, 1}));

// Page 1 is a separate page in the colour setup, so page 0 has to keep its dots.
TEST_F(LibraryScreen, PrintAtOnAnotherPageLeavesPageZeroAlone) {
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
    // With this table colours 4 and 18 both come out as attribute 7 and 15 stays 15. That cannot
    // tell 4 from 2, so the texts are printed again with a tinted table that gives each of them
    // its own attribute.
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

// The numbers passed are the left, top, right and bottom of the interior, and the frame lies one
// cell outside: rows 2 and 23, columns 2 and 79. The shadow is the frame's shape moved two columns
// left and one row down, which puts it in columns 0 to 77 and rows 3 to 24; column 0 is off the
// screen.
TEST_F(LibraryScreen, WindowWithShadowOnTheWholeScreen) {
    lib.window(3, 3, 78, 22, "HELP", 2, 2, 14, 1);
    // The window is 14 on background 1, while the shadow keeps foreground 14 on background 0.
    const uint8_t win = 0x1E, shade = 14;
    auto is = [&](int r, int c, int ch, uint8_t attr) {
        EXPECT_EQ(screen.at(r, c), (Cell{static_cast<uint8_t>(ch), attr})) << r << "," << c;
    };
    is(2, 2, 201, win);
    is(2, 79, 187, win);
    is(23, 2, 200, win);
    is(23, 79, 188, win);
    // The title stands in brackets right after the corner, and the line goes on behind it.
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
        // Only the two outermost columns are looked at here, as the frame and interior cover the
        // rest of these rows and were checked above.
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

// Style 9, which has no row of its own characters, comes out like style 4.
TEST_F(LibraryScreen, WindowFrameStyles) {
    struct Case {
        int style;
        std::vector<int> chars;  // top-left, horizontal, top-right, vertical, bottom-left,
                                 // bottom-right
    } cases[] = {{0, {32, 32, 32, 32, 32, 32}},       {1, {218, 196, 191, 179, 192, 217}},
                 {2, {201, 205, 187, 186, 200, 188}}, {3, {214, 196, 183, 186, 211, 189}},
                 {4, {213, 205, 184, 179, 212, 190}}, {9, {213, 205, 184, 179, 212, 190}}};
    for (auto& c : cases) {
        // An interior of columns 11 to 13 and rows 5 to 6 puts the frame corners at 4,10 and 7,14,
        // the cells read below.
        lib.window(11, 5, 13, 6, "", c.style, 0, 7, 0);
        const int got[] = {screen.at(4, 10).ch, screen.at(4, 12).ch, screen.at(4, 14).ch,
                           screen.at(5, 10).ch, screen.at(7, 10).ch, screen.at(7, 14).ch};
        EXPECT_EQ(std::vector<int>(std::begin(got), std::end(got)), c.chars) << c.style;
        EXPECT_EQ(screen.at(6, 14).ch, c.chars[3]);
    }
    // No shadow without options 2.
    EXPECT_EQ(screen.at(5, 8), kBackground);
    EXPECT_EQ(screen.at(8, 8), kBackground);
}

TEST_F(LibraryScreen, WindowTitleOnlyWhenItFitsWithRoom) {
    struct Case {
        std::string title;
        std::string top;  // columns 10 to 17 of the top line
    } cases[] = {{"ABC", "\xC9[ABC]\xCD\xBB"}, {"ABCD", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB"}};
    for (auto& c : cases) {
        // The brackets add two characters and at least one cell of line must remain. "ABC" takes 5
        // of the 6 cells and is shown; "ABCD" would take all 6, so the title is left out and the
        // line is drawn unbroken.
        lib.window(11, 5, 16, 6, c.title, 2, 0, 15, 4);  // interior width 6
        EXPECT_EQ(screen.text(4, 10, 8), c.top) << c.title;
        EXPECT_EQ(screen.at(4, 11).attr, 0x4F);
    }
}

TEST_F(LibraryScreen, WindowShadowIsClippedAtTheBottomAndLeft) {
    lib.window(2, 20, 10, 24, "", 2, 2, 14, 0);
    // Frame rows 19 and 25; the left shadow would be at column -1 and 0: not drawn, and
    // no cell of the row above is hit by a wrap-around.
    EXPECT_EQ(screen.at(19, 80), kBackground);
    EXPECT_EQ(screen.at(25, 1).ch, 200);
    EXPECT_EQ(screen.at(25, 11).ch, 188);
    // Row 25, column 0 would have the same index as this cell, so it shows whether the left side
    // is clipped before the index is worked out.
    EXPECT_EQ(screen.at(24, 80), kBackground);
}

// The attribute must be read before the rows move: A's 0x1F fills the new bottom row although A
// itself scrolls away. The cursor ends at the window's top left corner.
TEST_F(LibraryScreen, ScrollWindowUsesTheAttributeAtTheTopLeftAndMovesTheCursor) {
    screen.put(5, 10, Cell{'A', 0x1F});
    screen.put(6, 10, Cell{'B', 0x07});
    screen.put(7, 10, Cell{'C', 0x07});
    lib.scrollWindow(10, 5, 12, 7, 1);
    EXPECT_EQ(screen.at(5, 10).ch, 'B');
    EXPECT_EQ(screen.at(6, 10).ch, 'C');
    EXPECT_EQ(screen.at(7, 10), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.at(7, 12), (Cell{' ', 0x1F}));
    EXPECT_EQ(screen.at(7, 13), kBackground);
    EXPECT_EQ(screen.cursor().row, 5);
    EXPECT_EQ(screen.cursor().col, 10);
    // Zero lines clears the whole window instead of leaving it as it is.
    lib.scrollWindow(10, 5, 12, 7, 0);
    EXPECT_EQ(screen.at(5, 10), (Cell{' ', 0x07}));  // B's attribute was at the top left
    EXPECT_EQ(screen.at(6, 11), (Cell{' ', 0x07}));
}

// The text ends in the very last cell, row 25, column 80, so a copy that stops short is noticed.
TEST_F(LibraryScreen, SaveAndRestoreScreenCopyAllCells) {
    lib.printAt("SAVED", 25, 76, 14);
    ScreenBuffer buffer{};
    lib.saveScreen(buffer);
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
    // A hidden cursor with its own place and shape, so that a restore that misses one of these
    // parts shows up below.
    screen.setCursor(Cursor{7, 9, false, 0, 7});
    const ScreenBuffer before = screen.memory();
    const Cursor cursor = screen.cursor();
    {
        // The object needs a name: an unnamed one would end at once and put the screen back before
        // the window is drawn.
        const SavedScreen outer(lib);
        lib.window(2, 2, 79, 24, "HELP", 2, 2, 10, 0);
        screen.setCursor(Cursor{24, 40, true, 6, 7});
        ScreenBuffer withWindow = screen.memory();
        {
            const SavedScreen inner(lib);
            screen.clear();
            lib.printAt("NOTICE", 1, 1, 15);
            screen.locate(3, 3);
        }
        // The inner scope gives back the window and the cursor set after it was drawn, not the
        // state the outer scope saved.
        EXPECT_EQ(screen.memory(), withWindow);
        EXPECT_EQ(screen.cursor(), (Cursor{24, 40, true, 6, 7}));
    }
    EXPECT_EQ(screen.memory(), before);
    EXPECT_EQ(screen.cursor(), cursor);

    // The saved object is also destroyed when the exception passes through, so its end has to tell
    // this case from a normal one.
    try {
        const SavedScreen saved(lib);
        lib.printAt("LEFT BY A FAILURE", 1, 1, 15);
        throw DosError(doserr::kDiskFull, "X");
    } catch (const DosError&) {
    }
    EXPECT_EQ(screen.text(1, 1, 17), "LEFT BY A FAILURE");
}

// ---- Keyboard and machine ----

TEST(LibraryMachine, LockKeysAndFlushKeys) {
    ScriptedMachine rig("<INS>abc");
    Library lib(rig.machine());
    // Caps and scroll are on and num is off. Insert is not among these states; it comes from the
    // Ins key polled next.
    rig.console().lockStates = LockStates{true, false, true};
    rig.machine().pollKey();  // Ins toggles the insert state
    int16_t insert = 0, caps = 0, num = 9, scroll = 0;
    lib.lockKeys(insert, caps, num, scroll);
    EXPECT_EQ(insert, kTrue);
    EXPECT_EQ(caps, kTrue);
    EXPECT_EQ(num, kFalse);
    EXPECT_EQ(scroll, kTrue);
    // The three letters are still waiting, since just the Ins key was taken.
    lib.flushKeys();
    EXPECT_EQ(rig.console().keysLeft(), 0u);
}

// Video mode 7 counts as no colour and mode 3 as colour. The sizes and counts are passed on as the
// BIOS data holds them.
TEST(LibraryMachine, EquipmentAndVideoMode) {
    ScriptedMachine rig;
    Library lib(rig.machine());
    rig.console().biosInfo = BiosInfo{7, 0x30, 512, 2, 3, 1};
    int16_t memory = 0, parallel = 0, serial = 0, game = 0, colour = 5;
    lib.equipment(memory, parallel, serial, game);
    EXPECT_EQ(memory, 512);
    EXPECT_EQ(parallel, 2);
    EXPECT_EQ(serial, 3);
    EXPECT_EQ(game, 1);
    lib.videoMode(colour);
    EXPECT_EQ(colour, kFalse);
    rig.console().biosInfo.videoMode = 3;
    lib.videoMode(colour);
    EXPECT_EQ(colour, kTrue);
}

// ---- Drives, directories and files ----

class LibraryDos : public ::testing::Test {
  protected:
    // Must stand before the rig, which takes its path; it is then also destroyed after the rig.
    testing::TempDir floppy;  // drive A:
    ScriptedMachine rig{"", DriveMap{{0, DriveMapping{floppy.path(), {}}}}};
    Library lib{rig.machine()};
    Dos& dos = rig.machine().dos();

    // Appends the zero byte that ends a path for DOS.
    std::string nul(const std::string& s) { return s + '\0'; }
};

// The drive letter works in either case, with or without a colon. "@", the character before A,
// means the current drive. A drive that is not mapped is reported by -1 in the first output.
TEST_F(LibraryDos, FreeSpaceOfValidCurrentAndInvalidDrives) {
    struct Case {
        std::string drive;
        bool valid;
    } cases[] = {{"C", true}, {"c:", true}, {"@", true}, {"a", true}, {"Q", false}};
    for (auto& c : cases) {
        int16_t spc = 0, clusters = 0, bps = 0;
        lib.freeSpace(c.drive, spc, clusters, bps);
        if (c.valid) {
            EXPECT_GT(spc, 0) << c.drive;
            EXPECT_GT(bps, 0) << c.drive;
        } else {
            EXPECT_EQ(spc, -1) << c.drive;
        }
    }
}

TEST_F(LibraryDos, VersionAndCurrentDrive) {
    int16_t major = 0, minor = 0;
    lib.dosVersion(major, minor);
    EXPECT_EQ(major, dos.versionMajor());
    EXPECT_EQ(minor, dos.versionMinor());
    // The two characters are overwritten in place, so the string already has to be this long.
    std::string drive = "X:";
    lib.currentDrive(drive);
    EXPECT_EQ(drive, "C:");
    lib.selectDrive("a");
    lib.currentDrive(drive);
    EXPECT_EQ(drive, "A:");
}

// In the root the length is 0, and in C:\SUB it is 3 because neither drive nor leading backslash
// is included. The zero byte behind the name is written as well, but length leaves it out. Error
// is 0 or 1 here: making a directory twice or entering one that does not exist gives 1.
TEST_F(LibraryDos, CurrentDirLengthAndTerminator) {
    std::string buffer(64, '\0');
    int16_t length = 99, error = 9;
    lib.currentDir(buffer, length);
    EXPECT_EQ(length, 0);
    lib.createDir(nul("SUB"), error);
    EXPECT_EQ(error, 0);
    lib.createDir(nul("SUB"), error);
    EXPECT_EQ(error, 1);
    lib.changeDir(nul("NOPE"), error);
    EXPECT_EQ(error, 1);
    lib.changeDir(nul("SUB"), error);
    EXPECT_EQ(error, 0);
    lib.currentDir(buffer, length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer.substr(0, 4), std::string("SUB") + '\0');
    EXPECT_EQ(buffer.size(), 64u);
}

// Each drive keeps its own current directory: "c:DEEP" is looked up under C:\SUB even while A: is
// current. The drive and both directories are compared after each path, found or not, because a
// lookup that changes directory has to undo it in both cases.
TEST_F(LibraryDos, DirExistsLeavesDriveAndDirectoriesAsTheyWere) {
    ASSERT_TRUE(dos.makeDir("C:\\SUB"));
    ASSERT_TRUE(dos.makeDir("C:\\SUB\\DEEP"));
    ASSERT_TRUE(dos.changeDir("C:\\SUB"));
    struct Case {
        int currentDrive;
        std::string path;
        int16_t result;
    } cases[] = {
        {2, "C:\\", kTrue},        {0, "C:\\", kTrue},  {2, "DEEP", kTrue},
        {2, "\\SUB\\DEEP", kTrue}, {2, "NOPE", kFalse}, {0, "c:DEEP", kTrue},
        {2, "A:\\", kTrue},        {2, "Q:\\", kFalse}, {0, "C:\\NOPE", kFalse},
    };
    for (auto& c : cases) {
        dos.selectDrive(c.currentDrive);
        int16_t result = 5;
        lib.dirExists(nul(c.path), result);
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_EQ(dos.currentDrive(), c.currentDrive) << c.path;
        EXPECT_EQ(dos.currentDir(2), "SUB") << c.path;
        EXPECT_EQ(dos.currentDir(0), "") << c.path;
    }
}

// The name may come with or without its closing zero byte, and case does not matter.
TEST_F(LibraryDos, FileExists) {
    rig.write("THERE.DAT", "x");
    struct Case {
        std::string name;
        int16_t result;
    } cases[] = {{nul("THERE.DAT"), kTrue}, {"there.dat", kTrue}, {nul("GONE.DAT"), kFalse}};
    for (auto& c : cases) {
        int16_t result = 5;
        lib.fileExists(c.name, result);
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(LibraryDos, FindFirstAndTheEntryRoutines) {
    rig.write("BIG.TXT", std::string(0x18005, 'x'));  // low word above 32767
    std::tm tm{};
    // Years count from 1900 and months from 0, so this is 15 March 1990. Noon keeps the day away
    // from midnight, and -1 lets mktime decide about summer time.
    tm.tm_year = 90;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    utimbuf times{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(utime(rig.file("BIG.TXT").c_str(), &times), 0);

    int16_t result = 5;
    // An empty name is refused with -1, a value apart from the DOS codes 2 and 18 seen at the end.
    lib.findFirst(nul(""), 0, result);
    EXPECT_EQ(result, -1);
    lib.findFirst(nul("*.TXT"), 0, result);
    ASSERT_EQ(result, 0);

    // The entry routines describe the last match, so a successful findFirst must come before them.
    // A buffer of 11 is refused although "BIG.TXT" would fit, as a full DOS name can take 8 + 1 +
    // 3 = 12 characters.
    std::string shortBuffer(11, '*'), buffer(12, '*');
    int16_t length = 0;
    lib.entryName(shortBuffer, length);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(shortBuffer, std::string(11, '*'));
    lib.entryName(buffer, length);
    EXPECT_EQ(buffer.substr(0, length), "BIG.TXT");
    EXPECT_EQ(buffer.substr(length), "*****");

    int16_t attr = 0, low = 0, high = 0, month = 0, day = 0, year = 0;
    lib.entryAttr(attr);
    EXPECT_EQ(attr, dosattr::kArchive);
    lib.entrySize(low, high);
    // 0x18005 splits into high word 1 and low word 0x8005. As a signed 16-bit number the low word
    // is 32773 - 65536 = -32763, the same as 5 - 32768, so a caller must add 65536 to a negative
    // low word.
    EXPECT_EQ(low, 5 - 32768);
    EXPECT_EQ(high, 1);
    lib.entryDate(month, day, year);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 15);
    EXPECT_EQ(year, 1990);

    // There is one match, so the next search ends with 18, no more files, while a first search
    // without a match gives 2, file not found.
    lib.findNext(result);
    EXPECT_EQ(result, 18);
    lib.findFirst(nul("*.NON"), 0, result);
    EXPECT_EQ(result, 2);
}

TEST_F(LibraryDos, CreateFileMakesNormalFilesAndLabels) {
    rig.write("OLD.DAT", "content");
    int16_t handle = 0, error = 9;
    lib.createFile(nul("OLD.DAT"), 0, handle, error);
    EXPECT_EQ(error, 0);
    EXPECT_NE(handle, 0);
    // The handle belongs to the caller and is closed before the file is read back.
    lib.closeFile(handle);
    EXPECT_TRUE(rig.exists("OLD.DAT"));
    EXPECT_EQ(rig.read("OLD.DAT"), "");  // an existing file is truncated

    // A host directory drive without a label takes one for the run; a second is refused.
    lib.createFile(nul("C:MYDISK"), dosattr::kVolume, handle, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(rig.machine().dos().volumeLabel(2), "MYDISK");
    lib.createFile(nul("C:OTHER"), dosattr::kVolume, handle, error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(rig.machine().dos().volumeLabel(2), "MYDISK");
    // A label lives in the DOS layer and must not show up as a file in the host directory.
    EXPECT_FALSE(rig.exists("MYDISK"));
    EXPECT_FALSE(rig.exists("OTHER"));
}

}  // namespace
}  // namespace zebdex
