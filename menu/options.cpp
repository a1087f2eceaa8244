/*
 * Draws a small notice window, waits for a key and hands control to ZEBDEX, whichever key it was.
 */
#include "menu/options.h"

#include "core/library.h"
#include "core/machine/machine.h"

namespace zebdex {

void Options::run() {
    Library lib(machine_);
    machine_.screen().clear();
    lib.window(16, 9, 64, 14, "OPTIONS", 2, 2, colour(10), 0);
    lib.printAt("The OPTIONS program is not part of this", 10, 20, colour(15));
    lib.printAt("installation of ZEBDEX.", 11, 20, colour(15));
    lib.printAt("Press any key to return to ZEBDEX.", 13, 20, colour(14));
    // Drops keys typed ahead, which would otherwise dismiss the notice unread.
    machine_.flushKeys();
    machine_.waitKey();
    transferTo("ZEBDEX");
}

}  // namespace zebdex
