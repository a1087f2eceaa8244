/*
 * Runs one of four jobs by the chained action code; a code that matches none archives the catalog
 * lists.
 */
#include "utils/zebdex02.h"

#include "core/machine/machine.h"

namespace zebdex {

Zebdex02::Zebdex02(Machine& machine, ChainState& chain, Launcher& launcher)
    : Program(machine, chain, launcher),
      lib_(machine),
      editor_(lib_, [this] { transferTo("OPTIONS"); }) {}

void Zebdex02::run() {
    machine_.screen().setTextColor(14, 0);
    if (chain_.actionCode == chaincode::kPrintCatalog) return printCatalog();
    // No return needed: deleteVolumes is noreturn and ends through transferTo.
    if (chain_.actionCode == chaincode::kDeleteVolumes) deleteVolumes();
    if (chain_.actionCode == chaincode::kCompareBbsLists) return compareBbsLists();
    archiveCatalogLists();
}

// Waits again whenever waitKey gives an empty key, so the result is never empty.
Key Zebdex02::awaitKey() {
    for (;;)
        if (Key key = machine_.waitKey(); !key.empty()) return key;
}

}  // namespace zebdex
