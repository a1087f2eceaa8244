#include "menu/zebdex.h"

#include "core/errtrap.h"
#include "core/machine/dos_error.h"
#include "core/machine/files.h"
#include "core/machine/machine.h"

namespace zebdex {

namespace {
const char kVolumeListName[] = "VOLIST";
}

Zebdex::Zebdex(Machine& machine, ChainState& chain, Launcher& launcher)
    : Program(machine, chain, launcher),
      lib_(machine),
      editor_(lib_, [this] { transferTo("OPTIONS"); }) {}

void Zebdex::run() {
    startUp();
    Entry entry = Entry::CheckCfg;
    if (chain_.configRequest == "DO.CONF") {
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

void Zebdex::startUp() {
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
        completeShortConfig();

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

// A file cut short (a full disk, a crash) gets its missing records, so that every later
// read finds four records. Values that are there are kept; what is missing reads as empty.
void Zebdex::completeShortConfig() {
    RandomFile file(machine_.dos(), kConfigFileName, kConfigRecordLength);
    const bool complete = file.recordCount() >= 4;
    file.close();
    if (complete) return;
    for (int record = 1; record <= 4; ++record) readConfig(record);
    for (std::string* flag : {&config_.catalogUnsorted, &config_.userListUnsorted})
        if (*flag != "0" && *flag != "1") flag->clear();
    for (int record = 1; record <= 4; ++record) writeConfig(record);
}

void Zebdex::checkVolist() {
    marker_ = "CHECK.VOLIST";
    lastName_ = kVolumeListName;
    lib_.fileExists(lastName_, existence_);
    if (existence_ == kTrue) return;
    TextFile volumes(machine_.dos(), kVolumeListName, TextFile::Mode::Output);
    volumes.printLine("VOLUMES");
    volumes.close();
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
    static const char* const kLines[] = {
        "  There is an existing problem with your sort set-up.  Please read",
        "the documentation for the sort utility that you are attempting to",
        "use and verify that your parameters are set correctly.",
    };
    machine_.screen().clear();
    int row = 5;
    for (const char* line : kLines) lib_.printAt(line, row++, 10, colour(14));
    lib_.printAt("  Press any key to go to the configuration menu screen.", 9, 10, colour(15));
}

Zebdex::Entry Zebdex::localFunction(char) {
    return Entry::CheckList;
}

}  // namespace zebdex
