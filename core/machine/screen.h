// Screen memory of the text adapter: 25 rows of 80 cells (code page 437 character, attribute),
// the cursor, the current text colour and teletype output. Rows and columns are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zebdex {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct Cursor {
    int row = 1;
    int col = 1;
    bool visible = true;
    int firstLine = 6;  // scan lines of the cursor shape
    int lastLine = 7;
    bool operator==(const Cursor&) const = default;
};

class Screen {
  public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    static constexpr int kCells = kRows * kCols;
    using Memory = std::array<Cell, kCells>;

    Screen();

    // Cell access; positions outside the grid read as a blank and are not written.
    Cell at(int row, int col) const;
    void put(int row, int col, Cell cell);
    // Characters in one colour from (row, col) on in reading order of the screen memory:
    // past the last column the text goes on at column 1 of the next row; cells before the
    // first one and after the last one are not written. One change, however long the text.
    void putText(int row, int col, std::string_view text, uint8_t attr);
    const Memory& memory() const { return cells_; }
    void load(const Memory& cells);

    // The characters of one row from col, len cells long (a test and debugging aid).
    std::string text(int row, int col = 1, int len = kCols) const;

    const Cursor& cursor() const { return cursor_; }
    void setCursor(const Cursor& cursor);
    void locate(int row, int col);
    void showCursor(bool visible);
    void setCursorShape(int firstLine, int lastLine);

    // Current text colour of ordinary (teletype) output, as an attribute byte.
    uint8_t textAttr() const { return textAttr_; }
    void setTextColor(int foreground, int background);
    void setTextAttr(uint8_t attr) { textAttr_ = attr; }

    // Clears the whole screen to blanks in the current text colour; cursor home.
    void clear();
    // Scrolls the rectangle up by lines (0 clears it), filling with blanks in attr.
    void scrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr);
    // Teletype output at the cursor: CR, LF, BS and TAB act, the cursor wraps at the last
    // column and the whole screen scrolls up at the bottom, as DOS does.
    void teletype(std::string_view bytes);

    // Called after every change, so the back end can batch what it sends to a terminal.
    void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }
    uint64_t generation() const { return generation_; }

    // The cells and the cursor as one consistent picture. The program's thread writes the
    // screen; another thread (a terminal that shows it on a timer) reads it only this way.
    struct Snapshot {
        Memory cells;
        Cursor cursor;
        uint64_t generation = 0;
    };
    Snapshot snapshot() const;

  private:
    // Runs one change under the lock, then tells the listener.
    template <class Change>
    void change(Change&& apply);
    void scrollUnlocked(int left, int top, int right, int bottom, int lines, uint8_t attr);
    void teletypeUnlocked(std::string_view bytes);
    void newline();

    mutable std::mutex lock_;  // held while the screen changes and while it is read elsewhere
    Memory cells_;
    Cursor cursor_;
    uint8_t textAttr_ = 0x07;
    uint64_t generation_ = 0;
    std::function<void()> listener_;
};

}  // namespace zebdex
