/*
 * Matches an entry's attributes against a search mask; a mask of the volume bit alone admits only
 * labels.
 */
#include "core/machine/drive.h"

namespace zebdex {

bool searchAdmits(uint8_t attr, int mask) {
    if (attr & dosattr::kVolume) return (mask & dosattr::kVolume) != 0;
    if (mask == dosattr::kVolume) return false;
    constexpr uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
    return (attr & kSpecial & ~mask) == 0;
}

}  // namespace zebdex
