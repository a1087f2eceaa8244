// The command shell (menu "Z"): a notice, the user's own shell, and back to the menu in the
// drive and directory ZEBDEX was in.
#include <algorithm>

#include "core/machine/command_interpreter.h"
#include "core/machine/machine.h"
#include "menu/zebdex.h"

namespace zebdex {

// CHECK.SUBDIR
Zebdex::Entry Zebdex::checkSubdir() {
    marker_ = "CHECK.SUBDIR";
    const std::string drive(1, lib_.currentDrive());
    const std::string dir = "\\" + lib_.currentDir();

    Screen& screen = machine_.screen();
    screen.clear();
    lib_.printAt("To insure proper system operation, please return to the sub-directory", 1, 5,
                 colour(14));
    lib_.printAt("that you keep ZEBDEX in and enter 'EXIT' to return to the main program.", 2, 3,
                 colour(14));
    screen.locate(5, 1);
    runCommand(machine_, "");
    screen.clear();
    return returnToDirectory(drive, dir);
}

// The remembered drive and directory made current again. A directory that went while the
// shell ran cannot be: ZEBDEX goes on in the nearest directory above it that is still there
// and checks its files there as at start-up, instead of failing on every file it opens.
Zebdex::Entry Zebdex::returnToDirectory(const std::string& drive, const std::string& dir) {
    lib_.selectDrive(drive);
    if (lib_.changeDir(dir)) return Entry::Beginning1;
    std::string above = dir;
    for (bool changed = false; !changed && above.size() > 1;) {
        above.resize(std::max<size_t>(above.rfind('\\'), 1));
        changed = lib_.changeDir(above);
    }
    // The lock goes with the suite, so that a second copy started there is refused.
    if (!machine_.moveDataLock(machine_.dos().hostDir())) refuseLockedDirectory(above);
    return Entry::CheckCfg;
}

// Another copy of the suite keeps its files in the directory this one had to move to: they
// are not this copy's to change, so the suite ends.
void Zebdex::refuseLockedDirectory(const std::string& dir) {
    Screen& screen = machine_.screen();
    screen.clear();
    lib_.printAt(dir + " is in use by another ZEBDEX.", 12, 1, colour(12));
    lib_.printAt("Press any key to end ZEBDEX.", 13, 1, colour(12));
    machine_.beep(2);
    machine_.waitKey();
    screen.clear();
    endSuite(1);
}

}  // namespace zebdex
