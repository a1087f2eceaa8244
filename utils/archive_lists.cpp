// The named catalogs archived and restored: not built yet, back to ZEBDEX.
#include "core/machine/machine.h"
#include "utils/zebdex02.h"

namespace zebdex {

void Zebdex02::archiveCatalogLists() {
    transferTo("ZEBDEX");
}

}  // namespace zebdex
