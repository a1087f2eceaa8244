#include "viewer/zeblist.h"

#include "core/errtrap.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "viewer/member_window.h"

namespace zebdex {

namespace {
// Box characters (code page 437).
const std::string kListTop = "\xD5" + std::string(33, '\xCD') + "\xB8";
const std::string kListSide = "\xB3" + std::string(33, ' ') + "\xB3";
const std::string kListBottom = "\xD4" + std::string(33, '\xCD') + "\xBE";
const std::string kNoticeTop = "\xC9" + std::string(53, '\xCD') + "\xBB";
const std::string kNoticeBottom = "\xC8" + std::string(53, '\xCD') + "\xBC";
const char kNoticeSide[] = "\xBA";

constexpr int kListRows = 12;
constexpr int kListLineLength = 29;  // name, size text and date text, a blank apart
constexpr int kStatusRow = 16, kStatusCol = 13;
constexpr int kMessagePauseMs = 1500;
// The not-sorted notice waits this long for a key on each pass, so its frame changes
// colour every 50 passes, five times a second.
constexpr int kNoticePassMs = 4;
constexpr int kPassesPerColour = 50;

const PlacedText kHelp1[] = {
    {3, 4, 15, "When opting to perform a string search, the search string to be found is"},
    {4, 2, 15, "entered following the 'ENTER SEARCH STRING TO LOOK FOR:'"},
    {6, 4, 15, "Included spaces in a search string are checked.  This means that if you are"},
    {7, 2, 15, "looking for a complete file name, you must enter spaces to fill the string to"},
    {8, 4, 15, "eight (8) characters, the `.' and the extension."},
    {10, 4, 15, "(I.E. To find the file `DEMO.ARC', you need to enter it as shown in the"},
    {11, 4, 15, " line below:"},
    {13, 2, 15, "ENTER SEARCH STRING TO LOOK FOR:  DEMO    .ARC"},
    {14, 26, 15, "^^^^ ---must be spaces."},
    {18, 4, 15, "Entering `Y' for the UPDATE COMMENTS entry will allow you to change/enter"},
    {19, 2, 15, "comments in your cataloged list.  The comments entered via this method will"},
    {20, 2, 15, "not be overwritten when performing option #2.  If there is an existing comment"},
    {21, 2, 15, "for a filename, whether put there by the program or entered manually, it is"},
    {22, 2, 15, "not updated or changed via option #2."},
};

const PlacedText kHelp2[] = {
    {2, 10, 15, "HOME => Goto beginning of line             \\"},
    {3, 10, 15, "END  => Goto end of line                    \\    Active"},
    {4, 10, 15, "CTRL/END => Delete to end of line            + only when edit-"},
    {5, 10, 15, "CTRL/RT => Go to beginning of next word     /  ing comments."},
    {6, 10, 15, "CTRL/LF => Go to beginning of previous word/"},
    {8, 15, 15, "Special keys for this module:"},
    {10, 8, 15, "ALT/P ==>  Pressing the ALT and `P' key together will print the"},
    {11, 8, 15, "file and description shown on the lower part of the"},
    {12, 8, 15, "screen."},
    {14, 8, 15, "F9    ==>  Toggle Comment update, if ON then OFF:if OFF then ON"},
    {16, 8, 15, "F10   ==>  Go immediate to New alpha character entered."},
    {18, 8, 15, "ALT/M ==>  List the members of the archive shown (ESC returns)."},
};

const Key kEscKey(1, kEsc);
}  // namespace

Zeblist::Zeblist(Machine& machine, ChainState& chain, Launcher& launcher,
                 CatalogScan::Pacing pacing)
    : Program(machine, chain, launcher),
      lib_(machine),
      editor_(
          lib_, [this] { transferTo("OPTIONS"); }, true),
      pacing_(pacing) {}

void Zeblist::run() {
    runEntryPoints(
        Entry::Start, [this](Entry e) { return step(e); },
        [this](const DosError& e) { return trap(e); });
}

Zeblist::Entry Zeblist::step(Entry entry) {
    switch (entry) {
        case Entry::Start:
            return startUp();
        case Entry::SortNotice:
            return sortNotice();
        case Entry::SearchMenu:
            return searchMenu();
        case Entry::PromptFields:
            return promptFields();
        case Entry::Browse:
            return browse();
        case Entry::BoundsCheck:
            return boundsCheck();
        case Entry::KeyLoop:
            return keyLoop();
        case Entry::Details:
            return showDetails();
        case Entry::CommentEdit:
            return editComment();
    }
    return Entry::Start;
}

// The printer wait for a printer that is not ready, then the current record shown again
// (in its comment field when comments are being updated): the one line is not printed
// again, whether the printing was resumed or given up. Any other failure ends the program
// and the suite with it.
Zeblist::Entry Zeblist::trap(const DosError& error) {
    if (printerFailed(error)) {
        printerWait(lib_, chain_.colours);
        return currentRecordAgain();
    }
    reportUnrecoverableZeblist(lib_, chain_.colours, error.code(), location_);
    endSuite(1);
}

// The record shown, edited and saved is the current one, read afresh when the last record
// read is another (a bounds clamp or a search moved the current record on). With no current
// record (before the first record, or an empty catalog) nothing is shown or written.
Zeblist::Entry Zeblist::currentRecordAgain() {
    if (current_ < 1 || current_ > count_) return Entry::KeyLoop;
    if (recordNumber_ == current_) return updating() ? Entry::CommentEdit : Entry::Details;
    readCurrentRecord();
    return Entry::Details;
}

void Zeblist::readCurrentRecord() {
    location_ = kReadRecord;
    record_ = catalog_->file().get(current_);
    recordNumber_ = current_;
}

// ---- Start-up ----

Zeblist::Entry Zeblist::startUp() {
    location_ = kStartUp;
    machine_.flushKeys();
    machine_.screen().setTextColor(14, 0);
    updateFlag_ = "N";
    lastName_ = kConfigFileName;
    lib_.fileExists(kConfigFileName, existence_);
    if (existence_ == kFalse) {
        machine_.screen().clear();
        machine_.beep(2);
        lib_.printAt("You must set your configuration for ZEBDEX via option", 12, 5, colour(14));
        lib_.printAt("8 from the ZEBDEX Main Menu before catalogging disks.", 13, 5, colour(14));
        machine_.pause(kMessagePauseMs);
        transferTo("ZEBDEX");
    }
    location_ = kReadSortFlag;
    marker_ = "READ.SORT.FLAG";
    configFile(machine_.dos(), config_, kConfigRead, 1, marker_);
    userFlag_ = config_.userListUnsorted;
    return config_.catalogUnsorted == "0" ? Entry::SearchMenu : Entry::SortNotice;
}

Zeblist::Entry Zeblist::sortNotice() {
    location_ = kSortNotice;
    machine_.screen().clear();
    lib_.printAt("Your catalog file has not been sorted, you may have", 4, 15, colour(14));
    lib_.printAt("records that will not show up while viewing your", 5, 15, colour(14));
    lib_.printAt("catalog:", 6, 15, colour(14));
    lib_.printAt("Press F10 to sort your catalog or ", 7, 20, colour(14));
    lib_.printAt("F9 to continue on without sorting.", 8, 20, colour(14));
    int passes = 0;
    int frameColour = 0;
    for (;;) {
        if (++passes == kPassesPerColour) {
            passes = 0;
            frameColour = frameColour % 15 + 1;
            drawNoticeFrame(frameColour);
        }
        const Key key = machine_.waitKey(kNoticePassMs);
        if (key.empty()) continue;
        if (!isExtended(key)) {
            machine_.beep();
            continue;
        }
        if (extendedCode(key) == keycode::kF10) transferTo("ZEBDEX01");
        if (extendedCode(key) == keycode::kF9) return Entry::SearchMenu;
    }
}

void Zeblist::drawNoticeFrame(int colourNumber) {
    const int attr = makeAttr(colourNumber, 0);
    lib_.printAt(kNoticeTop, 3, 13, attr);
    for (int row = 4; row <= 8; ++row) {
        lib_.printAt(kNoticeSide, row, 13, attr);
        lib_.printAt(kNoticeSide, row, 67, attr);
    }
    lib_.printAt(kNoticeBottom, 9, 13, attr);
}

// ---- Search menu and its fields ----

Zeblist::Entry Zeblist::searchMenu() {
    location_ = kSearchMenu;
    searching_ = false;
    direction_ = 1;
    showAll_ = false;
    machine_.screen().clear();
    lib_.window(15, 2, 66, 10, "", 2, 2, colour(10), 0);
    lib_.printAt("1.  Search file-name only.", 4, 26, colour(2));
    lib_.printAt("2.  Search file-name and description.", 5, 26, colour(2));
    lib_.printAt("3.  Search description only.", 6, 26, colour(2));
    lib_.printAt("4.  Search vol/label only.", 7, 26, colour(2));
    lib_.printAt("Please select option 1 thru 4 or ESC to abort.", 9, 18, colour(2));
    for (;;) {
        const Key key = machine_.waitKey();
        if (key == kEscKey) transferTo("ZEBDEX");
        if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
            mode_ = key[0] - '0';
            break;
        }
    }
    lib_.printAt("ENTER STRING TO LOOK FOR:", 12, 5, colour(14));
    lib_.printAt("Press enter only for ALL files:", 14, 5, colour(4));
    lib_.printAt("UPDATE COMMENTS (Y/N):", 16, 5, colour(14));
    lib_.printAt("FIRST CHARACTER CHECK: ", 19, 5, colour(14));
    return Entry::PromptFields;
}

// The three fields as a ring: DN to the next, UP to the previous, ALT/H to help screen 1
// and the same field again. A field left with UP or DN keeps its text unchecked.
Zeblist::Entry Zeblist::promptFields() {
    location_ = kPromptFields;
    enum { Text, Update, Letter } field = Text;
    for (;;) {
        switch (field) {
            case Text:
                searchText_ = editor_.edit(12, 30, 12, searchText_);
                break;
            case Update:
                updateFlag_ = editor_.edit(16, 30, 1, updateFlag_);
                break;
            case Letter:
                startLetter_ = editor_.edit(19, 30, 1, " ");
                upperCase(startLetter_);
                break;
        }
        const int16_t key = editor_.exitKey;
        if (key == keycode::kAltH) {
            helpScreen(1);
            continue;
        }
        if (key == keycode::kDown || key == keycode::kUp) {
            const int ahead = key == keycode::kDown ? 1 : 2;
            field = static_cast<decltype(field)>((field + ahead) % 3);
            continue;
        }
        switch (field) {
            case Text:
                searchText_ = trimmed(searchText_, 2);
                upperCase(searchText_);
                showAll_ = searchText_.empty();
                field = Update;
                break;
            case Update:
                upperCase(updateFlag_);
                if (updateFlag_ == "Y" || updateFlag_ == "N") {
                    field = Letter;
                } else {
                    machine_.beep();
                }
                break;
            case Letter:
                return Entry::Browse;
        }
    }
}

// ---- Browse screen ----

Zeblist::Entry Zeblist::browse() {
    location_ = kOpenCatalog;
    machine_.screen().clear();
    if (showAll_) {
        lib_.printAt("ZEBDEX V3.0", 8, 41, colour(4));
        lib_.printAt("UP    ==> Increment by 1.", 1, 41, colour(14));
        lib_.printAt("DN    ==> Decrement by 1.", 2, 41, colour(14));
        lib_.printAt("PG.UP ==> Increment by 12.", 3, 41, colour(14));
        lib_.printAt("PG.DN ==> Decrement by 12.", 4, 41, colour(14));
    } else {
        lib_.printAt("UP  ==>  Search up", 3, 41, colour(14));
        lib_.printAt("DN  ==>  Search down", 4, 41, colour(14));
    }
    lib_.printAt(kListTop, 1, 1, colour(9));
    for (int row = 2; row <= kListRows + 1; ++row) lib_.printAt(kListSide, row, 1, colour(9));
    lib_.printAt(kListBottom, kListRows + 2, 1, colour(9));
    lib_.printAt("    File Name:        Size:       Date:       VOLID:", 21, 1, colour(5));
    lib_.printAt("Comments:", 23, 5, colour(5));
    catalog_.emplace(machine_.dos());
    count_ = catalog_->count();
    matcher_.emplace(mode_, searchText_);
    lastTested_ = 0;  // nothing of this browse tested yet
    current_ = firstLetterLookup();
    return Entry::BoundsCheck;
}

// The first record of the start letter in SEARCH.PTR, read afresh from its first line: a
// letter that is not there gives the nearest smaller letter's record, a letter below every
// letter 0, both with a beep. Without an index (none written yet, or an empty one) the
// browse starts at record 1 with a beep.
long Zeblist::firstLetterLookup() {
    location_ = kFirstLetter;
    if (startLetter_.empty() || startLetter_ == " ") return 1;
    lastName_ = kIndexFile;
    lib_.fileExists(kIndexFile, existence_);
    if (existence_ == kFalse) {
        machine_.beep();
        return 1;
    }
    TextFile index(machine_.dos(), kIndexFile, TextFile::Mode::Input);
    if (index.eof()) {
        machine_.beep();
        return 1;
    }
    long previous = 0;
    for (;;) {
        const std::string letter = index.inputItem();
        const long record = static_cast<long>(index.inputNumber());
        if (letter == startLetter_) return record;
        if (letter > startLetter_) {
            machine_.beep();
            return previous;
        }
        if (index.eof()) {
            machine_.beep();
            return record;
        }
        previous = record;
    }
}

// A move before record 1 stops at the top. Record 1 becomes the current record when it is
// the record last tested (shown, or looked at by a search, one that ran off the top among
// them); otherwise the current record stays before it, so that the next step forward
// reaches record 1 rather than passing it.
Zeblist::Entry Zeblist::boundsCheck() {
    location_ = kReadRecord;
    if (current_ < 1) {
        current_ = lastTested_ == 1 ? 1 : 0;
        showEndMessage(1);
        return Entry::KeyLoop;
    }
    if (current_ > count_) {
        current_ = count_;
        showEndMessage(2);
        return Entry::KeyLoop;
    }
    readCurrentRecord();
    if (!searching_) drawList();
    return searchTest();
}

void Zeblist::showEndMessage(int code) {
    const int attr = makeAttr(4, 15);
    lib_.printAt(code == 1 ? "TOP of file." : "END of file.", kStatusRow, kStatusCol, attr);
    machine_.beep();
}

// The current record on the top line and the next eleven below it; rows past the end of
// the catalog are blank.
void Zeblist::drawList() {
    for (int i = 0; i < kListRows; ++i) {
        const long n = current_ + i;
        std::string line(kListLineLength, ' ');
        if (n <= count_) {
            const std::string record = n == current_ ? record_ : catalog_->file().get(n);
            line = kNameField.text(record) + " " + kSizeField.text(record) + " " +
                   kDateField.text(record);
        }
        lib_.printAt(line, 2 + i, 4, colour(i == 0 ? 15 : 2));
    }
}

Zeblist::Entry Zeblist::searchTest() {
    location_ = kSearchRecords;
    lib_.printAt("Searching..   ", kStatusRow, kStatusCol, colour(14));
    lastTested_ = current_;
    if (showAll_) return showDetails();
    if (!matcher_->matches(record_)) {
        searching_ = true;
        return scanOn();
    }
    if (searching_) {
        // Found while stepping: the list is drawn from this record and it is tested again.
        searching_ = false;
        return Entry::BoundsCheck;
    }
    searching_ = true;
    return showDetails();
}

// Steps from the current record in the search direction to the next match, the end of the
// catalog or ESC, without drawing anything on the way.
Zeblist::Entry Zeblist::scanOn() {
    CatalogScan scan(
        catalog_->file(), count_, *matcher_, [this] { return escapePressed(); }, pacing_);
    const CatalogScan::Result result = scan.run(current_ + direction_, direction_);
    current_ = result.record;
    // A scan that ran off an end, or was stopped, looked last at the record before.
    lastTested_ =
        result.kind == CatalogScan::Result::Found ? result.record : result.record - direction_;
    switch (result.kind) {
        case CatalogScan::Result::Escaped:
            closeCatalog();
            return Entry::SearchMenu;
        case CatalogScan::Result::Found:
            searching_ = false;
            return Entry::BoundsCheck;
        case CatalogScan::Result::RanOff:
            break;
    }
    if (direction_ == -1 && current_ == 0) {
        const int attr = makeAttr(4, 15);
        lib_.printAt("Top of file.", kStatusRow, kStatusCol, attr);
        machine_.beep(2);
        return Entry::KeyLoop;
    }
    return Entry::BoundsCheck;
}

// Reads every key waiting; true when ESC was among them. The others are dropped.
bool Zeblist::escapePressed() {
    bool escape = false;
    for (Key key = machine_.pollKey(); !key.empty(); key = machine_.pollKey())
        escape = escape || key == kEscKey;
    return escape;
}

// The detail line keeps its 57 characters with the whole size text: the size ends in the
// same column and its first character takes one of the blanks before it.
Zeblist::Entry Zeblist::showDetails() {
    location_ = kShowDetails;
    const std::string comment = kCommentField.text(record_);
    lib_.printAt(std::string(11, ' '), kStatusRow, kStatusCol, colour(14));
    lib_.printAt("    " + kNameField.text(record_) + "    " + kSizeField.text(record_) + "     " +
                     kDateField.text(record_) + "      " + kLabelField.text(record_),
                 22, 1, colour(15));
    // A file the member index lists says so at the end of the detail line.
    shownArchive_ = archiveOf(record_);
    lib_.printAt(shownArchive_ ? "HAS MEMBERS: ALT/M" : std::string(18, ' '), 22, 60, colour(14));
    printLine_ = printLineOf(record_);
    lib_.printAt(comment, 24, 5, colour(15));
    if (updating()) return Entry::CommentEdit;
    lib_.printAt("Press <ESC> to exit.", 19, 5, colour(15));
    return Entry::KeyLoop;
}

Zeblist::Entry Zeblist::keyLoop() {
    location_ = kKeyLoop;
    Key key = machine_.waitKey();
    upperCase(key);
    if (key == kEscKey) {
        closeCatalog();
        return Entry::SearchMenu;
    }
    switch (extendedCode(key)) {
        case keycode::kAltP:
            printRecord();
            break;
        case keycode::kAltH:
            helpScreen(2);
            break;
        case keycode::kAltM:
            showMembers();
            break;
        case keycode::kF9:
            toggleUpdating();
            break;
        case keycode::kF10:
            return askStartLetter();
        case keycode::kDown:
            current_ += 1;
            direction_ = 1;
            return Entry::BoundsCheck;
        case keycode::kUp:
            current_ -= 1;
            direction_ = -1;
            return Entry::BoundsCheck;
        case keycode::kPgUp:
            current_ -= kListRows;
            direction_ = -1;
            return Entry::BoundsCheck;
        case keycode::kPgDn:
            current_ += kListRows;
            direction_ = -1;
            return Entry::BoundsCheck;
        default:
            break;
    }
    return Entry::KeyLoop;
}

// F10: a new start letter; its prompt stays on the screen.
Zeblist::Entry Zeblist::askStartLetter() {
    lib_.printAt("FIRST CHARACTER CHECK: ", 12, 45, colour(2));
    startLetter_ = editor_.edit(12, 68, 1, " ");
    upperCase(startLetter_);
    current_ = firstLetterLookup();
    return Entry::BoundsCheck;
}

void Zeblist::toggleUpdating() {
    if (updateFlag_ == "Y")
        updateFlag_ = "N";
    else if (updateFlag_ == "N")
        updateFlag_ = "Y";
}

// The name, the whole size text, the label and the comment, a blank before each.
std::string Zeblist::printLineOf(const std::string& record) {
    return " " + kNameField.text(record) + " " + kSizeField.text(record) + " " +
           kLabelField.text(record) + " " + kCommentField.text(record);
}

void Zeblist::printRecord() {
    location_ = kPrintRecord;
    machine_.printer().printLine(printLine_);
    machine_.printer().endJob();
}

// Help screen 1 (the prompt fields) or 2 (the browse keys and the comment field), over the
// saved screen until a key is pressed.
void Zeblist::helpScreen(int which) {
    const SavedScreen saved(lib_);
    lib_.window(2, 2, which == 1 ? 79 : 78, 24, "List options:", 2, 2, colour(10), 0);
    if (which == 1) {
        lib_.printTexts(kHelp1, chain_.colours);
        lib_.printAt("Press any key to return to program:", 24, 25, colour(4));
    } else {
        lib_.printTexts(kHelp2, chain_.colours);
        lib_.printAt("Press any key to return to program:", 23, 19, colour(4));
    }
    machine_.waitKey();
}

// Where the member index lists the record's file: its label and its name as DOS writes it.
// The index is mapped once, at the first detail shown; an index that cannot be read lists
// nothing.
std::optional<size_t> Zeblist::archiveOf(const std::string& record) {
    if (!members_) {
        try {
            members_.emplace(machine_.dos());
            archiveLines_ = members_->archiveLines();
        } catch (const DosError&) {
            archiveLines_.clear();
        }
    }
    if (archiveLines_.empty()) return std::nullopt;
    const std::string padded = kNameField.text(record);
    std::string name = trimmed(padded.substr(0, 8));
    const std::string extension = padded.size() > 9 ? trimmed(padded.substr(9)) : "";
    if (!extension.empty()) name += "." + extension;
    const auto it = archiveLines_.find(archiveKey(kLabelField.text(record), name));
    if (it == archiveLines_.end()) return std::nullopt;
    shownName_ = name;
    return it->second;
}

// ALT/M: the shown file's members; a beep when it has none.
void Zeblist::showMembers() {
    if (!shownArchive_ || !members_) {
        machine_.beep();
        return;
    }
    showMemberWindow(lib_, machine_, shownName_, members_->membersAt(*shownArchive_), colour(10),
                     colour(15), colour(14));
}

void Zeblist::closeCatalog() {
    location_ = kCloseCatalog;
    if (catalog_) catalog_->close();
    catalog_.reset();
}

}  // namespace zebdex
