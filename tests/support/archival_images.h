// Archival images of raw diskette images: ImageDisk files written here, in the ways real
// imaging leaves them, and the other formats written by libdsk's dsktrans.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

namespace zebdex::testing {

// How an ImageDisk file is written, any of them together.
namespace imd {
constexpr unsigned kCompress = 1;    // sectors of one repeated byte as compressed fill records
constexpr unsigned kInterleave = 2;  // each track's sectors in the order 1, 3, 5 ..., 2, 4 ...
constexpr unsigned kHeadMaps = 4;    // a head map with every track
constexpr unsigned kDoubleStep = 8;  // taken as 84 tracks of a finer drive: each cylinder twice
}  // namespace imd

// The ImageDisk file of a raw diskette image of a standard size (160K to 2.88M), the
// sectors unavailable (by their number in the raw image) not read; empty for another size.
std::string imageDiskOf(const std::string& raw, unsigned how = 0,
                        const std::set<size_t>& unavailable = {});

// Converts an image of inType (a raw image by default) into type with dsktrans ("tele",
// "copyqm", "dsk", "edsk", "raw"), its messages silenced; true when it succeeded.
bool dsktrans(const std::filesystem::path& in, const std::filesystem::path& out,
              const std::string& type, const std::string& inType = "raw");

}  // namespace zebdex::testing
