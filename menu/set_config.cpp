// The configuration menu: paths, archiver commands, sort utility and catalog name.
#include <algorithm>

#include "core/machine/dosname.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "menu/zebdex.h"

namespace zebdex {

namespace {

// One field of the menu, in the order the fields are edited.
struct ConfigField {
    const char* marker;  // the routine marker while it is edited; nullptr keeps the last
    std::string Config::*value;
    int row;
    int col;
    int width;
};

constexpr ConfigField kFields[] = {
    {"GET.LABEL1", &Config::bbsPath, 6, 5, 64}, {"GET.ARCPATH1", &Config::archivePath, 9, 5, 70},
    {nullptr, &Config::archiver, 12, 54, 16},   {nullptr, &Config::unarchiver, 15, 54, 16},
    {nullptr, &Config::sortUtility, 19, 15, 8}, {nullptr, &Config::sortParm1, 19, 42, 4},
    {nullptr, &Config::sortParm2, 19, 62, 4},   {nullptr, &Config::sortParm3, 20, 42, 4},
    {nullptr, &Config::sortParm4, 20, 62, 4},   {nullptr, &Config::catalogName, 23, 54, 8},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];
constexpr int kBbsField = 0;
constexpr int kArchiveField = 1;
constexpr int kCatalogField = kFieldCount - 1;
// The archive path field is wider than what the file keeps.
constexpr size_t kStoredPathWidth = 64;

constexpr PlacedText kLabels[] = {
    {4, 3, 2, "Please enter the path you will use with the BBS compare option:"},
    {5, 1, 2, "Example:  C:\\ZEB\\BBSLISTS"},
    {7, 3, 2, "Please enter the path you will use to keep archives in:"},
    {8, 1, 2, "Example:  C:\\ZEB\\CATARC"},
    {12, 1, 2, "Enter the name of your 'ARCHIVING' program,"},
    {13, 1, 2, "along with any arguments required:          Example: ARC A"},
    {15, 1, 2, "Enter the name of your 'UN-ARCHIVING' program:"},
    {16, 1, 2, "along with any arguments required:          Example: ARC X"},
    {18, 1, 2, "Enter the sort utility you will use along with any parameters:"},
    {19, 1, 2, "Utility Name:"},
    {19, 35, 2, "Parm1:"},
    {19, 55, 2, "Parm2:"},
    {20, 35, 2, "Parm3:"},
    {20, 55, 2, "Parm4:"},
    {23, 1, 2, "Name of current catalog being used:"},
};

constexpr PlacedText kHelpLines[] = {
    {2, 8, 15, "  NOTE:  EDIT Field functions are as for all others."},
    {4, 8, 15, "    The BBS compare option path entered should be your path to"},
    {5, 8, 15, "  the subdirectory that will contain the `.DAT' BBS filelists."},
    {6, 8, 15, "  This path may be changed when you are running the compare,"},
    {7, 8, 15, "  this will just be the default path that will show up."},
    {8, 8, 15, "    For the 'archive' program that you use, enter the primary"},
    {11, 8, 15, "  DOS command name and the argument you wish."},
    {12, 8, 15, "  EXAMPLE:  'ARC A'   or  'PKARC A'"},
    {14, 8, 15, "    Follow the same as above for your 'un-archive' program."},
    {15, 8, 15, "  EXAMPLE:  'ARC X'   or  'PKXARC'"},
};

const char kCreateQuestion[] = "Defined SubDirectory does not exist, want me to create it? (Y/N)";
// The characters a catalog name may hold: it names files (NAME.ARC) and goes into command
// lines.
const char kCatalogNameRule[] =
    "A catalog name holds letters, digits and !#$%&'()-@^_`{}~ only: no blank or dot.";
const char kCreateFailed[] = "Couldn't make the directory.....    Press any key to continue.  ";

}  // namespace

Zebdex::Entry Zebdex::setConfig() {
    marker_ = "SET.CONFIG";
    for (int record = 1; record <= 4; ++record) readConfig(record);
    marker_ = "BEGIN1";
    const std::string prefix = defaultPrefix();
    if (config_.bbsPath.empty()) config_.bbsPath = prefix + "BBSLISTS";
    if (config_.archivePath.empty()) config_.archivePath = prefix + "CATARC";
    drawConfigScreen();

    int field = 0;
    while (field < kFieldCount) {
        const ConfigField& f = kFields[field];
        if (f.marker) marker_ = f.marker;
        std::string& value = config_.*f.value;
        value = editor_.edit(f.row, f.col, static_cast<int16_t>(f.width), value);
        if (field == kCatalogField) {
            upperCase(value);
            value = trimmed(value, 1);
            if (!isCatalogName(value)) {
                machine_.beep();
                // A name typed but refused is told why; an empty one has the bell alone.
                if (!value.empty()) lib_.printAt(kCatalogNameRule, 25, 1, colour(14));
                continue;
            }
            lib_.printAt(std::string(80, ' '), 25, 1, colour(14));
        }
        if (editor_.exitKey == keycode::kAltH) {
            configHelp();
            continue;
        }
        if (editor_.exitKey == keycode::kUp && field > 0) {
            --field;
            continue;
        }
        if (field == kBbsField) {
            if (!checkDirectory(value, f.row, f.width, "MAKE.DIR")) continue;
            writeConfig(2);
        } else if (field == kArchiveField) {
            if (value.size() > kStoredPathWidth) value.resize(kStoredPathWidth);
            if (!checkDirectory(value, f.row, f.width, "MAKE.DIR1")) {
                field = kBbsField;
                continue;
            }
            writeConfig(3);
        } else if (field == kCatalogField) {
            writeConfig(4);
        }
        ++field;
    }

    machine_.screen().clear();
    if (firstPass_ == 1) {
        firstPass_ = 0;
        return Entry::CheckCfg;
    }
    // A catalog deleted since the first pass has no VOLIST: it gets its new one here, as
    // CHECK.CFG makes it on the first pass.
    checkVolist();
    return Entry::Beginning1;
}

// Drive letter, colon, backslash and the current directory with a backslash after it.
std::string Zebdex::defaultPrefix() {
    const std::string dir = lib_.currentDir();
    return std::string(1, lib_.currentDrive()) + ":\\" + (dir.empty() ? "" : dir + "\\");
}

void Zebdex::drawConfigScreen() {
    machine_.screen().clear();
    for (const ConfigField& f : kFields) lib_.printAt(config_.*f.value, f.row, f.col, colour(7));
    lib_.printAt("ZEBDEX Configuration Menu", 2, 26, colour(14));
    lib_.printTexts(kLabels, chain_.colours);
}

// After a path field: offers to create a directory that is not there. False when the
// directory could not be made (the first path is then edited again).
bool Zebdex::checkDirectory(const std::string& path, int row, int width, const char* marker) {
    const std::string dir = trimmed(path);
    if (lib_.dirExists(dir)) return true;

    machine_.beep(2);
    lib_.printAt(kCreateQuestion, row, 5, colour(14));
    marker_ = marker;
    for (;;) {
        Key key = machine_.waitKey();
        if (key.size() == 1) upperCase(key);
        if (key == "Y") {
            if (lib_.createDir(dir)) break;
            lib_.printAt(kCreateFailed, row, 5, colour(14));
            machine_.beep(2);
            machine_.waitKey();
            return false;
        }
        if (key == "N") break;
        machine_.beep(2);
    }
    // The question is answered: the field shows its path again, as the editor left it.
    lib_.printAt(padRight(path, width), row, 5, 15);
    return true;
}

// ALT/H in a field: the help window over the menu, until a key is pressed.
void Zebdex::configHelp() {
    const SavedScreen saved(lib_);
    lib_.window(8, 2, 72, 20, "Configuration file information:", 2, 2, 10, 0);
    lib_.printTexts(kHelpLines, chain_.colours);
    lib_.printAt("            Press any key to return to program:", 20, 8, colour(4));
    machine_.waitKey();
}

}  // namespace zebdex
