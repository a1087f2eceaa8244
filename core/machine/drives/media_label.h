// The label of a mounted medium: the device mounted at a directory, found in the mount
// table, and the label of the file system on it, read with libblkid (FAT, exFAT, ISO 9660,
// ext4 and whatever else libblkid knows), put in the form of a DOS label.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zebdex {

constexpr const char* kMountTable = "/proc/self/mountinfo";

// The device (an absolute path) mounted at dir according to a table in the mountinfo
// format, the latest mount there winning; nullopt when dir is no mount point of one.
std::optional<std::string> mountedDevice(const std::filesystem::path& dir,
                                         const std::filesystem::path& mountTable = kMountTable);

// The label of the file system on a device (or an image file), nullopt when it has none or
// cannot be read.
std::optional<std::string> deviceLabel(const std::string& device);

// A medium's label as DOS holds one: upper case, at most 11 characters, each character DOS
// refuses in a label shown as "_"; nullopt when nothing is left.
std::optional<std::string> dosLabelOf(const std::string& label);

}  // namespace zebdex
