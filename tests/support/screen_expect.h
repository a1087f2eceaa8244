// Screen checks for scenario tests: a text at (row, col) with the attribute of every cell.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/machine/screen.h"

namespace zebdex::testing {

inline void expectText(const Screen& screen, int row, int col, const std::string& text, int attr) {
    EXPECT_EQ(screen.text(row, col, static_cast<int>(text.size())), text) << row << "," << col;
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(screen.at(row, col + static_cast<int>(i)).attr, attr) << row << "," << col + i;
}

// A colour table whose entries differ from their indexes (blue background), so each text
// shows whether it took its colour-table entry or the current text colour.
inline std::array<int16_t, 16> tintedColours() {
    std::array<int16_t, 16> table{};
    for (int n = 0; n < 16; ++n) table[n] = static_cast<int16_t>(0x10 + n);
    return table;
}
// The attribute that colour n of the tinted table gives.
inline int tint(int colour) {
    return 0x10 + colour;
}

}  // namespace zebdex::testing
