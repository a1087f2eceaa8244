/*
 * Writes to a Screen at its edges and reads the cells back, checking how teletype text wraps and
 * scrolls and how a scrolled rectangle is filled.
 */
#include "core/machine/screen.h"

#include <gtest/gtest.h>

namespace zebdex {
namespace {

TEST(ScreenTest, TeletypeWrapsAndScrollsAtTheBottom) {
    Screen screen;
    screen.setTextColor(14, 0);
    screen.clear();
    screen.locate(25, 79);
    screen.teletype("AB");
    // B filled the last cell; the cursor wrapped, so the screen scrolled once.
    EXPECT_EQ(screen.at(24, 79), (Cell{'A', 14}));
    EXPECT_EQ(screen.at(24, 80), (Cell{'B', 14}));
    EXPECT_EQ(screen.cursor().row, 25);
    EXPECT_EQ(screen.cursor().col, 1);
    // CR LF on row 25 scrolls again, so x ends up on row 24.
    screen.teletype("x\r\ny");
    EXPECT_EQ(screen.at(24, 1).ch, 'x');
    EXPECT_EQ(screen.at(25, 1).ch, 'y');
}

TEST(ScreenTest, ScrollUpFillsFreedLinesAndZeroClears) {
    Screen screen;
    screen.put(3, 5, {'Q', 7});
    screen.put(4, 5, {'R', 7});
    // The rectangle is given column first, unlike put and at: columns 5 to 6, rows 3 to 4.
    screen.scrollUp(5, 3, 6, 4, 1, 0x1E);
    EXPECT_EQ(screen.at(3, 5), (Cell{'R', 7}));
    EXPECT_EQ(screen.at(4, 5), (Cell{' ', 0x1E}));
    screen.scrollUp(5, 3, 6, 4, 0, 0x20);
    EXPECT_EQ(screen.at(3, 5), (Cell{' ', 0x20}));
    EXPECT_EQ(screen.at(3, 7), (Cell{' ', 7}));  // outside the rectangle
}

}  // namespace
}  // namespace zebdex
