/*
 * Gives the launcher the suite's programs, each a name paired with a function that builds it. The
 * name is what a caller passes to run, so changing one here means changing it wherever it is asked
 * for.
 */
#include "catread/zebread.h"
#include "core/chain.h"
#include "hdcomp/zebcomp.h"
#include "menu/options.h"
#include "menu/zebdex.h"
#include "sortcmt/zebdex01.h"
#include "utils/zebdex02.h"
#include "viewer/zeblist.h"

namespace zebdex {

void registerSuite(Launcher& launcher) {
    launcher.add("ZEBDEX", Zebdex::make);
    launcher.add("OPTIONS", Options::make);
    launcher.add("ZEBREAD", Zebread::make);
    launcher.add("ZEBLIST", Zeblist::make);
    launcher.add("ZEBDEX01", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<Zebdex01>(m, c, l);
    });
    launcher.add("ZEBCOMP", Zebcomp::make);
    launcher.add("ZEBSORT", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<Zebsort>(m, c, l);
    });
    launcher.add("ZEBDEX02", Zebdex02::make);
}

}  // namespace zebdex
