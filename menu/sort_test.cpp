// The sort test (menu "T"): eight lines through the configured sort utility, the input and
// the output shown side by side. While it runs the sort-test flag is 1, so a failure (no
// output, too little output) reaches the error trap as a sort set-up problem.
#include "core/machine/command_interpreter.h"
#include "core/machine/machine.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "menu/zebdex.h"

namespace zebdex {

namespace {

const char kInput[] = "TOSORT.FIL";
const char kOutput[] = "SORTED.FIL";

constexpr const char* kUnsortedLines[] = {
    "*C. Line 4", "*Z. Line 8", "*1. Line 1", "*B. Line 3",
    "*R. Line 6", "*S. Line 7", "*A. Line 2", "*Q. Line 5",
};

constexpr int kFirstRow = 6;
constexpr int kUnsortedCol = 4;
constexpr int kSortedCol = 44;

}  // namespace

Zebdex::Entry Zebdex::sortTestRun() {
    Screen& screen = machine_.screen();
    screen.clear();
    sortTest_ = 1;
    writeSortTestInput();
    readConfig(4);
    runCommand(machine_, sortCommand(config_, kInput, kOutput));

    screen.clear();
    lib_.printAt("   UNSORTED:                               SORTED:", 4, 1, colour(4));
    TextFile unsorted(machine_.dos(), kInput, TextFile::Mode::Input);
    TextFile sorted(machine_.dos(), kOutput, TextFile::Mode::Input);
    for (int row = kFirstRow; !unsorted.eof(); ++row) {
        lib_.printAt(unsorted.lineInput(), row, kUnsortedCol, colour(7));
        const std::string line = sorted.lineInput();
        lib_.printAt(line, row, kSortedCol, colour(7));
        if (line.empty() || line[0] != '*') {
            unsorted.close();
            sorted.close();
            return sortTestProblem();
        }
    }
    unsorted.close();
    sorted.close();

    lib_.printAt("  All appeared OK.  Press any key to return to the main menu.", 24, 1,
                 colour(14));
    sortTest_ = 0;
    machine_.waitKey();
    deleteFile(machine_.dos(), kInput);
    deleteFile(machine_.dos(), kOutput);
    screen.clear();
    return Entry::CheckCfg;
}

// TOSORT.FIL made anew with the eight lines out of order.
void Zebdex::writeSortTestInput() {
    TextFile input(machine_.dos(), kInput, TextFile::Mode::Output);
    for (const char* line : kUnsortedLines) input.printLine(line);
    input.close();
}

// A line of the output that is no line of the input: the set-up message, and the work
// files stay for the user to look at.
Zebdex::Entry Zebdex::sortTestProblem() {
    showSortSetupProblem();
    sortTest_ = 0;
    machine_.waitKey();
    return Entry::SetConfig;
}

}  // namespace zebdex
