// Screen checks for scenario tests: a text at (row, col) with the attribute of every cell.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/machine/screen.h"

namespace zebdex::testing {

inline void expectText(const Screen& screen, int row, int col, const std::string& text, int attr) {
    EXPECT_EQ(screen.text(row, col, static_cast<int>(text.size())), text) << row << "," << col;
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(screen.at(row, col + static_cast<int>(i)).attr, attr) << row << "," << col + i;
}

}  // namespace zebdex::testing
