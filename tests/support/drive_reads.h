// Reading all of a drive as the programs might, for tests of damaged media.
#pragma once

#include <string>

#include "core/machine/dos.h"

namespace zebdex::testing {

// Reads every directory of dir ("A:\") and below with every attribute, every file to its
// end, and, at the root, the label and the free space. Returns how many DOS errors it met.
int readEverything(Dos& dos, const std::string& dir, int depth = 0);

}  // namespace zebdex::testing
