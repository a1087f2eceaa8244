// FAT disk images made by the real tools (mkfs.fat and mtools), and what mdir says of them,
// for comparing the image drives against.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zebdex::testing {

// Runs a shell command line with mtools' checks relaxed; true when it exits with 0.
bool runTool(const std::string& command);
// A path in single quotes for a command line.
std::string quoted(const std::filesystem::path& path);

// What a directory listing shows of one image directory: the label, "NAME.EXT" -> "size
// date time" (size "<DIR>" for directories; date YYYY-MM-DD, time HH:MM), free bytes.
struct Listing {
    std::optional<std::string> label;
    std::map<std::string, std::string> entries;
    uint64_t freeBytes = 0;
};
// Sets a host file's modification time to a local date and time.
void setLocalTime(const std::filesystem::path& file, int year, int month, int day, int hour,
                  int minute, int second = 0);

// mdir -a's listing of a directory ("::" the root, "::SUB" ...) of the image, times as
// HH:MM (mdir leaves the zero off an hour before ten). image may carry mtools' "@@offset"
// partition suffix.
Listing mdirListing(const std::string& image, const std::string& dir);

// An image of the given size in KiB made by mkfs.fat with the extra options, holding: the
// label LABEL1 (unless noLabel), README.TXT (dated 2001-02-03 15:04), EMPTY.DAT (0 bytes),
// "Long File Name.txt", HID.SYS (hidden and system), a deleted GONE.TXT, and SUB\INNER.DAT
// and SUB\DEEP\LAST.TXT. offsetSectors: a partition table with one FAT partition there.
std::filesystem::path makeFatImage(const std::filesystem::path& dir, const std::string& name,
                                   int kib, const std::string& mkfsOptions, bool noLabel = false,
                                   int offsetSectors = 0);
// A 360 KiB image labelled label holding the files (name -> bytes) in its root, each last
// written at noon (local time) on the given day, so the dates read back are fixed; empty
// when the tools failed.
std::filesystem::path makeDatedFatImage(const std::filesystem::path& dir, const std::string& name,
                                        const std::string& label,
                                        const std::map<std::string, std::string>& files, int year,
                                        int month, int day);

// A folder of three diskette images of makeFatImage labelled DISK1 to DISK3 (disk1.img to
// disk3.img), and other.dsk beside them; empty when the tools failed.
std::filesystem::path makeChangerFolder(const std::filesystem::path& dir);

// Gives the root directory entry of a FAT12 or FAT16 image whose 11 name bytes are entry
// (the blank-padded form, "README  TXT") the 11 bytes raw, as a damaged directory holds
// them where no tool would write them; false when there is no such entry.
bool renameRootEntry(const std::filesystem::path& image, const std::string& entry,
                     const std::string& raw);

// The mtools name of an image made with a partition offset.
std::string mtoolsImage(const std::filesystem::path& image, int offsetSectors = 0);

}  // namespace zebdex::testing
