// ImageDisk (.IMD) files: a diskette as its tracks were read, each with the IDs of its
// sectors. Each sector is placed by the cylinder, head and sector number of its ID, not by
// where its track stands in the file, so that an image taken by a drive stepping twice as
// finely as the diskette's (each cylinder met twice), or with the sectors of a track
// interleaved, gives the diskette as DOS numbers its sectors.
#pragma once

#include <optional>
#include <string_view>

#include "core/machine/drives/flat_image.h"

namespace zebdex {

// The diskette of an ImageDisk file: as many cylinders and heads as the sector IDs name,
// sectors that were unavailable, read with an error or missing failing; nullopt for a
// damaged file or one that holds no diskette of one sector size.
std::optional<FlatImage> readImageDisk(std::string_view file);

}  // namespace zebdex
