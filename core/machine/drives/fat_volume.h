// A FAT12, FAT16 or FAT32 file system in an image file, read as DOS reads a disk: the boot
// sector's parameters, the file allocation table, directories of 32-byte entries. The image
// is a whole disk or holds a partition table whose first FAT partition is used. Every
// length, cluster number and chain is checked against the image before it is followed, so
// a damaged image gives "unreadable", never a crash, a hang or a write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/machine/drives/flat_image.h"

namespace zebdex {

// One directory entry as it stands on the disk (deleted and long-name entries left out).
struct FatEntry {
    std::string name;  // NAME.EXT form, as stored (code page 437 bytes)
    std::string raw;   // the 11 name bytes as stored
    uint8_t attr = 0;
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint32_t cluster = 0;  // first cluster; 0 for none (and for the root in a ".." entry)
    uint64_t offset = 0;   // byte offset of the entry in the image
};

// True for the size of a diskette's whole image (160K to 2.88M).
bool hasDisketteSize(uint64_t bytes);

class FatVolume {
  public:
    // The file system on the image open on fd; nullopt when the image holds none that
    // can be read (no boot sector of a FAT file system, an image too short for its tables).
    static std::optional<FatVolume> read(int fd);
    // The same for a diskette held in memory (read out of an archive or an archival image);
    // a read that touches a failing sector fails.
    static std::optional<FatVolume> read(std::shared_ptr<const FlatImage> image);

    int bits() const { return bits_; }  // 12, 16 or 32
    uint32_t bytesPerSector() const { return bytesPerSector_; }
    uint32_t sectorsPerCluster() const { return sectorsPerCluster_; }
    uint32_t clusterCount() const { return clusterCount_; }
    // The first cluster of the root directory; 0 for the fixed root of FAT12 and FAT16.
    uint32_t rootCluster() const { return rootCluster_; }

    // The entries of the directory starting at cluster (0: the root), in disk order, up to
    // the end mark; nullopt when a sector cannot be read or the chain is damaged.
    std::optional<std::vector<FatEntry>> directory(uint32_t cluster) const;
    // Free clusters counted in the first FAT; nullopt when it cannot be read.
    std::optional<uint32_t> freeClusters() const;
    // The contents of a file of size bytes starting at cluster, or only its first limit
    // bytes, the chain followed no further than they lie; nullopt when damaged.
    std::optional<std::string> contents(uint32_t cluster, uint32_t size,
                                        uint32_t limit = UINT32_MAX) const;

    // The volume label entry of the root directory, where there is one.
    std::optional<FatEntry> labelEntry() const;
    // Writes an 11-character label into the root directory (the name of the label entry,
    // whose attributes, time and date stay; else a new entry of that time and date in the
    // first free slot of the root) and into the label field of the boot
    // sector and of its backup copy, where they have one; fd must be open for writing.
    // Returns false when the root has no free slot or a write fails.
    bool writeLabel(int fd, const std::string& label, uint16_t date, uint16_t time) const;

  private:
    static std::optional<FatVolume> readBootSector(FatVolume v);
    // Reads length bytes at an offset of the image; false past its end or on a read error.
    bool readAt(uint64_t offset, void* buffer, size_t length) const;
    uint64_t clusterOffset(uint32_t cluster) const;
    bool validCluster(uint32_t cluster) const;
    std::optional<uint32_t> rawEntry(uint32_t cluster) const;
    std::optional<uint32_t> next(uint32_t cluster) const;
    bool isEnd(uint32_t value) const;
    // The byte ranges of a directory (the fixed root, or its chain), or of the first
    // fileBytes of a file; nullopt for a damaged chain.
    std::optional<std::vector<std::pair<uint64_t, uint32_t>>> extents(
        uint32_t cluster, std::optional<uint64_t> fileBytes) const;
    const std::string* fat() const;

    int fd_ = -1;                              // the image on disk, or
    std::shared_ptr<const FlatImage> memory_;  // the image in memory
    uint64_t base_ = 0;                        // byte offset of the file system in the image
    uint64_t imageSize_ = 0;
    int bits_ = 0;
    uint32_t bytesPerSector_ = 0, sectorsPerCluster_ = 0;
    uint32_t fatOffset_ = 0, fatBytes_ = 0;  // of the first FAT, from base_
    uint64_t rootOffset_ = 0;                // fixed root, from base_
    uint32_t rootEntries_ = 0;
    uint64_t dataOffset_ = 0;  // cluster 2, from base_
    uint32_t clusterCount_ = 0;
    uint32_t rootCluster_ = 0;
    uint32_t labelFieldOffset_ = 0;  // boot sector label field, 0 for none
    uint32_t backupBootSector_ = 0;  // FAT32 backup boot sector, 0 for none
    mutable std::optional<std::string> fatCache_;
};

}  // namespace zebdex
