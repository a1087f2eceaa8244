// A diskette held in memory as one flat image, its sectors in the order DOS numbers them
// (cylinder, head, sector), with the sectors that could not be read: the form in which a
// back end that reads a diskette out of an archive or an archival image file hands it to
// the FAT reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebdex {

struct FlatImage {
    std::string bytes;
    uint32_t sectorSize = 512;
    std::vector<bool> failing;  // by sector number; empty when every sector reads

    // False when the bytes from offset on fall past the end or in a failing sector.
    bool readable(uint64_t offset, uint64_t length) const {
        if (offset > bytes.size() || length > bytes.size() - offset) return false;
        if (failing.empty() || length == 0) return true;
        for (uint64_t s = offset / sectorSize; s <= (offset + length - 1) / sectorSize; ++s)
            if (s < failing.size() && failing[s]) return false;
        return true;
    }
};

}  // namespace zebdex
