#include "hdcomp/zebcomp.h"

#include <cstdlib>

#include "core/errtrap.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/number_text.h"
#include "core/work_files.h"

namespace zebdex {

namespace {

constexpr int kFieldRow = 5;
constexpr int kFieldCol = 42;
constexpr int kFieldCells = 36;
constexpr int kLastEntry = 23;  // the entry index stops here
constexpr int kMessageTop = 18;
constexpr int kMessageCol = 41;

bool isKey(const Key& key, char upper) {
    return key.size() == 1 && (key[0] == upper || key[0] == upper + ('a' - 'A'));
}

}  // namespace

Zebcomp::Zebcomp(Machine& machine, ChainState& chain, Launcher& launcher)
    : Program(machine, chain, launcher),
      lib_(machine),
      editor_(lib_, [this] { transferTo("OPTIONS"); }),
      panel_(lib_) {}

// The compare's work files go whichever way the run ends, a failure included.
void Zebcomp::run() {
    WorkFiles work(dos(), {kHardDiskList, kSortedDiskList});
    runEntryPoints(
        Entry::Start, [this](Entry e) { return step(e); },
        [this](const DosError& e) { return trap(e); });
}

Zebcomp::Entry Zebcomp::step(Entry entry) {
    switch (entry) {
        case Entry::Start:
            return startUp();
        case Entry::NotSorted:
            return notSortedNotice();
        case Entry::EntryScreen:
            return entryScreen();
        case Entry::TypeEntry:
            return typeEntry();
        case Entry::SaveQuestion:
            return saveQuestion();
        case Entry::SaveMenu:
            return saveMenu();
        case Entry::BuildList:
            return buildList();
        case Entry::Compare:
            return compare();
        case Entry::ResultWindow:
            return resultWindow();
        case Entry::PrintMenu:
            return printMenu();
        case Entry::Print:
            return printRecords();
    }
    return Entry::Start;
}

// The error trap: a printer that does not answer is waited for, and the output starts
// again from the first record; ESC at the wait gives the printing up for the result window,
// so a printer that never answers cannot hold the user for ever. Every other failure is
// logged (where ERRORS.LOG can be written) and ends the suite.
Zebcomp::Entry Zebcomp::trap(const DosError& error) {
    const int code = error.code();
    if (printing_ && printerFailed(error)) {
        if (printerWait(lib_, chain_.colours) == PrinterAnswer::Resume) return Entry::Print;
        printing_ = false;
        machine_.screen().clear();
        return Entry::ResultWindow;
    }
    appendErrorLog(machine_, TrapReport{"", marker_, existence_, lastName_, code});
    reportUnrecoverableZebcomp(lib_, chain_.colours);
    endSuite(1);
}

// ---- Start-up ----

Zebcomp::Entry Zebcomp::startUp() {
    machine_.screen().clear();
    lib_.flushKeys();
    machine_.screen().setTextColor(14, 0);
    lastName_ = kConfigFileName;
    configFile(dos(), config_, kConfigRead, 1, marker_);
    return config_.catalogUnsorted == "0" ? Entry::EntryScreen : Entry::NotSorted;
}

Zebcomp::Entry Zebcomp::notSortedNotice() {
    marker_ = "WHAT.SORTKEY";
    machine_.screen().clear();
    lib_.printAt("Your online catalog listing of files has not been sorted.  This option", 4, 5,
                 colour(14));
    lib_.printAt("will not work properly without a sorted list.  Press F9 to sort your ", 5, 5,
                 colour(14));
    lib_.printAt("catalog list now, or ESC to abort.", 6, 5, colour(14));
    for (;;) {
        const Key key = nextKey();
        if (key == Key(1, kEsc)) {
            machine_.screen().clear();
            transferTo("ZEBDEX");
        }
        if (extendedCode(key) == keycode::kF9) transferTo("ZEBDEX01");
        machine_.beep();
    }
}

// ---- The entry screen ----

Zebcomp::Entry Zebcomp::entryScreen() {
    marker_ = "SORT.IS.OK";
    drawBox(37, 25);
    entryIndex_ = 1;
    return Entry::TypeEntry;
}

void Zebcomp::showEntryCaptions() {
    lib_.printAt("ENTER DRIVE/PATH INFO:", 4, 42, colour(4));
    lib_.printAt("TYPE       TO DO COMPARE.", 7, 42, colour(10));
    lib_.printAt("'END'", 7, 47, colour(4));
    lib_.printAt("PRESS      TO SELECT A", 9, 42, colour(10));
    lib_.printAt("'F1'", 9, 48, colour(4));
    lib_.printAt("PREVIOUSLY DEFINED LIST:", 10, 42, colour(10));
    lib_.printAt("PRESS       TO ABORT:", 12, 42, colour(10));
    lib_.printAt("'ESC'", 12, 48, colour(4));
}

// One entry of the list. The entry is shown padded to the field's width, so an entry that
// replaces the 23rd leaves nothing of the one before it on row 24.
Zebcomp::Entry Zebcomp::typeEntry() {
    marker_ = "BEGINNING1";
    showEntryCaptions();
    std::string initial;
    for (;;) {
        std::string text = editor_.edit(kFieldRow, kFieldCol, kFieldCells, initial);
        upperCase(text);
        entries_[entryIndex_] = text;
        const int16_t key = editor_.exitKey;
        if (key == keycode::kAltH) {
            helpScreen();
            initial = text;
        } else if (key == keycode::kAltS) {
            initial = entryIndex_ > 1 ? entries_[entryIndex_ - 1] : "";
        } else if (key == keycode::kF1) {
            loadList();
            clearMessageArea();
            initial.clear();
        } else if (key == kEsc) {
            transferTo("ZEBDEX");
        } else {
            break;
        }
    }
    const std::string& typed = entries_[entryIndex_];
    if (typed == "END") return Entry::SaveQuestion;
    marker_ = "SUB.PRINT";
    lib_.printAt(padRight(typed, kFieldCells), entryIndex_ + 1, 2, colour(13));
    if (entryIndex_ < kLastEntry)
        ++entryIndex_;
    else
        machine_.beep(2);
    return Entry::TypeEntry;
}

void Zebcomp::helpScreen() {
    static const char* const kLines[] = {
        "  HOME => Goto beginning of line                                 ",
        "  END  => Goto end of line      CTRL/END => Delete to end of line",
        "  CTRL/RT => Go to beginning of next word                        ",
        "  CTRL/LF => Go to beginning of previous word                    ",
        "",
        "",
        "       Special keys for input fields in this program:            ",
        "  ALT/S => Will place last directory path entered in the input   ",
        "           field, useful when entering multiple (sub)directories.",
        "",
        "  F1    => Allows selection of a previously defined list.        ",
        "",
        "  ESC   => Aborts program back to main menu.                     ",
        "",
        "   When selecting a (sub)directory to catalog, the trailing '\\'  ",
        " is not required, (the program will delete it anyway).           ",
        "",
        "",
    };
    const SavedScreen saved(lib_);
    lib_.window(8, 2, 72, 20, "COMPARING HARD-DRIVE SUBDIRECTORIES", 2, 2, 0, colour(10));
    int row = 2;
    for (const char* line : kLines) lib_.printAt(padRight(line, 65), row++, 8, colour(15));
    lib_.printAt("            Press any key to return to program:                  ", 20, 8,
                 colour(4));
    nextKey();
}

// ---- List files ----

void Zebcomp::showListNames(const std::string& prompt) {
    for (int n = 1; n <= 5; ++n)
        lib_.printAt("Subdir list #" + std::to_string(n) + ":", kMessageTop + n - 1, kMessageCol,
                     colour(14));
    lib_.printAt(prompt, 23, kMessageCol, colour(4));
}

// Waits for "1" to "5" (the list file's name) or "Q" (none); every other key beeps.
std::optional<std::string> Zebcomp::chooseListFile() {
    for (;;) {
        const Key key = nextKey();
        if (isKey(key, 'Q')) return std::nullopt;
        if (key < "1" || key > "5") {
            machine_.beep();
            continue;
        }
        return "LIST" + key + ".CNF";
    }
}

// F1 in the path field: the list typed so far is dropped and a saved one takes its place.
void Zebcomp::loadList() {
    clearMessageArea();
    entryIndex_ = 1;
    marker_ = "SHOW.LISTS1";
    clearListBox();
    showListNames("Select (1-5) or 'Q' to bypass loading:");
    marker_ = "GET.INPUT1";
    const std::optional<std::string> name = chooseListFile();
    if (!name) return;
    marker_ = "CHECK.FILE1";
    if (!testExists(*name)) {
        clearMessageArea();
        holdMessage({"List file does not exist!"});
        return;
    }
    marker_ = "DO.LOADING";
    readListFile(*name);
}

// A list of more than 22 directories (never written by the program) is loaded as far as
// the list box holds them, and the user is told so. A list file that holds fewer
// directories than its count says (or no count) is damaged: nothing of it is loaded, the
// user is told so, and the path field opens again on an empty list.
void Zebcomp::readListFile(const std::string& name) {
    lastName_ = name;
    TextFile in(dos(), name, TextFile::Mode::Input);
    const bool counted = !in.eof();
    const double count = counted ? std::strtod(in.inputItem().c_str(), nullptr) : 0;
    const int listed = count >= 1 ? static_cast<int>(std::min<double>(count, 1e6)) : 0;
    const int kept = std::min(listed, kMostDirectories);
    std::vector<std::string> directories;
    while (static_cast<int>(directories.size()) < kept && !in.eof())
        directories.push_back(in.inputItem());
    in.close();
    clearMessageArea();
    if (!counted || static_cast<int>(directories.size()) < kept) {
        holdMessage({"This list file is damaged;", "nothing was loaded."});
        return;
    }
    for (int i = 1; i <= kept; ++i) {
        entries_[i] = directories[static_cast<size_t>(i - 1)];
        lib_.printAt(entries_[i], i + 1, 2, colour(13));
    }
    entryIndex_ = kept + 1;
    if (listed > kept)
        holdMessage({"This list holds more than 22 entries;", "only the first 22 were loaded."});
}

// A message beside the list box that stays until the next key (which it takes).
void Zebcomp::holdMessage(const std::vector<std::string>& lines) {
    int row = kMessageTop;
    for (const std::string& line : lines) lib_.printAt(line, row++, kMessageCol, colour(4));
    nextKey();
}

Zebcomp::Entry Zebcomp::saveQuestion() {
    marker_ = "SAVE.CONFIG";
    lib_.printAt("Save this list?", kMessageTop, kMessageCol, colour(14));
    marker_ = "DO.SAVECONF";
    for (;;) {
        const Key key = nextKey();
        if (isKey(key, 'Y')) return Entry::SaveMenu;
        if (isKey(key, 'N')) return Entry::BuildList;
    }
}

Zebcomp::Entry Zebcomp::saveMenu() {
    for (;;) {
        marker_ = "SHOW.LISTS";
        showListNames("Select (1-5) or 'Q' to bypass saving:");
        marker_ = "GET.INPUT";
        const std::optional<std::string> name = chooseListFile();
        if (!name) return Entry::BuildList;
        marker_ = "CHECK.FILE";
        if (testExists(*name)) {
            clearMessageArea();
            lib_.printAt("This list already exists!", kMessageTop, kMessageCol, colour(4));
            lib_.printAt("Do you want to overwrite it?", kMessageTop + 1, kMessageCol, colour(4));
            marker_ = "DOUBLE.CHECK";
            if (!confirmOverwrite()) {
                clearMessageArea();
                continue;
            }
        }
        marker_ = "DO.SAVEING";
        saveList(*name);
        return Entry::BuildList;
    }
}

bool Zebcomp::confirmOverwrite() {
    for (;;) {
        const Key key = nextKey();
        if (isKey(key, 'Y')) return true;
        if (isKey(key, 'N')) return false;
        machine_.beep();
    }
}

// The count with one leading blank, then the directories as typed.
void Zebcomp::saveList(const std::string& name) {
    lastName_ = name;
    TextFile out(dos(), name, TextFile::Mode::Output);
    const int n = entryIndex_ - 1;
    out.printLine(numberText(n));
    for (int i = 1; i <= n; ++i) out.printLine(entries_[i]);
    out.close();
}

void Zebcomp::clearMessageArea() {
    clearRect(40, kMessageTop, 80, 24);
}

// The whole inside of the list box: entries reach column 37, so a narrower clear would
// leave the ends of long entries behind.
void Zebcomp::clearListBox() {
    clearRect(2, 2, 38, 24);
}

// ---- Helpers ----

// A key; waits that end without one (a script's pause) do not count.
Key Zebcomp::nextKey() {
    for (;;) {
        Key key = machine_.waitKey();
        if (!key.empty()) return key;
    }
}

// One look at the keyboard inside a long loop. The screen is not shown first: what the
// loop writes reaches the display on the screen's own schedule, so a loop of 100 000 steps
// does not send 100 000 screens to the terminal.
Key Zebcomp::glanceAtKeyboard() {
    return machine_.console().readKey(0);
}

// FILE.EXISTS with the name as it is handed to DOS, NUL-terminated; the trap reports it.
bool Zebcomp::testExists(const std::string& name) {
    lastName_ = name + '\0';
    lib_.fileExists(name, existence_);
    return existence_ == kTrue;
}

void Zebcomp::clearRect(int left, int top, int right, int bottom) {
    lib_.scrollWindow(left, top, right, bottom, 0);
}

// A list box from row 1, column 1 in colour 9: the interior is interiorWidth blanks wide.
void Zebcomp::drawBox(int interiorWidth, int bottomRow) {
    const size_t width = static_cast<size_t>(interiorWidth);
    lib_.printAt("\xD5" + std::string(width, '\xCD') + "\xB8", 1, 1, colour(9));
    for (int row = 2; row < bottomRow; ++row)
        lib_.printAt("\xB3" + std::string(width, ' ') + "\xB3", row, 1, colour(9));
    lib_.printAt("\xD4" + std::string(width, '\xCD') + "\xBE", bottomRow, 1, colour(9));
}

}  // namespace zebdex
