#include "core/machine/drives/drive.h"

#include <algorithm>

namespace zebdex {

namespace {
constexpr uint16_t kBytesPerSector = 512;
constexpr uint16_t kMaxSectorsPerCluster = 64;
constexpr uint64_t kMaxClusters = 65535;
}  // namespace

uint64_t FreeSpace::factorBytes() const {
    return uint64_t{sectorsPerCluster} * freeClusters * bytesPerSector;
}

FreeSpace dosFreeSpace(uint64_t freeBytes) {
    uint64_t sectors = freeBytes / kBytesPerSector;
    uint16_t perCluster = 1;
    while (perCluster < kMaxSectorsPerCluster && sectors / perCluster > kMaxClusters)
        perCluster *= 2;
    FreeSpace fs;
    fs.sectorsPerCluster = perCluster;
    fs.freeClusters = static_cast<uint16_t>(std::min(sectors / perCluster, kMaxClusters));
    fs.bytesPerSector = kBytesPerSector;
    fs.exactBytes = freeBytes;
    return fs;
}

bool searchAdmits(uint8_t attr, int mask) {
    if (attr & dosattr::kVolume) return (mask & dosattr::kVolume) != 0;
    if (mask == dosattr::kVolume) return false;
    constexpr uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
    return (attr & kSpecial & ~mask) == 0;
}

}  // namespace zebdex
