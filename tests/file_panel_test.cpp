#include "core/file_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_machine.h"

namespace zebdex {
namespace {

using testing::ScriptedMachine;

constexpr int kLineColour = 0x0E;
constexpr int kFrameColour = 0x09;

// The panel as the reader draws it: side lines at columns 1 and 35, blanks between; the
// rest of the screen holds other text, which no line may touch.
void drawPanel(Library& lib) {
    lib.printAt(std::string(80 * 25, '.'), 1, 1, 0x07);
    const std::string side = "\xB3" + std::string(33, ' ') + "\xB3";
    for (int row = 1; row <= 25; ++row) lib.printAt(side, row, 1, kFrameColour);
}

// Lines of different lengths, so that one written over another shows.
std::string lineOf(int n) {
    std::string line = "F" + std::to_string(n) + ".TXT";
    return line + std::string(static_cast<size_t>(n % 20), 'x');
}

// What a scroll of the screen after each line shows.
void addOneByOne(Library& lib, int count) {
    int row = FilePanel::kTopRow;
    for (int n = 1; n <= count; ++n) {
        lib.printAt(lineOf(n), row, FilePanel::kTextColumn, kLineColour);
        if (row < FilePanel::kLastRow)
            ++row;
        else
            lib.scrollWindow(2, FilePanel::kTopRow, 34, FilePanel::kLastRow, 1);
    }
}

TEST(FilePanel, ShowsWhatAScrollPerLineShows) {
    const struct {
        int count;
        int showEvery;  // 0: shown at the end only
    } cases[] = {{0, 0},   {1, 0},    {22, 0}, {23, 0},  {24, 0},   {25, 0},  {44, 0},
                 {45, 0},  {46, 0},   {47, 0}, {255, 0}, {278, 0},  {279, 0}, {280, 0},
                 {300, 0}, {1000, 0}, {60, 1}, {60, 7},  {100, 23}, {700, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " lines, shown every " << c.showEvery);
        ScriptedMachine expected, panelled;
        Library expectedLib(expected.machine()), lib(panelled.machine());
        drawPanel(expectedLib);
        drawPanel(lib);
        addOneByOne(expectedLib, c.count);

        FilePanel panel(lib);
        panel.start(kLineColour);
        for (int n = 1; n <= c.count; ++n) {
            panel.add(lineOf(n));
            if (c.showEvery > 0 && n % c.showEvery == 0) panel.show();
        }
        panel.show();
        EXPECT_EQ(panelled.screen().memory(), expected.screen().memory());
        EXPECT_EQ(panelled.screen().cursor().row, expected.screen().cursor().row);
        EXPECT_EQ(panelled.screen().cursor().col, expected.screen().cursor().col);
    }
}

// A panel started again lists from the top row, as after a new panel is drawn.
TEST(FilePanel, StartedAgainListsFromTheTop) {
    ScriptedMachine expected, panelled;
    Library expectedLib(expected.machine()), lib(panelled.machine());
    FilePanel panel(lib);
    drawPanel(lib);
    panel.start(kLineColour);
    for (int n = 1; n <= 40; ++n) panel.add("OLD" + std::to_string(n));
    drawPanel(lib);
    panel.start(kLineColour);
    for (int n = 1; n <= 30; ++n) panel.add(lineOf(n));
    panel.show();
    drawPanel(expectedLib);
    addOneByOne(expectedLib, 30);
    EXPECT_EQ(panelled.screen().memory(), expected.screen().memory());
}

}  // namespace
}  // namespace zebdex
