// The compare run: every file of the listed directories goes into HDSORT1, the configured
// sort utility sorts it into HDSORT2.SEQ, and one merge pass over HDSORT2.SEQ and the sorted
// catalog writes the names it does not meet to NOBUP.DTA. Both lists are streamed: one line
// is held at a time, and the catalog is read in place through a mapping whose pages are
// handed back behind the merge.
//
// Each catalog record can match one hard-disk line: the catalog position only moves
// forward. The first-letter index may move it forward to the first record of a letter, but
// never back onto a record that has already matched.
#include <algorithm>

#include "core/end_record.h"
#include "core/errtrap.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/random_file.h"
#include "core/machine/record_map.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/work_files.h"
#include "hdcomp/zebcomp.h"

namespace zebdex {

namespace {

constexpr int kResultRows = 12;
constexpr int kPrinterWidth = 132;
const char kSentinel[] = "\xFF";

const std::string kEndName = padRight("END", kNameLength);

// The catalog records the merge has left behind are handed back this many at a time.
constexpr long kReleaseRecords = 65536;
// NOBUP.DTA records gathered before they are written together.
constexpr long kBatchRecords = 1024;

int firstChar(const std::string& text) {
    return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

// A NOBUP.DTA record as a line: the name field, one blank and the 36-character rest.
std::string resultLine(const std::string& record) {
    return record.substr(0, kNameLength) + " " + record.substr(kNameLength);
}

}  // namespace

bool Zebcomp::listsEntry(int16_t attribute) {
    if (attribute == dosattr::kDirectory) return false;
    int a = attribute;
    while (a > dosattr::kVolume) a -= dosattr::kDirectory;
    return a != dosattr::kVolume;
}

// ---- The file list ----

Zebcomp::Entry Zebcomp::buildList() {
    marker_ = "BUILD.LIST";
    lastName_ = kHardDiskList;
    TextFile out(dos(), kHardDiskList, TextFile::Mode::Output);
    for (int k = 1; k < entryIndex_; ++k) scanDirectory(entries_[k], out);
    marker_ = "END.OUT";
    out.printLine(kSentinel);
    out.close();
    runSort();
    return Entry::Compare;
}

// One directory of the list into HDSORT1, each name shown in the list box as it is found
// (the box drawn a batch of names at a time). The entry keeps the form it is searched in
// (no trailing blanks, no trailing "\").
void Zebcomp::scanDirectory(std::string& entry, TextFile& out) {
    clearListBox();
    panel_.start(colour(14));
    marker_ = "UNDO.SPACES";
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (!entry.empty() && entry.back() == '\\') entry.pop_back();
    const std::string pattern = entry + "\\*.*";
    lastName_ = pattern + '\0';  // the trap reports the pattern as it is handed to DOS
    // Only each entry's name and kind are used: the files' status need not be looked at.
    const int result = lib_.findFirst(pattern, dosattr::kEveryEntry | kSearchNamesAndKinds);
    try {
        scanEntries(result, entry, out);
    } catch (...) {
        panel_.show();  // the trap's prompt goes over the names found so far
        throw;
    }
    panel_.show();
}

// The entries of a directory search begun, each a line of HDSORT1 and of the list box.
void Zebcomp::scanEntries(int result, const std::string& entry, TextFile& out) {
    std::string line;
    for (; result == 0; result = lib_.findNext()) {
        marker_ = "OK.ROWCHK";
        if (!listsEntry(lib_.entryAttr())) continue;
        const std::string name = lib_.entryName();
        marker_ = "BUILD.FIL";
        // "." and ".." would give a name that begins with a blank: no file has one.
        const std::string padded = paddedFileName(name);
        if (padded.empty()) continue;
        lastName_ = padded;
        line.assign(padded).append("  ").append(entry);
        out.printLine(line);
        marker_ = "GET.ANOTHER";
        panel_.add(padded);
    }
}

// An HDSORT2.SEQ left by an earlier run is removed first, so that only what the utility
// writes now is taken for its result. The result is checked before the comparison touches
// anything of the last one.
void Zebcomp::runSort() {
    machine_.screen().clear();
    lib_.printAt("Please hold on while I sort things out.", 12, 15, colour(13));
    lastName_ = kConfigFileName;
    configFile(dos(), config_, kConfigRead, 4, marker_);
    machine_.screen().locate(1, 1);
    marker_ = "BUILD.LIST";
    lastName_ = kSortedDiskList;
    deleteIfExists(dos(), kSortedDiskList);
    runCommand(machine_, sortCommand(config_, kHardDiskList, kSortedDiskList));
    if (const int error = sortOutputError(dos(), kHardDiskList, kSortedDiskList)) sortFailed(error);
}

// The sort utility left no HDSORT2.SEQ with every line of HDSORT1: the failure is logged,
// the work files go, NOBUP.DTA keeps the last result, and the user is sent to the sort
// set-up, as after a failed catalog sort.
void Zebcomp::sortFailed(int error) {
    appendErrorLog(machine_, TrapReport{"", marker_, existence_, lastName_, error});
    lastName_ = kHardDiskList;
    deleteIfExists(dos(), kHardDiskList);
    lastName_ = kSortedDiskList;
    deleteIfExists(dos(), kSortedDiskList);
    showSortFailure(lib_, chain_.colours);
    chain_.configRequest = chaincode::kConfigMenu;
    transferTo("ZEBDEX");
}

// ---- The merge ----

Zebcomp::Entry Zebcomp::compare() {
    marker_ = "DO.HDSORT";
    if (testExists(kNobupFile)) deleteFile(dos(), kNobupFile);
    lastName_ = kSortedDiskList;
    TextFile sorted(dos(), kSortedDiskList, TextFile::Mode::Input);
    lastName_ = kCatalogFile;
    Catalog catalog(dos());
    const RecordMap records(catalog.file());
    catalogCount_ = records.count();
    lastName_ = kNobupFile;
    // A result the compare does not finish (it fails, the catalog is cut short under it)
    // goes with it rather than stay behind half written, without its end record.
    WorkFiles unfinished(dos(), {kNobupFile});
    RandomFile nobup(dos(), kNobupFile, kNobupRecordLength);
    NobupWriter unmatched(nobup);
    letters_.clear();
    if (testExists(kIndexFile)) readLetterTable();

    machine_.screen().clear();
    lib_.printAt("NAME OF FILE: ==>      ", 3, 1, colour(14));
    lib_.printAt("NAME OF FILE: ==>     ", 6, 1, colour(14));
    catalogPos_ = 1;
    releasedTo_ = 0;
    catalogName_ = {};
    indexedLetter_ = currentLetter_ = -1;
    catalogExhausted_ = false;
    lineRead_ = false;
    fetchCatalogRecord(records);
    showCatalogName();
    while (nextDiskLine(sorted)) {
        compareLine(records, unmatched);
        showCatalogName();
    }
    // Another program cut the catalog short during the merge: what it compared is not to
    // be trusted, and the catalog is reported as damaged.
    if (records.cutShort()) {
        lastName_ = kCatalogFile;
        throw DosError(doserr::kInputPastEnd, kCatalogFile);
    }

    marker_ = "GET1.OUT";
    unmatched.add(kEndName);
    unmatched.flush();
    sorted.close();
    catalog.close();
    nobup.close();
    unfinished.keep(kNobupFile);
    lastName_ = kHardDiskList;
    deleteFile(dos(), kHardDiskList);
    lastName_ = kSortedDiskList;
    deleteFile(dos(), kSortedDiskList);
    machine_.beep();
    machine_.screen().clear();
    return Entry::ResultWindow;
}

// Every line of SEARCH.PTR, however many there are: a letter and a record number.
void Zebcomp::readLetterTable() {
    lastName_ = kIndexFile;
    TextFile index(dos(), kIndexFile, TextFile::Mode::Input);
    while (!index.eof()) {
        const std::string letter = index.inputItem();
        const long record = static_cast<long>(index.inputNumber());
        if (!letter.empty()) letters_.push_back({static_cast<unsigned char>(letter[0]), record});
    }
    index.close();
}

// The next line of HDSORT2.SEQ; false at the end (the last line, the sentinel, is not
// compared) and when "Q" is pressed.
bool Zebcomp::nextDiskLine(TextFile& sorted) {
    marker_ = "GET1.SOME";
    if (lineRead_) indexedLetter_ = firstChar(diskLine_);
    sorted.lineInput(diskLine_);
    lineRead_ = true;
    diskName_.assign(diskLine_, 0, std::min<size_t>(diskLine_.size(), kNameLength));
    currentLetter_ = firstChar(diskLine_);
    if (sorted.eof()) return false;
    const Key key = glanceAtKeyboard();
    if (key == "Q" || key == "q") return false;
    lib_.printAt(diskName_, 3, 25, colour(4));
    return true;
}

void Zebcomp::compareLine(const RecordMap& records, NobupWriter& unmatched) {
    marker_ = "START.HERE";
    for (;;) {
        const int order = catalogExhausted_ ? 1 : catalogName_.compare(diskName_);
        if (order > 0) {
            marker_ = "NOT.FOUND";
            unmatched.add(diskLine_);
            return;
        }
        const bool found = order == 0;
        if (found) marker_ = "FOUND";
        ++catalogPos_;
        fetchCatalogRecord(records);
        if (found) return;
    }
}

// The record at the catalog position, or the first after it that is not marked for
// deletion: a marked record stands for a file its volume no longer holds (or one the user
// gave up), which the next sort drops, so it backs nothing up.
void Zebcomp::fetchCatalogRecord(const RecordMap& records) {
    if (currentLetter_ != indexedLetter_) jumpToLetter();
    marker_ = "GET.FROM.ONE";
    for (; !catalogExhausted_; ++catalogPos_) {
        if (catalogPos_ > catalogCount_) {
            catalogExhausted_ = true;
            break;
        }
        const std::string_view record = records.record(catalogPos_);
        if (!markedForDeletion(record)) {
            catalogName_ = kNameField.view(record);
            break;
        }
    }
    if (catalogPos_ - releasedTo_ > kReleaseRecords) {
        records.release(releasedTo_ + 1, catalogPos_ - 1);
        releasedTo_ = catalogPos_ - 1;
    }
}

// The catalog name the merge stands on, shown once a hard-disk line is done with: the
// names passed over on the way are never in view long enough to be seen.
void Zebcomp::showCatalogName() {
    lib_.printAt(std::string(catalogName_), 6, 25, colour(9));
}

Zebcomp::NobupWriter::NobupWriter(RandomFile& file) : file_(file) {
    pending_.reserve(static_cast<size_t>(kBatchRecords * kNobupRecordLength));
}

Zebcomp::NobupWriter::~NobupWriter() {
    try {
        flush();
    } catch (const DosError&) {
        // Left while a failure is already on its way, or after the file was given up.
    }
}

// A NOBUP.DTA record: the line padded with blanks or cut to the record length.
void Zebcomp::NobupWriter::add(std::string_view line) {
    const size_t start = pending_.size();
    pending_.append(line.substr(0, kNobupRecordLength));
    pending_.resize(start + kNobupRecordLength, ' ');
    if (++count_ == kBatchRecords) flush();
}

void Zebcomp::NobupWriter::flush() {
    if (count_ == 0) return;
    file_.putRecords(next_, count_, pending_.data());
    next_ += count_;
    count_ = 0;
    pending_.clear();
}

// The first pair of the current letter moves the catalog position to its record, when that
// lies ahead; a letter the table does not hold leaves the position where it is.
void Zebcomp::jumpToLetter() {
    for (const LetterPair& pair : letters_) {
        if (pair.letter == currentLetter_) {
            catalogPos_ = std::max(catalogPos_, pair.record);
            indexedLetter_ = currentLetter_;
            return;
        }
        if (pair.letter > currentLetter_) return;
    }
}

// ---- The result window ----

Zebcomp::Entry Zebcomp::resultWindow() {
    marker_ = "DO.WINDOWS";
    drawResultScreen();
    lastName_ = kNobupFile;
    RandomFile nobup(dos(), kNobupFile, kNobupRecordLength);
    long current = 1;
    long stepBy = 0;
    for (;;) {
        marker_ = "GET.THE.DATA";
        current = std::max(current + stepBy, 1L);
        marker_ = "DO.THE.SEARCH";
        if (current > nobup.recordCount()) {
            marker_ = "ALL.DONE.READ";
            current -= stepBy;
        } else {
            drawRecords(nobup, current);
        }
        marker_ = "WAIT.STEP";
        for (stepBy = 0; stepBy == 0;) {
            const Key key = nextKey();
            if (isExtended(key)) {
                marker_ = "EXT.KEYS";
                switch (extendedCode(key)) {
                    case keycode::kDown:
                        stepBy = 1;
                        break;
                    case keycode::kUp:
                        stepBy = -1;
                        break;
                    case keycode::kPgDn:
                        stepBy = kResultRows;
                        break;
                    case keycode::kPgUp:
                        stepBy = -kResultRows;
                        break;
                    case keycode::kF10:
                        marker_ = "ALL.DONE";
                        nobup.close();
                        machine_.screen().clear();
                        transferTo("ZEBDEX");
                    default:
                        break;
                }
            } else if (key == "P" || key == "p") {
                nobup.close();
                return Entry::PrintMenu;
            } else if (key == Key(1, kEsc)) {
                nobup.close();
                transferTo("ZEBDEX");
            }
        }
    }
}

void Zebcomp::drawResultScreen() {
    lib_.printAt("UP    ==> Increment by 1.", 19, 41, colour(14));
    lib_.printAt("DN    ==> Decrement by 1.", 20, 41, colour(14));
    lib_.printAt("PG.UP ==> Increment by 12.", 21, 41, colour(14));
    lib_.printAt("PG.DN ==> Decrement by 12.", 22, 41, colour(14));
    lib_.printAt("Press ESC to exit.", 19, 5, colour(15));
    lib_.printAt("P ==> Print functions", 21, 5, colour(15));
    drawBox(53, 14);
}

// Twelve records from first; rows past the end of NOBUP.DTA are blank.
void Zebcomp::drawRecords(RandomFile& nobup, long first) {
    const long count = nobup.recordCount();
    for (int i = 0; i < kResultRows; ++i) {
        const long r = first + i;
        const std::string line =
            r <= count ? resultLine(nobup.get(r)) : std::string(kNobupRecordLength + 1, ' ');
        lib_.printAt(line, 2 + i, 4, colour(i == 0 ? 4 : 2));
    }
}

// ---- Printing and NOBUP.DAT ----

Zebcomp::Entry Zebcomp::printMenu() {
    marker_ = "PRINT.LIST";
    machine_.screen().clear();
    lib_.printAt("A.  PRINT NOW", 10, 30, colour(15));
    lib_.printAt("B.  SEND TO DISK FILE", 11, 30, colour(15));
    lib_.printAt("Q.  RETURN TO 'NOBUP' SCREEN", 13, 30, colour(15));
    marker_ = "KEYIN.CHECK";
    for (;;) {
        const Key key = nextKey();
        if (key == "A" || key == "a" || key == "B" || key == "b") {
            printChoice_ = key == "A" || key == "a" ? 'A' : 'B';
            return Entry::Print;
        }
        if (key == "Q" || key == "q") {
            machine_.screen().clear();
            return Entry::ResultWindow;
        }
        machine_.beep();
    }
}

// The records before the end record, to the printer (49 characters a line) or to NOBUP.DAT
// (the 48 bytes of each record). The end record is the last record of the run, so a file
// named END before it is printed like any other; a NOBUP.DTA cut short before its end
// record is output whole.
Zebcomp::Entry Zebcomp::printRecords() {
    marker_ = "WELL.DOIT";
    lastName_ = kNobupFile;
    RandomFile nobup(dos(), kNobupFile, kNobupRecordLength);
    const bool toPrinter = printChoice_ == 'A';
    TextFile text;
    if (!toPrinter) {
        lastName_ = kNobupText;
        text = TextFile(dos(), kNobupText, TextFile::Mode::Output);
    }
    printing_ = toPrinter;
    Printer& printer = machine_.printer();
    if (toPrinter) printer.setWidth(kPrinterWidth);
    const long count = entriesBeforeEnd(nobup, kNameLength);
    for (long r = 1; r <= count; ++r) {
        marker_ = "GET.THE.RECORD";
        const std::string record = nobup.get(r);
        if (!glanceAtKeyboard().empty()) break;
        if (toPrinter)
            printer.printLine(resultLine(record));
        else
            text.printLine(record);
    }
    if (toPrinter) printer.endJob();
    printing_ = false;
    marker_ = "CLOSE.UP";
    nobup.close();
    if (text.isOpen()) text.close();
    machine_.screen().clear();
    return Entry::ResultWindow;
}

}  // namespace zebdex
