/*
 * Keeps the text screen in memory as character and attribute cells, with rows and columns counted
 * from 1. Changes to cells and cursor run through change(), which holds the lock, advances the
 * generation and then calls the listener; a display compares generations to see whether it is up
 * to date. The methods ending in Unlocked, and newline, expect the lock to be held already and so
 * can call one another.
 */
#include "core/machine/screen.h"

#include <algorithm>

namespace zebdex {

namespace {
bool inside(int row, int col) {
    return row >= 1 && row <= Screen::kRows && col >= 1 && col <= Screen::kCols;
}
int index(int row, int col) {
    return (row - 1) * Screen::kCols + (col - 1);
}
}  // namespace

Screen::Screen() {
    cells_.fill(Cell{});
}

// The listener is called after the lock is released, so it may call snapshot() without deadlock.
// The generation advances even if the new contents equal the old.
template <class Change>
void Screen::change(Change&& apply) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        apply();
        ++generation_;
    }
    if (listener_) listener_();
}

Screen::Snapshot Screen::snapshot() const {
    // One lock covers all three, so the cells, cursor and generation belong together.
    std::lock_guard<std::mutex> hold(lock_);
    return {cells_, cursor_, generation_};
}

Cell Screen::at(int row, int col) const {
    return inside(row, col) ? cells_[index(row, col)] : Cell{};
}

// Cells are stored directly: a terminal has no retrace to wait for, so the colour
// adapter's retrace-synchronised writes become plain stores.
void Screen::put(int row, int col, Cell cell) {
    if (!inside(row, col)) return;
    change([&] { cells_[index(row, col)] = cell; });
}

void Screen::putText(int row, int col, std::string_view text, uint8_t attr) {
    // Text runs on into the next row and is clipped only at the two ends of the screen. With 80
    // columns, "ABCD" at row 1, column 79 starts at cell 78, so C and D open row 2.
    const long first = static_cast<long>(row - 1) * kCols + (col - 1);
    const long begin = std::max(first, 0L);
    const long end = std::min(first + static_cast<long>(text.size()), static_cast<long>(kCells));
    if (begin >= end) return;
    change([&] {
        for (long cell = begin; cell < end; ++cell)
            cells_[cell] = Cell{static_cast<uint8_t>(text[cell - first]), attr};
    });
}

void Screen::load(const Memory& cells) {
    change([&] { cells_ = cells; });
}

std::string Screen::text(int row, int col, int len) const {
    std::string out;
    // Unlike putText this does not run on: positions past the right edge read as default cells.
    for (int i = 0; i < len; ++i) out += static_cast<char>(at(row, col + i).ch);
    return out;
}

void Screen::setCursor(const Cursor& cursor) {
    change([&] { cursor_ = cursor; });
}

void Screen::locate(int row, int col) {
    change([&] {
        cursor_.row = row;
        cursor_.col = col;
    });
}

void Screen::showCursor(bool visible) {
    change([&] { cursor_.visible = visible; });
}

void Screen::setCursorShape(int firstLine, int lastLine) {
    change([&] {
        cursor_.firstLine = firstLine;
        cursor_.lastLine = lastLine;
    });
}

void Screen::setTextColor(int foreground, int background) {
    // Background in bits 4-6, the foreground's 16 (blink) moved to bit 7, its colour in bits 0-3.
    // Foreground 30 on background 1 gives 128 + 16 + 14 = 158.
    textAttr_ = static_cast<uint8_t>(((background & 7) << 4) | ((foreground & 16) << 3) |
                                     (foreground & 15));
}

void Screen::clear() {
    change([&] {
        cells_.fill(Cell{' ', textAttr_});
        cursor_.row = 1;
        cursor_.col = 1;
    });
}

void Screen::scrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr) {
    change([&] { scrollUnlocked(left, top, right, bottom, lines, attr); });
}

void Screen::scrollUnlocked(int left, int top, int right, int bottom, int lines, uint8_t attr) {
    if (left < 1) left = 1;
    if (top < 1) top = 1;
    if (right > kCols) right = kCols;
    if (bottom > kRows) bottom = kRows;
    if (left > right || top > bottom) return;
    int height = bottom - top + 1;
    // Zero, negative or too many lines blank the whole window.
    if (lines <= 0 || lines >= height) lines = height;
    const int width = right - left + 1;
    // Top to bottom, so each row is read before it is overwritten. In rows 5 to 10 with 2 lines,
    // rows 5-8 take 7-10, and 9-10 are blanked.
    for (int row = top; row <= bottom; ++row) {
        Cell* to = &cells_[index(row, left)];
        const int from = row + lines;
        if (from <= bottom)
            std::copy_n(&cells_[index(from, left)], width, to);
        else
            std::fill_n(to, width, Cell{' ', attr});
    }
}

void Screen::newline() {
    cursor_.col = 1;
    if (cursor_.row < kRows) {
        ++cursor_.row;
    } else {
        scrollUnlocked(1, 1, kCols, kRows, 1, textAttr_);
    }
}

void Screen::teletype(std::string_view bytes) {
    // The whole string is one change, with one call of the listener.
    change([&] { teletypeUnlocked(bytes); });
}

void Screen::teletypeUnlocked(std::string_view bytes) {
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        switch (b) {
            case '\r':
                cursor_.col = 1;
                break;
            case '\n':
                // A line feed keeps the column; only a carriage return resets it.
                if (cursor_.row < kRows) {
                    ++cursor_.row;
                } else {
                    scrollUnlocked(1, 1, kCols, kRows, 1, textAttr_);
                }
                break;
            case '\b':
                // Moves back without erasing.
                if (cursor_.col > 1) --cursor_.col;
                break;
            case '\t':
                // Writes at least one blank: from column 8 to 9, from column 9 to 17. The blanks
                // overwrite what was there.
                do {
                    teletypeUnlocked(" ");
                } while ((cursor_.col - 1) % 8 != 0);
                break;
            case 7:  // the bell is the machine's business, not the screen's
                break;
            default:
                // The cursor may have been placed past the right edge by locate or setCursor.
                if (cursor_.col > kCols) newline();
                cells_[index(cursor_.row, cursor_.col)] = Cell{b, textAttr_};
                // Wraps as soon as the last column is filled, so CR LF after a full row leaves an
                // empty row.
                if (++cursor_.col > kCols) newline();
                break;
        }
    }
}

}  // namespace zebdex
