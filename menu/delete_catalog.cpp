// Delete catalog (menu "D"): after a warning box and F1, the catalog name and the archive
// date are cleared and VOLIST and FILCAT.DTA go; start-up then asks for a new catalog name
// and makes a new VOLIST. The member index goes first, so that no kill leaves it beside a
// new catalog. No other file is touched.
#include "core/catalog.h"
#include "core/machine/machine.h"
#include "core/machine/whole_files.h"
#include "core/member_index.h"
#include "menu/zebdex.h"

namespace zebdex {

namespace {

constexpr PlacedText kWarning[] = {
    {11, 8, 15, "WARNING:  This function should only be used when preparing to"},
    {12, 8, 15, "create a new catalog.  Your current catalog should be archived"},
    {13, 8, 15, "prior to using this function.  (It does not destroy the"},
    {14, 8, 15, "archived files--just cleans up the catalog."},
    {16, 8, 15, "F1 == Perform the Delete             ESC ==> Abort to Main Menu"},
};

// One line of the box: its two ends around 76 cells of fill.
std::string boxLine(char left, char fill, char right) {
    return left + std::string(76, fill) + right;
}

}  // namespace

// DELETE.CATALOG, then AS.REQUESTED, DEL.VOLIST and DEL.FILCAT.
Zebdex::Entry Zebdex::deleteCatalog() {
    marker_ = "DELETE.CATALOG";
    machine_.screen().clear();
    const int box = colour(15);
    lib_.printAt(boxLine('\xC9', '\xCD', '\xBB'), 10, 2, box);  // ╔═╗
    for (int row : {11, 12, 13, 14, 16}) lib_.printAt(boxLine('\xBA', ' ', '\xBA'), row, 2, box);
    lib_.printAt(boxLine('\xCC', '\xCD', '\xB9'), 15, 2, box);  // ╠═╣
    lib_.printAt(boxLine('\xC8', '\xCD', '\xBC'), 17, 2, box);  // ╚═╝
    lib_.printTexts(kWarning, chain_.colours);
    if (!deleteConfirmed()) return Entry::Beginning1;

    asRequested();
    deleteIfPresent("DEL.MEMBERS", kMemberFile);
    deleteIfPresent("DEL.VOLIST", kVolumeFile);
    deleteIfPresent("DEL.FILCAT", kCatalogFile);
    machine_.screen().clear();
    return Entry::CheckCfg;
}

// ESC aborts, F1 deletes; every other key is refused with two beeps.
bool Zebdex::deleteConfirmed() {
    for (;;) {
        const Key key = machine_.waitKey();
        if (key == Key(1, kEsc)) return false;
        if (extendedCode(key) == keycode::kF1) return true;
        machine_.beep(2);
    }
}

void Zebdex::asRequested() {
    marker_ = "AS.REQUESTED";
    readConfig(4);
    config_.catalogName = "     ";
    writeConfig(4);
    readConfig(1);
    config_.archiveDate = "NOT YET";
    config_.archiveTime = "       ";
    writeConfig(1);
}

void Zebdex::deleteIfPresent(const char* marker, const std::string& name) {
    marker_ = marker;
    lastName_ = name;
    lib_.fileExists(lastName_, existence_);
    if (existence_ == kTrue) deleteFile(machine_.dos(), name);
}

}  // namespace zebdex
