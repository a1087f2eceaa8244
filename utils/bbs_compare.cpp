// Bulletin-board file lists compared with the catalog: not built yet, back to ZEBDEX.
#include "core/machine/machine.h"
#include "utils/zebdex02.h"

namespace zebdex {

void Zebdex02::compareBbsLists() {
    transferTo("ZEBDEX");
}

}  // namespace zebdex
