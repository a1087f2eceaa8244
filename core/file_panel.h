// The file panel of the screens that list files as they find them (the catalog read, the
// hard-disk compare's scan): a line per file, from the panel's top row down to its last,
// then each new line at the bottom with the lines above moved up.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/library.h"

namespace zebdex {

class FilePanel {
  public:
    static constexpr int kTopRow = 2;
    static constexpr int kLastRow = 24;
    static constexpr int kTextColumn = 4;

    explicit FilePanel(Library& lib) : lib_(lib) {}

    // An empty panel whose lines are in this colour: the next line goes to the top row.
    void start(int colour);
    // One entry's line.
    void add(const std::string& line);
    // Brings the screen up to date with every line added.
    void show();

  private:
    // Once the panel is full the lines wait here, so that many of them take one scroll of
    // the screen; what the screen shows after show() is what a scroll per line shows.
    static constexpr int kRows = kLastRow - kTopRow + 1;
    static constexpr size_t kBatch = 256;

    Library& lib_;
    int colour_ = 0;
    int row_ = kTopRow;                       // where the next line goes while the panel fills
    std::array<std::string, kRows> waiting_;  // the last lines added since show(), by count
    size_t waitingCount_ = 0;
};

}  // namespace zebdex
