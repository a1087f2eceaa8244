// Up to ten named catalogs: the live one (the catalog files in the current directory, named
// by the configured catalog name) and the others in archives name.ARC in the archive path,
// made and restored by the configured archiver and un-archiver. ZEBLIB.DAT holds the ten
// slots, one line each (name 8, volume 11, description), and is always rewritten whole.
// A failing file operation is left to the launcher, which ends the suite with its report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "core/archive_job.h"
#include "core/catalog.h"
#include "core/file_set.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/member_index.h"
#include "core/number_text.h"
#include "core/work_files.h"
#include "utils/zebdex02.h"

namespace zebdex {

namespace {

constexpr size_t kSlots = 10;
constexpr size_t kNameWidth = 8;
constexpr size_t kVolumeWidth = 11;
constexpr size_t kDescriptionWidth = 45;
constexpr int kVolumeField = 11;
constexpr int kDescriptionField = 40;
constexpr int kNumberField = 2;
constexpr int kPromptRow = 20;
constexpr int kPromptCol = 28;
constexpr int kRefusalRow = 21;
constexpr int kNotTherePauseMs = 1000;
constexpr int16_t kBlinkingYellow = 30;

const std::string kFrameTop = "\xC9" + std::string(76, '\xCD') + "\xBB";
const std::string kFrameSide = "\xBA" + std::string(76, ' ') + "\xBA";
const std::string kFrameRule = "\xCC" + std::string(76, '\xCD') + "\xB9";
const std::string kFrameBottom = "\xC8" + std::string(76, '\xCD') + "\xBC";
const std::string kPromptBlanks(27, ' ');

const PlacedText kListTexts[] = {
    {2, 15, 15, "Archive list utility--will maintain up to 10 lists."},
    {4, 9, 2, "ARC-NAME  CUR  VOLUME       Description of archive."},
    {16, 9, 15, "A => Archive Current Catalog        U => Unarchive a Catalog"},
    {17, 9, 15, "D => Modify Catalog Descriptions    X => Delete an Archive"},
    {23, 22, 15, "Select ESC to return to main menu."},
};

const PlacedText kOverwriteTexts[] = {
    {4, 5, 4, "WARNING:  Archive file already exists!"},
    {6, 5, 4, "Press F10 to abort if you don't want to over-write it."},
    {7, 5, 4, "Press F1 to over-write the current file."},
};

const PlacedText kUnarchiveTexts[] = {
    {4, 5, 4, "WARNING:  This function will destroy your current catalog!"},
    {6, 5, 2, "Press F10 if you need to return and back-up your catalog!"},
};

const PlacedText kDeleteTexts[] = {
    {8, 12, 13, "You selected the following:"},
    {16, 12, 4, "Do you want the archived catalog deleted also (if found)?"},
    {17, 36, 13, "(Y/N)"},
};

const PlacedText kFullListTexts[] = {
    {5, 10, 7, "You already have 10 catalog's defined in your list.  ZEBDEX is"},
    {6, 10, 7, "currently limited to 10.  You will either have to delete one of"},
    {7, 10, 7, "your existing catalogs or not enter a new one."},
    {9, 10, 7, "  I will be sending you to the Main Menu when you press a key,"},
    {10, 10, 7, "you should return to the Configuration menu (Option 8), and "},
    {11, 10, 7, "enter the name of one of your previous catalog names to get"},
    {12, 10, 7, "into the Archive function to make your required entries."},
};

std::string part(const std::string& line, size_t from, size_t width) {
    return from < line.size() ? line.substr(from, width) : std::string();
}

// The numeric value of a text as the statements take it: blanks skipped, a sign, digits
// with a point, anything else ends the number (none: 0).
double numericValue(const std::string& text) {
    std::string number;
    for (char c : text) {
        if (c == ' ') continue;
        const bool sign = (c == '-' || c == '+') && number.empty();
        const bool digit =
            (c >= '0' && c <= '9') || (c == '.' && number.find('.') == std::string::npos);
        if (!sign && !digit) break;
        number += c;
    }
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace

void Zebdex02::archiveCatalogLists() {
    SlotStep next = SlotStep::ListScreen;
    for (;;) next = slotStep(next);
}

Zebdex02::SlotStep Zebdex02::slotStep(SlotStep step) {
    return step == SlotStep::ListScreen ? loadSlotScreen() : slotCommand();
}

std::string Zebdex02::archiveName(const std::string& name) const {
    return archiveOf(config_, name);
}

void Zebdex02::drawSlotScreen() {
    machine_.screen().clear();
    lib_.printAt(kFrameTop, 1, 2, colour(9));
    lib_.printAt(kFrameSide, 2, 2, colour(9));
    lib_.printAt(kFrameRule, 3, 2, colour(9));
    for (int row = 4; row <= 23; ++row) lib_.printAt(kFrameSide, row, 2, colour(9));
    lib_.printAt(kFrameBottom, 24, 2, colour(9));
    lib_.printTexts(kListTexts, chain_.colours);
    for (int n = 1; n <= static_cast<int>(kSlots); ++n)
        lib_.printAt(numberText(n), n + 4, 4, colour(14));
}

// ZEBLIB.DAT read into the slot table (created when missing; lines it lacks are free
// slots), the configured catalog given a slot of its own, and the list shown.
Zebdex02::SlotStep Zebdex02::loadSlotScreen() {
    marker_ = "ARC.LIST";
    drawSlotScreen();
    configFile(dos(), config_, kConfigRead, 3, marker_);
    configFile(dos(), config_, kConfigRead, 4, marker_);
    std::string current = config_.catalogName;
    upperCase(current);
    // A configuration restored from an archive brings its own catalog name: it goes into
    // the archiver's command line only when the configuration menu would take it.
    if (!trimmed(current).empty() && !isCatalogName(current)) refuseConfiguredName(current);
    current = padRight(current, kNameWidth);

    if (!fileExists(dos(), kSlotFile)) {
        TextFile created(dos(), kSlotFile, TextFile::Mode::Output);
        for (size_t n = 0; n < kSlots; ++n) created.printLine(std::string(9, ' '));
        created.close();
    }
    std::vector<std::string> lines;
    TextFile file(dos(), kSlotFile, TextFile::Mode::Input);
    while (lines.size() < kSlots && !file.eof()) lines.push_back(file.lineInput());
    file.close();
    lines.resize(kSlots);

    int found = -1, firstFree = -1;
    for (int n = 0; n < static_cast<int>(kSlots); ++n) {
        const std::string name = padRight(part(lines[n], 0, kNameWidth), kNameWidth);
        if (found < 0 && name == current) found = n;
        if (firstFree < 0 && name == std::string(kNameWidth, ' ')) firstFree = n;
    }
    if (found < 0 && firstFree < 0) showFullList();
    if (found < 0) lines[firstFree] = current;

    slots_.clear();
    for (const std::string& line : lines)
        slots_.push_back({trimmed(part(line, 0, kNameWidth), 2), part(line, 8, kVolumeWidth),
                          part(line, 19, kDescriptionWidth)});
    currentCatalog_ = trimmed(current, 2);
    showSlots();
    return SlotStep::Command;
}

void Zebdex02::showSlots() {
    const int marker = makeAttr(kBlinkingYellow, 0);
    for (int n = 1; n <= static_cast<int>(kSlots); ++n) {
        const Slot& slot = slots_[n - 1];
        lib_.printAt(slot.name, n + 4, 9, colour(13));
        lib_.printAt(slot.volume, n + 4, 24, colour(13));
        lib_.printAt(slot.description, n + 4, 37, colour(13));
        if (slot.name.empty() || !isCatalogName(slot.name)) continue;
        if (fileExists(dos(), archiveName(slot.name)))
            lib_.printAt("ONLINE     ", n + 4, 24, colour(14));
        if (slot.name == currentCatalog_) lib_.printAt("X", n + 4, 20, marker);
    }
}

Zebdex02::SlotStep Zebdex02::slotCommand() {
    marker_ = "ARC.COMMAND";
    for (;;) {
        Key key = awaitKey();
        upperCase(key);
        if (key == "A") return archiveCurrent();
        if (key == "U") return unarchiveSlot();
        if (key == "X") return deleteSlot();
        if (key == "D") {
            editSlotTexts();
            continue;
        }
        if (key == Key(1, kEsc)) transferTo("ZEBDEX");
        machine_.beep(2);
    }
}

// The current catalog archived as name.ARC: the catalog files, QUALIFY.DAT when there is
// one, the member index when there is one, and ZEBDEX.CFG carrying the date and time of the
// archive.
Zebdex02::SlotStep Zebdex02::archiveCurrent() {
    marker_ = "ARC.ARCHIVE";
    machine_.screen().clear();
    const std::string archive = archiveName(currentCatalog_);
    if (fileExists(dos(), archive)) {
        lib_.printTexts(kOverwriteTexts, chain_.colours);
        for (;;) {
            const Key key = awaitKey();
            if (extendedCode(key) == keycode::kF10) return SlotStep::ListScreen;
            if (extendedCode(key) == keycode::kF1) break;
            machine_.beep(2);
        }
    }
    machine_.screen().clear();
    std::string files = kCatalogFile;
    if (fileExists(dos(), kQualifyFile)) files += std::string(" ") + kQualifyFile;
    files += std::string(" ") + kVolumeFile + " " + kIndexFile;
    if (fileExists(dos(), kMemberFile)) files += std::string(" ") + kMemberFile;
    files += std::string(" ") + kConfigFileName;
    configFile(dos(), config_, kConfigRead, 1, marker_);
    ArchiveJob job(dos(), archive);
    job.begin(config_.archiveDate, config_.archiveTime);
    config_.archiveDate = machine_.dateText();
    config_.archiveTime = machine_.timeText();
    configFile(dos(), config_, kConfigWrite, 1, marker_);
    machine_.screen().clear();
    runCommand(machine_, config_.archiver + " " + archive + " " + files);
    if (job.made()) {
        saveSlots();
        job.commit();
    } else {
        job.undo();
        reportNoArchive();
        saveSlots();
    }
    machine_.screen().clear();
    transferTo("ZEBDEX");
}

// The archiver left no archive (it could not run, or it failed), and the last archive and
// its date are back: the user is told, under what the archiver printed, before the menu
// comes back.
void Zebdex02::reportNoArchive() {
    lib_.printAt(padRight("No archive was made: check the archiving program (option 8).", 80), 22,
                 1, colour(12));
    lib_.printAt(padRight("Press any key.", 80), 23, 1, colour(12));
    machine_.waitKey();
}

// A slot's archive restored over the current catalog and configuration.
Zebdex02::SlotStep Zebdex02::unarchiveSlot() {
    marker_ = "ARC.UNARCHIVE";
    const int n = askSlotNumber();
    if (n == 0) return SlotStep::ListScreen;
    if (slotNameRefused(slots_[n - 1])) return SlotStep::Command;
    // A slot without an archive (a free one, or one whose archive was deleted or never
    // made) has nothing to restore: the prompt line says so and the next command is
    // awaited, instead of the un-archiver running for nothing and the menu coming back
    // without a word.
    if (!fileExists(dos(), archiveName(slots_[n - 1].name))) {
        lib_.printAt(padRight("No archive of that catalog!", kPromptBlanks.size()), kPromptRow,
                     kPromptCol, colour(14));
        machine_.beep(2);
        return SlotStep::Command;
    }
    machine_.screen().clear();
    lib_.printTexts(kUnarchiveTexts, chain_.colours);
    const Key key = awaitKey();
    // The key's last character decides: F10 (0, 68) and also a "D" go back.
    if (key.back() == keycode::kF10) return SlotStep::ListScreen;
    machine_.screen().clear();
    RestoreJob job(dos());
    job.begin();
    // The current member index goes: a catalog archived without one (it had no archives)
    // must not come back beside the members of another.
    deleteIfExists(dos(), kMemberFile);
    runCommand(machine_, config_.unarchiver + " " + archiveName(slots_[n - 1].name));
    // The suite's archives never hold the marker of a set of catalog files being replaced,
    // nor that of an archive being made: one an archive brought is no job of this catalog's.
    deleteIfExists(dos(), kFileSetMarker);
    deleteIfExists(dos(), kArchiveMarker);
    job.commit();
    saveSlots();
    machine_.screen().clear();
    transferTo("ZEBDEX");
}

// Volumes and descriptions edited slot by slot, UP and DN moving round the ten; F1 saves.
void Zebdex02::editSlotTexts() {
    marker_ = "ARC.EDIT";
    lib_.printAt("Press F1 when done editing.", kPromptRow, kPromptCol, colour(14));
    int n = 1;
    for (;;) {
        if (n < 1) n = static_cast<int>(kSlots);
        if (n > static_cast<int>(kSlots)) n = 1;
        Slot& slot = slots_[n - 1];
        slot.volume = editor_.edit(n + 4, 24, kVolumeField, slot.volume);
        if (editor_.exitKey == keycode::kUp) {
            --n;
            continue;
        }
        if (editor_.exitKey == keycode::kDown) {
            ++n;
            continue;
        }
        if (editor_.exitKey == keycode::kF1) break;
        slot.description = editor_.edit(n + 4, 37, kDescriptionField, slot.description);
        if (editor_.exitKey == keycode::kF1) break;
        n += editor_.exitKey == keycode::kUp ? -1 : 1;
    }
    saveSlots();
    machine_.beep(2);
}

// A slot cleared, its archive deleted too when the user says so.
Zebdex02::SlotStep Zebdex02::deleteSlot() {
    marker_ = "ARC.DELETE";
    const int n = askSlotNumber();
    if (n == 0) return SlotStep::ListScreen;
    Slot& slot = slots_[n - 1];
    if (slotNameRefused(slot)) return SlotStep::Command;
    if (trimmed(slot.name).empty()) {
        lib_.printAt("Can't delete one that aint there!", kPromptRow, kPromptCol, colour(14));
        machine_.beep(2);
        machine_.pause(kNotTherePauseMs);
        return SlotStep::ListScreen;
    }
    machine_.screen().clear();
    lib_.printTexts(kDeleteTexts, chain_.colours);
    lib_.printAt(slot.name, 14, 9, colour(13));
    lib_.printAt(slot.volume, 14, 24, colour(13));
    lib_.printAt(slot.description, 14, 37, colour(13));
    for (;;) {
        std::string answer = editor_.edit(17, 42, 1, "");
        upperCase(answer);
        if (editor_.exitKey == kEsc) return SlotStep::ListScreen;
        if (answer == "Y" || answer == "N") {
            if (answer == "Y" && fileExists(dos(), archiveName(slot.name)))
                deleteFile(dos(), archiveName(slot.name));
            break;
        }
        machine_.beep(2);
    }
    slot = {" ", " ", " "};
    saveSlots();
    return SlotStep::ListScreen;
}

// A catalog name read from ZEBDEX.CFG that the configuration menu would refuse: nothing is
// archived or restored under it; the user is sent to the configuration menu's field.
void Zebdex02::refuseConfiguredName(const std::string& name) {
    machine_.screen().clear();
    lib_.printAt("The catalog name in " + std::string(kConfigFileName) + ", " + name +
                     ", is no DOS file name.",
                 12, 1, colour(12));
    lib_.printAt("Set it in the configuration menu (option 8).  Press any key.", 13, 1, colour(12));
    machine_.beep(2);
    machine_.waitKey();
    transferTo("ZEBDEX");
}

// A slot name read from ZEBLIB.DAT goes into the un-archiver's command line and names the
// archive deleted: one that the configuration menu would refuse is refused here, on the
// line below the commands.
bool Zebdex02::slotNameRefused(const Slot& slot) {
    if (trimmed(slot.name).empty() || isCatalogName(slot.name)) return false;
    lib_.printAt(
        padRight(std::string(kSlotFile) + " holds " + slot.name + ", no DOS file name: refused.",
                 70),
        kRefusalRow, 9, colour(12));
    machine_.beep(2);
    return true;
}

int Zebdex02::askSlotNumber() {
    for (;;) {
        lib_.printAt("Enter file number ==>", kPromptRow, kPromptCol, colour(14));
        const std::string text = editor_.edit(kPromptRow, 50, kNumberField, "");
        if (editor_.exitKey == kEsc) return 0;
        const double n = std::nearbyint(numericValue(text));
        if (n >= 1 && n <= static_cast<double>(kSlots)) return static_cast<int>(n);
        machine_.beep(2);
    }
}

void Zebdex02::showFullList() {
    machine_.screen().clear();
    lib_.printTexts(kFullListTexts, chain_.colours);
    awaitKey();
    transferTo("ZEBDEX");
}

// ZEBLIB.DAT written whole from the slot table, through a work file that then replaces it.
void Zebdex02::saveSlots() {
    WorkFiles workFiles(dos(), {kSlotWork});  // gone too when the save fails
    TextFile work(dos(), kSlotWork, TextFile::Mode::Output);
    for (const Slot& slot : slots_)
        work.printLine(padRight(slot.name, kNameWidth) + padRight(slot.volume, kVolumeWidth) +
                       slot.description);
    work.close();
    replaceFile(dos(), kSlotWork, kSlotFile);
    lib_.printAt(kPromptBlanks, kPromptRow, kPromptCol, colour(14));
}

}  // namespace zebdex
