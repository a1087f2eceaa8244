// Numbers as the PC's media store them, low byte first: FAT boot sectors and directory
// entries, and the little-endian halves of ISO 9660 fields.
#pragma once

#include <cstdint>

namespace zebdex {

inline uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t le32(const unsigned char* p) {
    return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
}

}  // namespace zebdex
