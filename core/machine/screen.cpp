#include "core/machine/screen.h"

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

Cell Screen::at(int row, int col) const {
    return inside(row, col) ? cells_[index(row, col)] : Cell{};
}

// Cells are stored directly: a terminal has no retrace to wait for, so the colour
// adapter's retrace-synchronised writes become plain stores.
void Screen::put(int row, int col, Cell cell) {
    if (!inside(row, col)) return;
    cells_[index(row, col)] = cell;
    changed();
}

void Screen::load(const Memory& cells) {
    cells_ = cells;
    changed();
}

std::string Screen::text(int row, int col, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) out += static_cast<char>(at(row, col + i).ch);
    return out;
}

void Screen::locate(int row, int col) {
    cursor_.row = row;
    cursor_.col = col;
    changed();
}

void Screen::setTextColor(int foreground, int background) {
    textAttr_ = static_cast<uint8_t>(((background & 7) << 4) | ((foreground & 16) << 3) |
                                     (foreground & 15));
}

void Screen::clear() {
    cells_.fill(Cell{' ', textAttr_});
    cursor_.row = 1;
    cursor_.col = 1;
    changed();
}

void Screen::scrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr) {
    if (left < 1) left = 1;
    if (top < 1) top = 1;
    if (right > kCols) right = kCols;
    if (bottom > kRows) bottom = kRows;
    if (left > right || top > bottom) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    for (int row = top; row <= bottom; ++row) {
        int from = row + lines;
        for (int col = left; col <= right; ++col) {
            cells_[index(row, col)] = from <= bottom ? cells_[index(from, col)] : Cell{' ', attr};
        }
    }
    changed();
}

void Screen::newline() {
    cursor_.col = 1;
    if (cursor_.row < kRows) {
        ++cursor_.row;
    } else {
        scrollUp(1, 1, kCols, kRows, 1, textAttr_);
    }
}

void Screen::teletype(std::string_view bytes) {
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        switch (b) {
            case '\r':
                cursor_.col = 1;
                break;
            case '\n':
                if (cursor_.row < kRows) {
                    ++cursor_.row;
                } else {
                    scrollUp(1, 1, kCols, kRows, 1, textAttr_);
                }
                break;
            case '\b':
                if (cursor_.col > 1) --cursor_.col;
                break;
            case '\t':
                do {
                    teletype(" ");
                } while ((cursor_.col - 1) % 8 != 0);
                break;
            case 7:  // the bell is the machine's business, not the screen's
                break;
            default:
                if (cursor_.col > kCols) newline();
                cells_[index(cursor_.row, cursor_.col)] = Cell{b, textAttr_};
                if (++cursor_.col > kCols) newline();
                break;
        }
    }
    changed();
}

void Screen::changed() {
    ++generation_;
    if (listener_) listener_();
}

}  // namespace zebdex
