// TeleDisk files of the "advanced" compression, made here from files of the normal one (as
// dsktrans writes them): everything after the header compressed as TeleDisk's advanced
// mode does, LZSS over a 4096-byte window with an adaptive Huffman code of bytes and match
// lengths and a fixed code of the upper bits of each match's distance.
#pragma once

#include <string>

namespace zebdex::testing {

// The advanced file holding what the normal one holds (signature "td", the header's check
// made again); empty when the bytes are no TeleDisk file of the normal compression.
std::string advancedTeleDisk(const std::string& normal);

}  // namespace zebdex::testing
