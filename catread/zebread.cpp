#include "catread/zebread.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/errtrap.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/dosname.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/number_text.h"

namespace zebdex {

namespace {
// Box characters of the file panel (code page 437).
const std::string kPanelTop = "\xD5" + std::string(33, '\xCD') + "\xB8";
const std::string kPanelSide = "\xB3" + std::string(33, ' ') + "\xB3";
const std::string kPanelBottom = "\xD4" + std::string(33, '\xCD') + "\xBE";

constexpr int kPanelLastRow = FilePanel::kLastRow;
// Files whose heads are read in one call to the drive.
constexpr size_t kHeadsReadTogether = 1024;
constexpr int16_t kSearchPathNotFound = 3;  // what the directory search returns

bool isVolumeLabel(int attribute) {
    return (attribute & 15) == dosattr::kVolume;
}

// Restores the remembered current drive on every way out of the label write.
class DriveRestorer {
  public:
    DriveRestorer(Library& lib, std::string drive) : lib_(lib), drive_(std::move(drive)) {}
    ~DriveRestorer() { lib_.selectDrive(drive_); }
    DriveRestorer(const DriveRestorer&) = delete;
    DriveRestorer& operator=(const DriveRestorer&) = delete;

  private:
    Library& lib_;
    std::string drive_;
};
}  // namespace

Zebread::Zebread(Machine& machine, ChainState& chain, Launcher& launcher)
    : Program(machine, chain, launcher),
      lib_(machine),
      panel_(lib_),
      editor_(lib_, [this] { transferTo("OPTIONS"); }) {}

void Zebread::run() {
    machine_.screen().setTextColor(14, 0);
    runEntryPoints(
        Entry::Start, [this](Entry e) { return step(e); },
        [this](const DosError& e) { return trap(e); });
}

Zebread::Entry Zebread::step(Entry entry) {
    switch (entry) {
        case Entry::Start:
            return checkQualify();
        case Entry::Toggle:
            return toggleQuestion();
        case Entry::PathPrompt:
            return pathPrompt();
        case Entry::Panel:
            return drawPanel();
        case Entry::LabelDialogue:
            return labelDialogue();
        case Entry::LabelInstructions:
            return labelInstructions();
        case Entry::LabelPrompt:
            return labelPrompt();
        case Entry::LabelField:
            return labelField();
        case Entry::WriteLabel:
            return writeLabel();
        case Entry::CheckVol:
            return checkVol();
        case Entry::SaveVolid:
            return saveVolid();
        case Entry::UpdatedDisk:
            return updatedDisk();
        case Entry::AllDone:
            return allDone();
    }
    return Entry::PathPrompt;
}

// The error trap: a disk prompt, then ESC goes back to ZEBDEX and any other key retries.
// A failed label write is written again; any other failure after a path was entered reads
// the disk again from the start, with a new FILIST and an empty panel, so no file is
// listed twice and a disk the user has just readied or changed is read as it is now.
// A failure inside the trap (ZEBDEX missing) is not trapped again.
Zebread::Entry Zebread::trap(const DosError& error) {
    const Key key = diskPromptZebread(lib_, error.code(), path_, marker_);
    if (key == Key(1, kEsc)) {
        // A read given up: a changer of disk images inserts its next, as a user takes out
        // a diskette that cannot be read.
        if (retryPoint_ != Entry::PathPrompt) dos().readEnded(path_);
        transferTo("ZEBDEX");
    }
    if (resume_) {
        resume_ = false;
        return Entry::WriteLabel;
    }
    return retryPoint_;
}

// ---- Start ----

Zebread::Entry Zebread::checkQualify() {
    repairCatalog(dos());
    lastName_ = kQualifyFile;
    lib_.fileExists(kQualifyFile, existence_);
    if (existence_ == kTrue) {
        marker_ = "CHECK.QUALIFY";
        exclusions_.load(dos());
    }
    return Entry::Toggle;
}

Zebread::Entry Zebread::toggleQuestion() {
    machine_.screen().clear();
    lib_.printAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5, colour(14));
    const std::string answer = editor_.edit(4, 45, 1, "N");
    if (editor_.exitKey == keycode::kAltH) {
        helpScreen();
        return Entry::Toggle;
    }
    if (answer == "Y" || answer == "y") {
        toggle_ = answer;
        path_ = "B:";
        return Entry::PathPrompt;
    }
    if (answer == "N" || answer == "n") {
        toggle_ = answer;
        return Entry::PathPrompt;
    }
    machine_.beep();
    return Entry::Toggle;
}

// ---- Path prompt ----

Zebread::Entry Zebread::pathPrompt() {
    retryPoint_ = Entry::PathPrompt;
    floppy_ = false;
    machine_.screen().clear();
    lib_.printAt("ENTER DRIVE/PATH INFO:", 4, 5, colour(4));
    lib_.printAt("PRESS       TO TERMINATE.", 6, 5, colour(2));
    lib_.printAt("'ESC'", 6, 11, colour(4));
    std::string text = initialPath();
    for (;;) {
        text = editor_.edit(4, 29, 40, text);
        upperCase(text);
        if (editor_.exitKey == keycode::kAltH) {
            helpScreen();
            continue;
        }
        if (editor_.exitKey == kEsc) transferTo("ZEBDEX");
        break;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\\')) text.pop_back();
    path_ = text;
    const std::string drive = path_.substr(0, 2);
    floppy_ = drive == "A:" || drive == "B:";
    retryPoint_ = Entry::Panel;
    return Entry::Panel;
}

// With the toggle answer "Y" the offered drive alternates A:, B:, A:, ...; otherwise the
// previous path is offered again.
std::string Zebread::initialPath() const {
    if (toggle_ != "Y" && toggle_ != "y") return path_;
    if (path_ == "A:") return "B:";
    if (path_ == "B:") return "A:";
    return "";
}

Zebread::Entry Zebread::drawPanel() {
    machine_.screen().clear();
    lib_.printAt("         ZEBDEX3.0:", 1, 41, colour(9));
    lib_.printAt(kPanelTop, 1, 1, colour(9));
    for (int row = 2; row <= kPanelLastRow; ++row) lib_.printAt(kPanelSide, row, 1, colour(9));
    lib_.printAt(kPanelBottom, 25, 1, colour(9));
    return scanDirectory();
}

// ---- Directory scan ----

// A path that leads nowhere, or to a directory that cannot be read, is no empty disk: the
// search fails before FILIST is written, and the path is asked for again.
Zebread::Entry Zebread::scanDirectory() {
    label_.clear();
    marker_ = "FROM.RESUME";
    int result = searchFirst(path_ + "\\*.*", dosattr::kEveryEntry);
    if (result == kSearchPathNotFound) return pathRefused();
    marker_ = "SET.FILIST";
    filist_ = TextFile(dos(), kFileList, TextFile::Mode::Output);
    marker_ = "FROM.RESUME";
    archives_.clear();
    std::fill(std::begin(unlisted_), std::end(unlisted_), 0);
    headsWanted_.clear();
    panel_.start(colour(14));
    try {
        while (result == 0) {
            listEntry();
            result = lib_.findNext();
        }
        readMembers();
    } catch (...) {
        panel_.show();  // the trap's prompt goes over the entries read so far
        throw;
    }
    panel_.show();
    filist_.close();
    showUnlistedArchives();
    showFreeSpace();
    return Entry::LabelDialogue;
}

// The path cannot be searched: a directory that is there cannot be read (error 70,
// "Access denied"), otherwise the path does not exist (76, "Path not found"). ESC goes
// back to ZEBDEX, as after any error; any other key to the path prompt.
Zebread::Entry Zebread::pathRefused() {
    const std::string dir = path_.empty() || path_.back() == ':' ? path_ + "\\" : path_;
    const bool exists = lib_.dirExists(dir);
    const int error = exists ? doserr::kPermissionDenied : doserr::kPathNotFound;
    machine_.beep(2);
    cursorPrintAt(12, 41,
                  "ERROR " + numberItem(error) + (exists ? ": Access denied" : ": Path not found"));
    cursorPrintAt(13, 41, "Press any key to enter another path.");
    if (machine_.waitKey() == Key(1, kEsc)) transferTo("ZEBDEX");
    return Entry::PathPrompt;
}

// One entry of the search: the volume label is remembered; every other entry but "."
// and ".." and the excluded names is listed on the panel and written to FILIST.
void Zebread::listEntry() {
    const int attribute = lib_.entryAttr();
    const std::string name = lib_.entryName();
    if (isVolumeLabel(attribute)) {
        label_ = labelFromEntryName(name);
        return;
    }
    char paddedName[kNameLength];
    if (!putPaddedFileName(name, paddedName)) return;
    const std::string_view padded(paddedName, kNameLength);
    if (exclusions_.excludes(padded)) return;
    // The whole size: a file of 4 GB and more keeps its magnitude.
    const std::string size = sizeText(lib_.entryBytes());
    const DosDate made = lib_.entryDate();
    const std::string date = dateText(made.month, made.day, made.year);
    panelLine_.assign(padded).append(" ").append(size).append(" ").append(date);
    panel_.add(panelLine_);
    filistLine_.clear();
    appendFileListLine(filistLine_, padded, size, date);
    filist_.print(filistLine_);
    if (!(attribute & dosattr::kDirectory) && lib_.entryBytes() >= 4) {
        headsWanted_.push_back(name);
        if (headsWanted_.size() == kHeadsReadTogether) readMembers();
    }
    marker_ = "OK.ROWCHK";
}

// A file that is an archive, known from its first bytes, has its members kept for the
// member index. The heads of the files listed are read many at a time, so that the drive
// reads them in the order they lie on the medium; an archive alone is opened whole. A file
// that cannot be opened or read here is no archive: the read goes on as it would without
// archives.
void Zebread::readMembers() {
    if (headsWanted_.empty()) return;
    std::vector<std::optional<std::string>> heads;
    try {
        heads = dos().readHeads(path_, headsWanted_, kArchiveHeadBytes);
    } catch (const DosError&) {
        heads.clear();
    }
    for (size_t i = 0; i < heads.size(); ++i)
        if (heads[i]) listMembers(headsWanted_[i], archiveKindOf(*heads[i]));
    headsWanted_.clear();
}

void Zebread::listMembers(const std::string& name, ArchiveKind kind) {
    if (kind == ArchiveKind::None) return;
    int fd = -1;
    try {
        fd = dos().openFile(path_ + "\\" + name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } catch (const DosError&) {
        return;
    }
    if (fd < 0) return;
    ArchiveListing listing = listArchive(fd, kind);
    if (listing.failure != ListingFailure::None) {
        ++unlisted_[static_cast<int>(listing.failure)];
        return;
    }
    archives_.emplace_back(name, std::move(listing.members));
}

// The archives that could not be listed, counted by reason on the last line beside the
// panel. They are catalogued as any file is.
void Zebread::showUnlistedArchives() {
    static const char* const kReasons[] = {"", " DAMAGED", " ENCRYPTED", " TOO SLOW"};
    std::string text;
    for (int r = 1; r < 4; ++r)
        if (unlisted_[r] > 0) text += " " + std::to_string(unlisted_[r]) + kReasons[r];
    if (text.empty()) return;
    lib_.printAt(padRight("UNLISTED ARCHIVES:" + text, 40).substr(0, 40), 25, 41, colour(12));
}

void Zebread::showFreeSpace() {
    freeSpace_ = "    ";
    if (!floppy_) return;
    const std::string drive = path_.substr(0, 2);
    const std::optional<FreeSpace> space = lib_.driveFreeSpace(drive);
    if (!space) throw DosError(doserr::kDiskNotReady, drive);
    freeSpace_ = freeSpaceText(space->factorBytes());
    lib_.printAt("FREE SPACE", 14, 45, colour(15));
    lib_.printAt(freeSpace_, 14, 57, colour(15));
}

// ---- Label dialogue ----

Zebread::Entry Zebread::labelDialogue() {
    if (label_.empty()) {
        machine_.screen().locate(18, 41);
        machine_.beep(2);
        cursorPrint("NO VOL/LABEL ON THIS DISK");
    }
    return Entry::LabelInstructions;
}

Zebread::Entry Zebread::labelInstructions() {
    lib_.printAt("Press ESC to cancel saving disk info.", 19, 41, colour(15));
    lib_.printAt("Enter VOLUME/LABEL and press F9 to ", 21, 41, colour(15));
    lib_.printAt("write the VOLUME/LABEL to the disk.", 22, 41, colour(15));
    return Entry::LabelPrompt;
}

// Row 24 is blanked from column 41 first, so neither a longer earlier label nor the
// hard-disk refusal leaves characters behind beside the caption.
Zebread::Entry Zebread::labelPrompt() {
    lib_.printAt(std::string(40, ' '), 24, 41, colour(15));
    lib_.printAt("LAST VOLUME/LABEL", 24, 41, colour(2));
    lib_.printAt(lastLabel_, 24, 60, colour(15));
    lib_.printAt("VOLUME/LABEL", 16, 41, colour(2));
    return Entry::LabelField;
}

// The label field. ESC and ALT/H act before the label is checked, so a disk can be
// abandoned, and help read, while the field is empty or holds a refused label.
Zebread::Entry Zebread::labelField() {
    std::string text = editor_.edit(16, 55, 11, label_);
    upperCase(text);
    // Leading blanks go too: VOLIST lines and catalog labels are read back trimmed, so a
    // label with leading blanks would never be found again.
    label_ = lastLabel_ = trimmed(text, 3);
    const int16_t key = editor_.exitKey;
    if (key == kEsc) return Entry::AllDone;
    if (key == keycode::kAltH) {
        helpScreen();
        return Entry::LabelPrompt;
    }
    if (label_.empty()) {
        machine_.beep(2);
        return Entry::LabelPrompt;
    }
    if (labelRefused(floppy_ ? "*/\\?,\"" : "*/?,\"")) return Entry::LabelPrompt;
    if (key == keycode::kF9) {
        if (!floppy_) {
            machine_.beep(2);
            lib_.printAt("Not allowed on hard-disk.", 24, 41, colour(4));
            return Entry::LabelField;
        }
        // The label goes into the VOLSET command line quoted, its blanks kept ("TAX 1991"):
        // no redirection or pipe characters, nor the others no DOS label holds, so a label
        // the disk does not take afterwards is one the disk cannot be written with.
        if (labelRefused("<>|.;:+=[]")) return Entry::LabelPrompt;
        return Entry::WriteLabel;
    }
    if (key == keycode::kF10) {
        // The heading of VOLIST names no volume: it is refused here as the uniqueness
        // check refuses it for a new volume.
        if (label_ == kVolumeHeader) {
            machine_.beep();
            showVolumeMessage("VOLUMES CANNOT BE A VOL/LABEL.", "");
            return Entry::LabelInstructions;
        }
        return Entry::UpdatedDisk;
    }
    return Entry::CheckVol;
}

// True (after the beep and the message) when the label holds one of the characters,
// each tested on a copy of the label in the order given.
bool Zebread::labelRefused(const std::string& forbidden) {
    for (char ch : forbidden) {
        if (removeChar(label_, ch).size() < label_.size()) {
            machine_.beep();
            lib_.printAt("INVALID CHARACTER IN VOL/LABEL", 12, 41, colour(4));
            return true;
        }
    }
    return false;
}

Zebread::Entry Zebread::checkVol() {
    marker_ = "CHECK.VOL";
    VolumeList volumes(dos());
    volumes.ensureExists();
    marker_ = "READEM.IN";
    if (!volumes.contains(label_)) return Entry::SaveVolid;
    machine_.beep();
    showVolumeMessage("THIS VOL/LABEL HAS ALREADY BEEN USED.", "Press F10 to update the catalog.");
    return Entry::LabelInstructions;
}

// The two refusals of a label share rows 8 and 9: each blanks what the other left there.
void Zebread::showVolumeMessage(const std::string& line8, const std::string& line9) {
    lib_.printAt(padRight(line8, 37), 8, 41, colour(15));
    lib_.printAt(padRight(line9, 32), 9, 44, colour(15));
}

// ---- The label written to the diskette ----

Zebread::Entry Zebread::writeLabel() {
    resume_ = true;
    const std::string remembered(1, lib_.currentDrive());
    DriveRestorer restorer(lib_, remembered);
    const std::string drive = path_.substr(0, 2);
    lib_.selectDrive(drive);
    const std::string dosName = labelToDosName(label_);
    if (lib_.createFile(dosName, dosattr::kVolume) != 0) renameLabel(drive, remembered, dosName);
    resume_ = false;
    return Entry::CheckVol;
}

// The disk has a label already (or cannot take a new one): the old label is renamed with
// VOLSET. The label lives in the root directory, so that is where it is looked for, and
// the command names the drive alone, whatever directory was read. A disk that refused
// the new label and has no old one cannot be labelled here: the user is told so on the
// unrecoverable-label-error screen rather than left to believe the label was written.
// A disk that still carries its old label after VOLSET cannot be written (a read-only
// image, a disc, a zipped diskette): it is a write-protected disk, as one without a label
// is, and is not filed under a label it does not carry.
void Zebread::renameLabel(const std::string& drive, const std::string& remembered,
                          const std::string& dosName) {
    std::string name;
    const int attribute = findLabelEntry(drive, name);
    if (!isVolumeLabel(attribute) || name.find('"') != std::string::npos)
        unrecoverableLabelError(attribute, name);
    // The names come from the disk and the user: quoted, their blanks and any > or < in
    // the old one stay part of the name; an old one holding a quote cannot be named in the
    // command at all.
    lib_.selectDrive(remembered);
    runCommand(machine_, "VOLSET \"" + drive + name + "\" \"" + dosName + "\"");
    if (!isVolumeLabel(findLabelEntry(drive, name)) || labelFromEntryName(name) != label_)
        throw DosError(doserr::kPermissionDenied, drive);
}

// The volume label entry of the drive's root: its attribute, and its name as DOS reports it
// into name; with no label, the attribute and name of the last entry examined.
int Zebread::findLabelEntry(const std::string& drive, std::string& name) {
    int attribute = 0;
    name.clear();
    for (int result = searchFirst(drive + "\\*.*", dosattr::kVolume); result == 0;
         result = lib_.findNext()) {
        attribute = lib_.entryAttr();
        name = lib_.entryName();
        if (isVolumeLabel(attribute)) break;
    }
    return attribute;
}

void Zebread::unrecoverableLabelError(int attribute, const std::string& name) {
    resume_ = false;
    machine_.screen().clear();
    cursorPrint("UNRECOVERABLE ERROR ON DRIVE A:");
    lib_.printAt("Please send the following information to Zebworks for debug.", 2, 5, colour(14));
    machine_.screen().locate(5, 1);
    cursorPrint(numberItem(dosattr::kVolume));
    cursorPrint(numberItem(attribute));
    cursorPrint(name);
    cursorPrint("");
    cursorPrint("You will have to manually set the VOLUME/LABEL on this floppy.");
    cursorPrintAt(13, 15, "Press any key to return to ZEBDEX");
    machine_.waitKey();
    transferTo("ZEBDEX");
}

// ---- Help ----

void Zebread::helpScreen() {
    static const PlacedText kLines[] = {
        {4, 8, 15, "  HOME => Goto beginning of line"},
        {5, 8, 15, "  END  => Goto end of line   CTRL/END => Delete to end of line"},
        {6, 8, 15, "  CTRL/RT => Go to beginning of next word"},
        {7, 8, 15, "  CTRL/LF => Go to beginning of previous word"},
        {10, 8, 15, "       Special keys for input fields in this program:"},
        {12, 8, 15, "                       NONE"},
        {14, 8, 15, " Notes:"},
        {15, 8, 15, "   If you select 'Toggle A/B' with only an A drive, you'll get a"},
        {16, 8, 15, " DOS error message, program should recover."},
        {18, 8, 15, "   When selecting a (sub)directory to catalog, the trailing '\\'"},
        {19, 8, 15, " is not required, (the program will delete it anyway)."},
    };
    const SavedScreen saved(lib_);
    lib_.window(2, 2, 79, 24, "FIELD EDITOR--OPTION 1--HELP", 2, 2, 0, colour(10));
    lib_.window(8, 4, 72, 22, "", 2, 2, 0, colour(0));
    lib_.printTexts(kLines, chain_.colours);
    lib_.printAt("            Press any key to return to program:", 22, 8, colour(4));
    machine_.waitKey();
}

// ---- Helpers ----

// The directory search, with a drive letter that is not mapped taken as a drive that is
// not ready: the user is asked to ready it, as for an empty floppy drive.
int Zebread::searchFirst(const std::string& pattern, int attrMask) {
    const int result = lib_.findFirst(pattern, attrMask);
    if (result == Dos::kInvalidDrive) throw DosError(doserr::kDiskNotReady, pattern);
    return result;
}

void Zebread::cursorPrint(const std::string& text) {
    machine_.print(text);
    machine_.print("\r\n");
}

void Zebread::cursorPrintAt(int row, int col, const std::string& text) {
    machine_.screen().locate(row, col);
    cursorPrint(text);
}

Zebread::Entry Zebread::allDone() {
    marker_ = "ALL.DONE";
    dos().readEnded(path_);  // a changer of disk images inserts its next
    machine_.screen().clear();
    return Entry::PathPrompt;
}

}  // namespace zebdex
