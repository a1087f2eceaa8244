// The catalog printed: not built yet, back to ZEBDEX.
#include "core/machine/machine.h"
#include "utils/zebdex02.h"

namespace zebdex {

void Zebdex02::printCatalog() {
    transferTo("ZEBDEX");
}

}  // namespace zebdex
