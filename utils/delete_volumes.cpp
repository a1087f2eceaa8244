// Whole volumes deleted: not built yet, back to ZEBDEX.
#include "core/machine/machine.h"
#include "utils/zebdex02.h"

namespace zebdex {

void Zebdex02::deleteVolumes() {
    transferTo("ZEBDEX");
}

}  // namespace zebdex
