// Diskettes kept as archival image files, known by their first bytes, never by their
// names: ImageDisk (read by the suite's own reader), TeleDisk of either compression,
// CopyQM and CPCEMU DSK and EDSK (converted by libdsk in a child process). Each gives the
// flat image the FAT reader reads.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine/drives/flat_image.h"

namespace zebdex {

enum class ArchivalFormat { ImageDisk, TeleDisk, CopyQM, Dsk, ExtendedDsk };

// The format a file's first bytes (at least 16 of them, where it has them) name; nullopt
// for none of the archival formats.
std::optional<ArchivalFormat> archivalFormat(std::string_view head);

// The diskette of a file of that format; nullptr when it is damaged, or when the stop
// descriptor became readable during a conversion in a child (convertWithLibdsk).
std::shared_ptr<const FlatImage> readArchival(ArchivalFormat format, std::string_view file,
                                              int stopFd = -1);

// The diskette a file's bytes are: an archival image's diskette, else the bytes themselves
// as a flat image; nullptr for a damaged archival image.
std::shared_ptr<const FlatImage> disketteOf(std::string bytes);

// The first bytes of a host file, as many as archivalFormat needs.
std::string headOf(const std::filesystem::path& file);

// An archival image file read whole into memory; nullopt when it cannot be read or is
// larger than any diskette's archival image.
std::optional<std::string> readArchivalFile(const std::filesystem::path& file);

// The diskette of a host archival image file of that format, read whole and converted;
// nullptr when it cannot be read, is damaged or the conversion was stopped.
std::shared_ptr<const FlatImage> archivalDiskette(const std::filesystem::path& file,
                                                  ArchivalFormat format, int stopFd = -1);

}  // namespace zebdex
