// The main menu: its screen, the clock, the key loop and the transfer to a sub-program.
#include <cmath>

#include "core/catalog.h"
#include "core/machine/machine.h"
#include "core/machine/random_file.h"
#include "core/number_text.h"
#include "menu/zebdex.h"

namespace zebdex {

namespace {

// The key loop waits this long for a key before it looks at the clock again.
constexpr int kClockPollMs = 250;

constexpr PlacedText kOptions[] = {
    {8, 5, 10, "1.  Catalog Disks"},
    {9, 5, 10, "2.  Sort Catalog"},
    {10, 5, 10, "3.  Search/View Catalog"},
    {11, 5, 10, "4.  Print Catalog"},
    {12, 5, 10, "5.  Compare Hard-Disk"},
    {13, 5, 10, "6.  Delete Vol/Labels"},
    {14, 5, 10, "7.  Compare BBS file-lists"},
    {15, 5, 10, "8.  Configure ZEBDEX      "},
    {16, 5, 10, "9.  Archive Catalog Lists "},
    {8, 45, 10, "A.  System Status Display"},
    {10, 45, 10, "D.  Delete current catalog"},
    {12, 45, 10, "Q.  Quit ZEBDEX"},
    {13, 45, 10, "T.  Test SORT function"},
    {15, 45, 10, "X.  Add comments from LISTA.DTA"},
    {16, 45, 10, "Y.  Add comments from USER.DTA"},
    {18, 45, 10, "Z.  DOS Level 'SHELL' "},
};

// The options that hand over to a sub-program, with the action code they give it.
struct ChainOption {
    char key;
    const char* target;
    const char* actionCode;
};

constexpr ChainOption kChainOptions[] = {
    {'1', "ZEBREAD", ""},
    {'2', "ZEBDEX01", ""},
    {'3', "ZEBLIST", ""},
    {'4', "ZEBDEX02", chaincode::kPrintCatalog},
    {'5', "ZEBCOMP", ""},
    {'6', "ZEBDEX02", chaincode::kDeleteVolumes},
    {'7', "ZEBDEX02", chaincode::kCompareBbsLists},
    {'9', "ZEBDEX02", ""},
    {'X', "ZEBDEX01", chaincode::kMasterComments},
    {'Y', "ZEBDEX01", chaincode::kUserComments},
};

// The options the menu runs itself.
constexpr char kLocalOptions[] = "ADTZ";

constexpr int kHelpCode = 35;  // ALT/H arrives as NUL + 35, which "#" also ends with

std::string separator() {
    return "\xCC" + std::string(76, '\xCD') + "\xB9";  // ╠ ═ ╣
}

}  // namespace

Zebdex::Entry Zebdex::beginning1() {
    marker_ = "BEGINNING1";
    trapArmed_ = true;
    drawMenu();
    clockShown_.clear();
    return Entry::CheckList;
}

void Zebdex::drawMenu() {
    lib_.window(3, 3, 78, 22, "", 2, 2, colour(9), 0);
    for (int row : {5, 7, 19}) lib_.printAt(separator(), row, 2, colour(9));
    lib_.printAt("ZEBDEX V3.0", 4, 8, colour(9));
    drawInformation();
    lib_.printTexts(kOptions, chain_.colours);
}

void Zebdex::drawInformation() {
    lib_.printAt("DOS Version = ", 20, 5, colour(12));
    lib_.printAt(dosVersionText(), 20, 20, colour(2));
    lib_.printAt("Catalog = ", 20, 30, colour(12));
    lib_.printAt(config_.catalogName, 20, 40, colour(2));
    lib_.printAt("Files =", 20, 54, colour(12));
    lib_.printAt(fileCountText(), 20, 69, colour(2));
    lib_.printAt("This catalog last archived on            at ", 21, 10, colour(12));
    lib_.printAt(config_.archiveDate, 21, 40, colour(14));
    lib_.printAt(config_.archiveTime, 21, 54, colour(14));
}

// Major, point, minor, both without leading blanks or zeros.
std::string Zebdex::dosVersionText() {
    const DosVersion version = lib_.dosVersion();
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

// The number of catalog records: its whole records, as every program counts them.
std::string Zebdex::fileCountText() {
    RandomFile catalog(machine_.dos(), kCatalogFile, kCatalogRecordLength);
    const long count = catalog.recordCount();
    catalog.close();
    return numberText(count);
}

// Date at row 6 column 18 and time at column 45, redrawn when the second has changed.
void Zebdex::drawClock() {
    const std::string time = machine_.timeText();
    if (time == clockShown_) return;
    clockShown_ = time;

    const std::string date = machine_.dateText();  // MM-DD-YYYY
    // Blank-padded to the longest date, so a shorter month leaves nothing behind.
    const std::string shown = std::string(monthName(std::stoi(date.substr(0, 2)))) + " " +
                              date.substr(3, 2) + "," + date.substr(6, 4);
    lib_.printAt(padRight(shown, 17), 6, 18, colour(13));

    int hour = std::stoi(time.substr(0, 2));
    std::string suffix = "AM  ";
    if (hour > 12) {
        hour -= 12;
        suffix = "PM  ";
    }
    lib_.printAt(numberText(hour) + time.substr(time.size() - 6) + " " + suffix, 6, 45, colour(13));
}

Zebdex::Entry Zebdex::checkList() {
    marker_ = "CHECK.LIST";
    for (;;) {
        Key key = machine_.pollKey();
        if (key.empty()) {
            drawClock();
            key = machine_.waitKey(kClockPollMs);
            if (key.empty()) continue;
        }
        if (key.size() == 1) upperCase(key);
        Entry next = dispatch(key);
        if (next != Entry::CheckList) return next;
    }
}

Zebdex::Entry Zebdex::dispatch(const Key& key) {
    if (static_cast<unsigned char>(key.back()) == kHelpCode) {
        helpScreen();
        return Entry::CheckList;
    }
    if (key.size() != 1) return Entry::CheckList;
    const char option = key[0];
    for (const ChainOption& chain : kChainOptions)
        if (chain.key == option) doChain(chain.target, chain.actionCode);
    if (option == '8') return Entry::SetConfig;
    if (option == 'Q') {
        quit();
        return Entry::Quit;
    }
    for (const char* local = kLocalOptions; *local; ++local)
        if (*local == option) return localFunction(option);
    return Entry::CheckList;
}

Zebdex::Entry Zebdex::localFunction(char option) {
    switch (option) {
        case 'A':
            return systemStat();
        case 'D':
            return deleteCatalog();
        case 'T':
            return sortTestRun();
        case 'Z':
            return checkSubdir();
        default:
            return Entry::CheckList;
    }
}

void Zebdex::doChain(const std::string& target, const std::string& actionCode) {
    lastName_ = target;
    chain_.actionCode = actionCode;
    marker_ = "DO.CHAIN";
    chain_.activeMarker = "ACTIVE";
    transferTo(target);
}

void Zebdex::quit() {
    showClosingLine(machine_, colour(2));
}

}  // namespace zebdex
