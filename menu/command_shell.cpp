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
    return Entry::CheckCfg;
}

}  // namespace zebdex
