#include "menu/zebdex.h"

#include <array>

#include "core/catalog.h"
#include "core/errtrap.h"
#include "core/file_set.h"
#include "core/machine/dos_error.h"
#include "core/machine/machine.h"
#include "core/machine/random_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

Zebdex::Zebdex(Machine& machine, ChainState& chain, Launcher& launcher)
    : Program(machine, chain, launcher),
      lib_(machine),
      editor_(lib_, [this] { transferTo("OPTIONS"); }) {}

void Zebdex::run() {
    startUp();
    Entry entry = Entry::CheckCfg;
    if (chain_.configRequest == chaincode::kConfigMenu) {
        chain_.configRequest.clear();
        entry = Entry::SetConfig;
    }
    while (entry != Entry::Quit) {
        try {
            entry = step(entry);
        } catch (const DosError& error) {
            // Before the menu is first drawn a failure ends the program; a failure inside
            // the trap itself is not trapped again.
            if (!trapArmed_) throw;
            entry = trap(error);
        }
    }
}

// A job that replaced catalog files as a set and was killed on the way is finished or
// undone first, so that every program sees catalog files that belong together.
void Zebdex::startUp() {
    completeFileSet(machine_.dos());
    Screen& screen = machine_.screen();
    screen.clear();
    chain_.actionCode.clear();
    if (chain_.activeMarker != "ACTIVE")
        chain_.colours = buildColourTable(machine_.bios().videoMode);
    screen.clear();
    // The field editor holds the other start-up constants: its colours, key codes and
    // cursor shapes.
    screen.setTextColor(14, 0);
    firstPass_ = 1;
}

Zebdex::Entry Zebdex::step(Entry entry) {
    switch (entry) {
        case Entry::CheckCfg:
            return checkCfg();
        case Entry::Beginning1:
            return beginning1();
        case Entry::CheckList:
            return checkList();
        case Entry::SetConfig:
            return setConfig();
        case Entry::Quit:
            break;
    }
    return Entry::Quit;
}

// CHECK.CFG and PASSED.CFG, then CHECK.VOLIST.
Zebdex::Entry Zebdex::checkCfg() {
    marker_ = "CHECK.CFG";
    lastName_ = kConfigFileName;
    lib_.fileExists(lastName_, existence_);
    if (existence_ == kFalse)
        createEmptyConfig();
    else
        repairConfig();

    marker_ = "PASSED.CFG";
    readConfig(1);
    readConfig(4);
    if (config_.catalogName.empty()) return Entry::SetConfig;

    checkVolist();
    return Entry::Beginning1;
}

void Zebdex::createEmptyConfig() {
    config_ = Config{};
    config_.catalogName = "   ";
    for (int record = 1; record <= 4; ++record) writeConfig(record);
}

// The suite writes only text and blanks into ZEBDEX.CFG. A file cut short or holding other
// bytes (a crash, a full disk) is mended: missing records are added and every control byte
// becomes a blank, so that what is left reads as it was written. A file that cannot be
// written is read as it stands (its text fields trimmed), which never stops the start.
void Zebdex::repairConfig() {
    RandomFile file(machine_.dos(), kConfigFileName, kConfigRecordLength);
    bool sound = file.recordCount() >= 4;
    std::array<std::string, 4> records;
    for (int n = 0; n < 4; ++n) {
        records[n] = file.get(n + 1);
        for (char& c : records[n]) {
            if (static_cast<unsigned char>(c) >= 32) continue;
            c = ' ';
            sound = false;
        }
    }
    try {
        if (!sound)
            for (int n = 0; n < 4; ++n) file.put(n + 1, records[n]);
        file.close();
    } catch (const DosError&) {
        // Left as it is.
    }
}

void Zebdex::checkVolist() {
    marker_ = "CHECK.VOLIST";
    lastName_ = kVolumeFile;
    lib_.fileExists(lastName_, existence_);
    if (existence_ == kFalse) VolumeList(machine_.dos()).ensureExists();
}

Zebdex::Entry Zebdex::trap(const DosError& error) {
    if (sortTest_ == 1) {
        showSortSetupProblem();
        machine_.waitKey();
        sortTest_ = 0;
        return Entry::SetConfig;
    }
    appendErrorLog(machine_,
                   TrapReport{programName_, marker_, existence_, lastName_, error.code()});
    // A configuration file that cannot be read is made anew through the configuration menu.
    // The name of the failing file counts as well as the name last tested.
    const bool configFailed =
        lastName_.rfind(kConfigFileName, 0) == 0 || error.name() == kConfigFileName;
    if (error.code() == doserr::kInputPastEnd && configFailed) {
        deleteIfExists(machine_.dos(), kConfigFileName);
        createEmptyConfig();
        return Entry::SetConfig;
    }
    // The keys act on whatever the screen shows until a function redraws it.
    return Entry::CheckList;
}

void Zebdex::showSortSetupProblem() {
    static const PlacedText kLines[] = {
        {5, 10, 14, "  There is an existing problem with your sort set-up.  Please read"},
        {6, 10, 14, "the documentation for the sort utility that you are attempting to"},
        {7, 10, 14, "use and verify that your parameters are set correctly."},
    };
    machine_.screen().clear();
    lib_.printTexts(kLines, chain_.colours);
    lib_.printAt("  Press any key to go to the configuration menu screen.", 9, 10, colour(15));
}

}  // namespace zebdex
