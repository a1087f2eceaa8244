// A bulletin-board file list compared with the catalog. The user names the directory of the
// board's lists (name.DAT) and picks one; NAME.GET receives the board's entries the catalog
// does not hold, NAME.SND the catalog's names the board's list does not show. Both are
// walked once, side by side, in ascending name order, as merge-joins do; neither is held in
// memory. Afterwards the configured archiver may pack the list and both results.
//
// The chooser shows 35 names a page (rows 1 to 5, seven to a row); more lists go on further
// pages, reached with the arrows like the names of the first.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/catalog.h"
#include "core/catalog_blocks.h"
#include "core/errtrap.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/work_files.h"
#include "utils/zebdex02.h"

namespace zebdex {

namespace {

constexpr int kPathField = 70;
constexpr int kArchiverField = 16;
constexpr size_t kNameWidth = 12;
constexpr int kListsPerRow = 7;
constexpr int kListsPerPage = 35;
constexpr char kFormFeed = 12;

const std::string kBoxTop = "\xD5" + std::string(74, '\xCD') + "\xB8";
const std::string kBoxSide = "\xB3" + std::string(74, ' ') + "\xB3";
const std::string kBoxBottom = "\xD4" + std::string(74, '\xCD') + "\xBE";

const PlacedText kPathTexts[] = {
    {2, 5, 4, "Enter path to the BBS file you want to compare with:"},
    {5, 25, 14, "Press ESC to abort to Main Menu."},
};

const PlacedText kNoDirectoryTexts[] = {
    {10, 20, 4, "Identified SubDirectory does not exist!"},
    {11, 20, 4, "Either change the SubDirectory above or"},
    {12, 20, 4, "exit this function/create the SubDirectory"},
    {13, 20, 4, "and move in the .DAT files."},
};

const char* const kHelpLines[] = {
    "  HOME => Goto beginning of line                                 ",
    "  END  => Goto end of line      CTRL/END => Delete to end of line",
    "  CTRL/RT => Go to beginning of next word                        ",
    "  CTRL/LF => Go to beginning of previous word                    ",
    "",
    "",
    "       Special keys for input fields in this program:            ",
    "  NONE                                                           ",
    "",
    "",
    "",
    "",
    "  ESC   => Aborts program back to main menu.                     ",
    "",
    "   When selecting a (sub)directory to catalog, the trailing '\\'  ",
    " is not required, (the program will delete it anyway).           ",
    "",
    "",
};

const PlacedText kNoListTexts[] = {
    {10, 12, 14, "No BBS list files with an extension of '.DAT' were found."},
    {12, 12, 14, "Check subdirectory and availability of files."},
    {15, 32, 4, "Press ESC to continue."},
};

const PlacedText kCompareTexts[] = {
    {1, 29, 2, "Press ESC to abort..."}, {8, 30, 15, "BBS Files list:"},
    {12, 30, 15, "ZEBDEX Files list:"},  {16, 30, 15, "GETFROM list:"},
    {19, 30, 15, "SENDTO list:"},
};

const PlacedText kArchiveTexts[] = {
    {7, 15, 14, "Please enter the name/argument of your 'ARCHIVE' utility program."},
    {8, 22, 9, "(I.E. 'ARC A' , 'PKARC A' etc.)"},
};

const std::string kBlanks91(91, ' ');

// A padded file name as the compare orders it: 12 bytes in upper case, compared by
// character code.
class CompareName {
  public:
    // The first 12 bytes of text (blanks for those it lacks), in upper case.
    void set(std::string_view text) {
        const size_t n = std::min(text.size(), kNameWidth);
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            bytes_[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(n), bytes_.end(), ' ');
    }
    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    // The order of texts of unsigned character codes, as memcmp gives it.
    auto operator<=>(const CompareName& other) const { return view() <=> other.view(); }
    bool operator==(const CompareName& other) const { return view() == other.view(); }

  private:
    std::array<char, kNameWidth> bytes_{};
};

// The board's list, entry by entry: lines that are empty or begin with a blank (a
// description continued) or a form feed (a page break) are skipped, and consecutive
// entries of one name count once.
class BoardList {
  public:
    explicit BoardList(TextFile& file) : file_(file) {}

    // Moves to the next entry; false when the list is exhausted.
    bool next() {
        std::string_view line;
        while (file_.nextLine(line)) {
            if (line.empty() || line[0] == ' ' || line[0] == kFormFeed) continue;
            next_.set(line);
            if (pending_ && next_ == name_) continue;
            line_.assign(line);
            name_ = next_;
            return pending_ = true;
        }
        return pending_ = false;
    }
    bool pending() const { return pending_; }
    const CompareName& name() const { return name_; }
    const std::string& line() const { return line_; }

  private:
    TextFile& file_;
    std::string line_;
    CompareName name_, next_;
    bool pending_ = false;
};

// The catalog from record 1, name by name: consecutive
// records of one name (the file on several volumes) count once; the first record whose
// name begins with character 0 ends it, as does the end of the file. Records marked for
// deletion are files no longer on their volumes: they are passed over, neither offered for
// sending nor matching an entry.
class CatalogNames {
  public:
    explicit CatalogNames(RandomFile& file) : records_(file) {}

    bool next() {
        std::string_view record;
        while (records_.next(record)) {
            if (record[0] == '\0') break;
            if (markedForDeletion(record)) continue;
            next_.set(kNameField.view(record));
            if (pending_ && next_ == name_) continue;
            std::copy(record.begin(), record.end(), record_.begin());
            name_ = next_;
            return pending_ = true;
        }
        return pending_ = false;
    }
    bool pending() const { return pending_; }
    const CompareName& name() const { return name_; }
    // A field of the current record, as it stands.
    std::string field(const RecordField& field) const { return field.text(record()); }
    // The .SND line into line: name, size, date, label and comment, a blank before each of
    // the last three (81 characters).
    void sendLine(std::string& line) const {
        const std::string_view r = record();
        line.assign(r.substr(0, kDateField.offset));
        line.append(1, ' ').append(kDateField.view(r));
        line.append(1, ' ').append(kLabelField.view(r));
        line.append(1, ' ').append(kCommentField.view(r));
    }

  private:
    std::string_view record() const { return {record_.data(), record_.size()}; }

    CatalogBlocks records_;
    std::array<char, kCatalogRecordLength> record_{};
    CompareName name_, next_;
    bool pending_ = false;
};

}  // namespace

void Zebdex02::compareBbsLists() {
    marker_ = "DO.ZEBBBS";
    lib_.flushKeys();
    machine_.screen().clear();
    runEntryPoints(
        BbsStep::PathScreen, BbsStep::End, [this](BbsStep s) { return bbsStep(s); },
        [this](const DosError& e) { return bbsTrap(e); });
}

Zebdex02::BbsStep Zebdex02::bbsStep(BbsStep step) {
    switch (step) {
        case BbsStep::PathScreen:
            return bbsPathScreen();
        case BbsStep::Chooser:
            return bbsChooser();
        case BbsStep::Compare:
            return bbsCompare();
        case BbsStep::Archive:
            bbsArchive();
        case BbsStep::End:
            break;
    }
    return BbsStep::End;
}

// Every failure: a drive that is not ready asks for it, then after a key the path screen
// again, over what the screen shows. Any other failure is named on a screen of its own and
// the path screen comes on a clear one. The compare's files were closed on the way out, and
// the results it had begun removed.
Zebdex02::BbsStep Zebdex02::bbsTrap(const DosError& error) {
    if (error.code() == doserr::kDiskNotReady) {
        diskPromptZebdex02(lib_, error.code(), bbsPath_);
        return BbsStep::PathScreen;
    }
    machine_.screen().clear();
    lib_.printAt("The BBS compare stopped on this failure:", 10, 5, colour(14));
    lib_.printAt(error.what(), 11, 1, colour(4));
    if (marker_ == "BBS.COMPARE")
        lib_.printAt("The .GET and .SND files it had begun were removed.", 13, 5, colour(14));
    lib_.printAt("Press any key to enter the path again.", 15, 5, colour(4));
    awaitKey();
    machine_.screen().clear();
    return BbsStep::PathScreen;
}

void Zebdex02::drawBbsPathScreen() {
    lib_.printAt(kBoxTop, 1, 2, colour(9));
    for (int row = 2; row <= 5; ++row) lib_.printAt(kBoxSide, row, 2, colour(9));
    lib_.printAt(kBoxBottom, 6, 2, colour(9));
    lib_.printTexts(kPathTexts, chain_.colours);
}

void Zebdex02::bbsHelpWindow() {
    const SavedScreen saved(lib_);
    lib_.window(8, 2, 72, 20, "COMPARING CATALOG TO BBS LISTING", 2, 2, colour(0), colour(10));
    int row = 2;
    for (const char* line : kHelpLines) {
        const std::string text = *line ? line : std::string(65, ' ');
        lib_.printAt(text, row++, 8, colour(15));
    }
    lib_.printAt("            Press any key to return to program:                  ", 20, 8,
                 colour(4));
    awaitKey();
}

// The path of the board's lists: typed (the configured one offered), in upper case, without
// trailing blanks and one trailing backslash, and an existing directory.
Zebdex02::BbsStep Zebdex02::bbsPathScreen() {
    marker_ = "BBS.PATH";
    drawBbsPathScreen();
    configFile(dos(), config_, kConfigRead, 2, marker_);
    configFile(dos(), config_, kConfigRead, 4, marker_);
    std::string initial = config_.bbsPath;
    for (;;) {
        bbsPath_ = editor_.edit(3, 5, kPathField, initial);
        upperCase(bbsPath_);
        initial = bbsPath_;
        if (editor_.exitKey == kEsc) transferTo("ZEBDEX");
        if (editor_.exitKey == keycode::kAltH) {
            bbsHelpWindow();
            continue;
        }
        bbsPath_ = trimmed(bbsPath_, 2);
        if (!bbsPath_.empty() && bbsPath_.back() == '\\') bbsPath_.pop_back();
        initial = bbsPath_;
        if (lib_.dirExists(bbsPath_)) return BbsStep::Chooser;
        lib_.printTexts(kNoDirectoryTexts, chain_.colours);
    }
}

// The names of the *.DAT files of the path, in directory order: each up to its first ".".
void Zebdex02::findBbsLists() {
    bbsLists_.clear();
    for (int result = lib_.findFirst(bbsPath_ + "\\*.DAT", dosattr::kEveryEntry); result == 0;
         result = lib_.findNext()) {
        const std::string name = lib_.entryName();
        const TextField extension = nthField(name, '.', 2);
        bbsLists_.push_back(name.substr(0, extension.offset > 0 ? extension.offset - 1 : 0));
    }
}

void Zebdex02::showNoLists() {
    machine_.screen().clear();
    lib_.printTexts(kNoListTexts, chain_.colours);
    while (awaitKey() != Key(1, kEsc)) machine_.beep(2);
}

// List n (from 1) on its page.
void Zebdex02::drawBbsList(int n, bool current) {
    const int onPage = (n - 1) % kListsPerPage;
    const int attr = current ? makeAttr(colour(4), colour(7)) : colour(4);
    lib_.printAt(bbsLists_[static_cast<size_t>(n - 1)], onPage / kListsPerRow + 1,
                 (onPage % kListsPerRow) * 12 + 1, attr);
}

void Zebdex02::drawBbsPage(int current) {
    machine_.screen().clear();
    const int count = static_cast<int>(bbsLists_.size());
    const int first = (current - 1) / kListsPerPage * kListsPerPage + 1;
    const int last = std::min(first + kListsPerPage - 1, count);
    for (int n = first; n <= last; ++n) drawBbsList(n, false);
    if (count > kListsPerPage)
        lib_.printAt("Lists " + std::to_string(first) + " to " + std::to_string(last) + " of " +
                         std::to_string(count) + ": the arrows lead to the others.",
                     7, 1, colour(14));
}

Zebdex02::BbsStep Zebdex02::bbsChooser() {
    marker_ = "BBS.CHOOSE";
    findBbsLists();
    if (bbsLists_.empty()) {
        showNoLists();
        machine_.screen().clear();
        return BbsStep::PathScreen;
    }
    const int count = static_cast<int>(bbsLists_.size());
    int current = 1;
    drawBbsPage(current);
    for (;;) {
        drawBbsList(current, true);
        const Key key = awaitKey();
        if (key == Key(1, kEnter)) {
            bbsList_ = bbsLists_[static_cast<size_t>(current - 1)];
            return BbsStep::Compare;
        }
        if (key == "Q" || key == "q") return BbsStep::End;
        int step = 0;
        switch (extendedCode(key)) {
            case -1:  // any other one-byte key: the names again from the first
                current = 1;
                drawBbsPage(current);
                continue;
            case keycode::kF10:
                transferTo("ZEBDEX");
            case keycode::kRight:
                step = 1;
                break;
            case keycode::kLeft:
                step = -1;
                break;
            case keycode::kDown:
                step = kListsPerRow;
                break;
            case keycode::kUp:
                step = -kListsPerRow;
                break;
            default:
                continue;
        }
        const int next = std::clamp(current + step, 1, count);
        drawBbsList(current, false);
        if ((next - 1) / kListsPerPage != (current - 1) / kListsPerPage) drawBbsPage(next);
        current = next;
    }
}

// The list and the catalog side by side, each line that one has and the other has not
// written to its result file and shown. ESC stops early; what is written stays. The results
// are written under work names (NAME.GE$, NAME.SN$) and take their own names only when
// whole, so a failure or a kill never leaves one cut short, or one of two compares, where
// a finished compare is read;
// the work files go whichever way the compare ends, and the next compare of the list
// removes any a kill left.
Zebdex02::BbsStep Zebdex02::bbsCompare() {
    marker_ = "BBS.COMPARE";
    const std::string base = bbsPath_ + "\\" + bbsList_;
    const std::string sendName = base + ".SND", getName = base + ".GET";
    const std::string sendWork = base + kSendWorkEnding, getWork = base + kGetWorkEnding;
    WorkFiles results(dos(), {});
    results.add(sendWork);
    results.add(getWork);
    TextFile listFile(dos(), base + ".DAT", TextFile::Mode::Input);
    Catalog catalog(dos());
    TextFile send(dos(), sendWork, TextFile::Mode::Output);
    TextFile get(dos(), getWork, TextFile::Mode::Output);
    machine_.screen().clear();
    lib_.printTexts(kCompareTexts, chain_.colours);

    BoardList board(listFile);
    CatalogNames names(catalog.file());
    // While entries pass faster than the terminal shows them, each side and each result is
    // put on the screen when it is due, and the last ones not shown at the end.
    bool show = true;
    bool boardUnshown = false, nameUnshown = false, getUnshown = false, sendUnshown = false;
    std::string lastGet, sendLine;
    const auto showBoard = [&] {
        lib_.printAt(std::string(board.name().view()), 9, 34, colour(9));
        lib_.printAt(kBlanks91, 10, 3, colour(9));
        lib_.printAt(board.line().substr(std::min(board.line().size(), kNameWidth)), 10, 3,
                     colour(9));
    };
    const auto showName = [&] {
        lib_.printAt(names.field(kNameField), 13, 34, colour(14));
        lib_.printAt(names.field(kSizeField), 14, 3, colour(14));
        lib_.printAt(names.field(kDateField), 14, 12, colour(14));
        lib_.printAt(names.field(kLabelField), 14, 22, colour(14));
        lib_.printAt(names.field(kCommentField), 14, 35, colour(14));
    };
    const auto showGet = [&](const std::string& line) {
        lib_.printAt(kBlanks91, 17, 1, 13);
        lib_.printAt(line, 17, 1, colour(13));
    };
    const auto showSend = [&] { lib_.printAt(sendLine, 20, 1, colour(2)); };
    auto nextBoardEntry = [&] {
        if (!board.next()) return;
        boardUnshown = !show;
        if (show) showBoard();
    };
    // Moves to the catalog's next name; false when ESC was pressed.
    auto nextCatalogName = [&] {
        if (names.next()) {
            nameUnshown = !show;
            if (show) showName();
        }
        return machine_.pollKey() != Key(1, kEsc);
    };
    nextBoardEntry();
    names.next();
    while (board.pending() || names.pending()) {
        show = machine_.showDue();
        if (!names.pending() || (board.pending() && board.name() < names.name())) {
            get.printLine(board.line());
            getUnshown = !show;
            if (show)
                showGet(board.line());
            else
                lastGet.assign(board.line());
            nextBoardEntry();
        } else if (!board.pending() || board.name() > names.name()) {
            names.sendLine(sendLine);
            send.printLine(sendLine);
            sendUnshown = !show;
            if (show) showSend();
            if (!nextCatalogName()) break;
        } else {
            nextBoardEntry();
            if (!nextCatalogName()) break;
        }
    }
    if (boardUnshown) showBoard();
    if (nameUnshown) showName();
    if (getUnshown) showGet(lastGet);
    if (sendUnshown) showSend();
    listFile.close();
    catalog.close();
    send.close();
    get.close();
    // A result whose place holds what no rename replaces (a directory) fails the compare
    // before either result is put in place.
    for (const std::string& name : {getName, sendName}) {
        std::error_code unknown;
        if (std::filesystem::is_directory(dos().hostPath(name), unknown))
            throw DosError(doserr::kAccessError, name);
    }
    // NAME.GET shows the compare done: it goes first and comes back last, so that the new
    // NAME.SND is never read beside the NAME.GET of an earlier compare.
    deleteIfExists(dos(), getName);
    replaceFile(dos(), sendWork, sendName);
    replaceFile(dos(), getWork, getName);
    return BbsStep::Archive;
}

// Y packs the list and its results into name.ARC with the archiver typed (the configured one
// offered); N goes back to ZEBDEX.
void Zebdex02::bbsArchive() {
    marker_ = "BBS.ARC";
    machine_.screen().clear();
    lib_.printAt("Do you want to archive these new files along with the original? (Y/N)", 5, 5,
                 colour(14));
    for (;;) {
        const Key key = awaitKey();
        if (key == "N" || key == "n") transferTo("ZEBDEX");
        if (key == "Y" || key == "y") break;
    }
    lib_.printTexts(kArchiveTexts, chain_.colours);
    const std::string archiver = editor_.edit(9, 35, kArchiverField, config_.archiver);
    const std::string base = bbsPath_ + "\\" + bbsList_;
    machine_.screen().locate(20, 5);
    runCommand(machine_, archiver + " " + base + ".ARC " + base + ".*");
    transferTo("ZEBDEX");
}

}  // namespace zebdex
