#include "core/file_panel.h"

#include <algorithm>

namespace zebdex {

namespace {
// The panel's inside, between its side lines.
constexpr int kLeft = 2;
constexpr int kRight = 34;
}  // namespace

void FilePanel::start(int colour) {
    colour_ = colour;
    row_ = kTopRow;
    waitingCount_ = 0;
}

void FilePanel::add(const std::string& line) {
    if (row_ < kLastRow) {
        lib_.printAt(line, row_++, kTextColumn, colour_);
        return;
    }
    waiting_[waitingCount_ % kRows] = line;
    if (++waitingCount_ == kBatch) show();
}

// A line at a time, each waiting line would be written on the last row, then everything
// moved up one. The first is written there as it would be; one scroll then moves everything
// up as far as all of them together would (the fill is the colour of the panel's left
// column, which no line writes, so every single scroll would fill with it too), and each
// later line still on the panel is written on the row it would have reached.
void FilePanel::show() {
    const size_t count = waitingCount_;
    if (count == 0) return;
    waitingCount_ = 0;
    auto line = [&](size_t n) -> const std::string& { return waiting_[(n - 1) % kRows]; };
    if (count < kRows) lib_.printAt(line(1), kLastRow, kTextColumn, colour_);
    lib_.scrollWindow(kLeft, kTopRow, kRight, kLastRow,
                      static_cast<int>(std::min<size_t>(count, kRows)));
    // Line n ends count - n + 1 rows above the last row.
    const size_t first = std::max<size_t>(2, count + 2 > kRows ? count + 2 - kRows : 0);
    for (size_t n = first; n <= count; ++n)
        lib_.printAt(line(n), kLastRow - static_cast<int>(count - n) - 1, kTextColumn, colour_);
}

}  // namespace zebdex
