#include "core/chain.h"

namespace zebdex {

void registerSuite(Launcher& launcher) {
    (void)launcher;  // the programs register here as they are built
}

}  // namespace zebdex
