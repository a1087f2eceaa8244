/*
 * Reads FAT12, FAT16 and FAT32 volumes from an image open on a descriptor or held in memory. Both
 * forms of read() hand a volume to readBootSector(), which works out the offsets that all later
 * calls rely on. Directories and file contents go through extents(), which follows a cluster chain
 * by next() and rawEntry() over a copy of the FAT loaded at first need. Damage gives nullopt
 * rather than partial data. writeLabel() is the one method that changes the image.
 */
#include "core/machine/drives/fat_volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/machine/drives/drive.h"
#include "core/machine/drives/little_endian.h"

namespace zebdex {

namespace {
constexpr uint32_t kSector = 512;
constexpr uint32_t kEntrySize = 32;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kKanjiE5 = 0x05;  // a first byte 0xE5 is stored as 0x05
// DOS holds at most 65536 entries in a directory.
constexpr uint64_t kMaxDirectoryBytes = 65536 * kEntrySize;
// Cluster counts that separate FAT12 from FAT16 and FAT16 from FAT32.
constexpr uint32_t kMaxFat12Clusters = 4084;
// The cluster count alone decides the type: 4084 clusters are FAT12, 4085 are FAT16, 65525 are
// FAT32.
constexpr uint32_t kMaxFat16Clusters = 65524;
// Partition types of FAT file systems in a partition table.
constexpr uint8_t kFatPartitionTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
// Four entries of 16 bytes from byte 446 end at 510, where the two signature bytes stand.
constexpr size_t kPartitionTable = 446;
constexpr size_t kPartitionEntry = 16;

bool writeAt(int fd, uint64_t offset, const void* buffer, size_t length) {
    auto* in = static_cast<const char*>(buffer);
    while (length > 0) {
        ssize_t n = pwrite(fd, in, length, static_cast<off_t>(offset));
        // pwrite may take fewer bytes than asked, hence the loop; after a failure the bytes
        // already written stay.
        if (n <= 0) return false;
        in += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool isPowerOfTwo(uint32_t n) {
    // Zero is excluded by itself, since 0 & (0 - 1) is 0 too and would pass.
    return n != 0 && (n & (n - 1)) == 0;
}

std::string trimRight(std::string text) {
    // For a text all of blanks the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// "NAME    EXT" -> "NAME.EXT"
std::string entryName(const unsigned char* raw) {
    std::string base(reinterpret_cast<const char*>(raw), 8);
    std::string ext(reinterpret_cast<const char*>(raw) + 8, 3);
    // 0xE5 as a stored first byte marks a deleted entry, so a name that really begins with it is
    // stored with 0x05 and turned back here.
    if (static_cast<uint8_t>(base[0]) == kKanjiE5) base[0] = static_cast<char>(kDeleted);
    base = trimRight(base);
    ext = trimRight(ext);
    return ext.empty() ? base : base + "." + ext;
}
// The diskettes of the first DOS versions have no parameter block in their boot sector:
// DOS knew them by their size and the media byte that starts the FAT.
struct EarlyDiskette {
    uint32_t bytes;
    uint8_t media, sectorsPerCluster, rootEntries, fatSectors;
};
constexpr EarlyDiskette kEarlyDiskettes[] = {
    {160 * 1024, 0xFE, 1, 64, 1},
    {180 * 1024, 0xFC, 1, 64, 2},
    {320 * 1024, 0xFF, 2, 112, 1},
    {360 * 1024, 0xFD, 2, 112, 2},
};

// A boot sector with the parameter block such a diskette would have; nullopt for an image
// that is none of them.
std::optional<std::array<unsigned char, kSector>> earlyDisketteBpb(const unsigned char* fat,
                                                                   uint64_t size) {
    // A FAT12 table begins with the media byte and two bytes of 0xFF, which are its entries 0 and
    // 1.
    if (fat[1] != 0xFF || fat[2] != 0xFF) return std::nullopt;
    for (const EarlyDiskette& d : kEarlyDiskettes) {
        if (d.bytes != size || d.media != fat[0]) continue;
        // Fields not set below stay zero. Among them is the extended signature, so parse finds no
        // label field and writeLabel() leaves the boot sector of such a diskette alone.
        std::array<unsigned char, kSector> b{};
        auto put16 = [&b](size_t at, uint32_t value) {
            b[at] = static_cast<unsigned char>(value);
            b[at + 1] = static_cast<unsigned char>(value >> 8);
        };
        put16(11, kSector);
        b[13] = d.sectorsPerCluster;
        put16(14, 1);  // the boot sector
        b[16] = 2;     // two FATs
        put16(17, d.rootEntries);
        put16(19, d.bytes / kSector);
        b[21] = d.media;
        put16(22, d.fatSectors);
        return b;
    }
    return std::nullopt;
}
}  // namespace

bool hasDisketteSize(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kSizes[] = {160 * kKiB,  180 * kKiB,  320 * kKiB,  360 * kKiB,  720 * kKiB,
                                   1200 * kKiB, 1440 * kKiB, 1680 * kKiB, 1722 * kKiB, 2880 * kKiB};
    return std::find(std::begin(kSizes), std::end(kSizes), bytes) != std::end(kSizes);
}

bool FatVolume::readAt(uint64_t offset, void* buffer, size_t length) const {
    // Every read of the volume comes through here, so the rest of the code need not know where the
    // image lies. In memory a range counts as read only when readable() accepts the whole of it.
    if (!memory_) return readFileAt(fd_, offset, buffer, length);
    if (!memory_->readable(offset, length)) return false;
    std::copy_n(memory_->bytes.data() + offset, length, static_cast<char*>(buffer));
    return true;
}

std::optional<FatVolume> FatVolume::read(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    FatVolume v;
    // The descriptor is kept for later reads, so it must stay open while the volume is in use.
    v.fd_ = fd;
    v.imageSize_ = static_cast<uint64_t>(st.st_size);
    return readBootSector(std::move(v));
}

std::optional<FatVolume> FatVolume::read(std::shared_ptr<const FlatImage> image) {
    if (!image) return std::nullopt;
    FatVolume v;
    // The size is taken before the pointer is moved away in the next line.
    v.imageSize_ = image->bytes.size();
    v.memory_ = std::move(image);
    return readBootSector(std::move(v));
}

// Tries three layouts in turn: a parameter block in the first sector, an early diskette without
// one, then a partition table. The volume is passed by value, so a failed attempt leaves nothing
// behind with the caller.
std::optional<FatVolume> FatVolume::readBootSector(FatVolume v) {
    if (v.imageSize_ < kSector) return std::nullopt;
    unsigned char boot[kSector];
    if (!v.readAt(0, boot, kSector)) return std::nullopt;
    auto parse = [&v](const unsigned char* b) -> bool {
        // An earlier attempt that failed may have set these already, and parse sets them again
        // only in some cases.
        v.labelFieldOffset_ = v.backupBootSector_ = v.rootCluster_ = 0;
        uint32_t bps = le16(b + 11), spc = b[13], reserved = le16(b + 14), fats = b[16];
        uint32_t rootEntries = le16(b + 17), total = le16(b + 19), media = b[21];
        uint32_t fatSectors = le16(b + 22);
        // FAT32 leaves the 16-bit table size at zero and keeps the real one in a 32-bit field. It
        // also has no fixed root, so a zero root entry count must go with it.
        bool fat32Layout = fatSectors == 0;
        if (fat32Layout) fatSectors = le32(b + 36);
        if (total == 0) total = le32(b + 32);
        if (bps < 512 || bps > 4096 || !isPowerOfTwo(bps) || !isPowerOfTwo(spc) || spc > 128 ||
            reserved == 0 || fats == 0 || fatSectors == 0 || (media != 0xF0 && media < 0xF8))
            return false;
        if (fat32Layout != (rootEntries == 0)) return false;
        // Rounded up to whole sectors: 224 entries of 32 bytes take 14 sectors of 512.
        uint64_t rootSectors = (uint64_t{rootEntries} * kEntrySize + bps - 1) / bps;
        uint64_t meta = reserved + uint64_t{fats} * fatSectors + rootSectors;
        // Keeps the subtraction below from wrapping around.
        if (total <= meta) return false;
        // A 1.44 MB diskette has 2880 sectors, of which 1 + 2 * 9 + 14 = 33 are not data. At one
        // sector to the cluster that leaves 2847 clusters, hence FAT12.
        uint64_t clusters = (total - meta) / spc;
        if (clusters == 0) return false;
        v.bits_ = clusters <= kMaxFat12Clusters ? 12 : clusters <= kMaxFat16Clusters ? 16 : 32;
        if ((v.bits_ == 32) != fat32Layout) return false;
        // Clusters the FAT cannot describe are not part of the disk.
        uint64_t fatBytes = uint64_t{fatSectors} * bps;
        // Nine sectors of FAT12 hold 4608 * 8 / 12 = 3072 entries. Entries 0 and 1 stand for no
        // cluster, so such a table describes up to 3070, and fewer than 3 entries describe none.
        uint64_t described = fatBytes * 8 / static_cast<uint64_t>(v.bits_);
        if (described < 3) return false;
        v.clusterCount_ = static_cast<uint32_t>(std::min<uint64_t>(clusters, described - 2));
        v.bytesPerSector_ = bps;
        v.sectorsPerCluster_ = spc;
        v.fatOffset_ = reserved * bps;
        // Only the part of the table in use is loaded. For 2847 clusters that is 2849 * 12 / 8 + 2
        // = 4275 bytes; the 2 added make room for the rounding and for the two-byte read of the
        // last entry. The next line keeps it within the table.
        v.fatBytes_ = static_cast<uint32_t>(
            (uint64_t{v.clusterCount_} + 2) * static_cast<uint64_t>(v.bits_) / 8 + 2);
        v.fatBytes_ = static_cast<uint32_t>(std::min<uint64_t>(v.fatBytes_, fatBytes));
        v.rootOffset_ = (reserved + uint64_t{fats} * fatSectors) * bps;
        v.rootEntries_ = rootEntries;
        v.dataOffset_ = meta * bps;
        uint32_t extended = v.bits_ == 32 ? 64 : 36;  // drive number, then the signature
        // 0x29 says that the label field is present: at byte 43 on FAT12 and FAT16, at byte 71 on
        // FAT32. An offset of 0 means there is none.
        if (b[extended + 2] == 0x29) v.labelFieldOffset_ = extended + 7;
        if (v.bits_ == 32) {
            v.rootCluster_ = le32(b + 44);
            uint32_t backup = le16(b + 50);
            // 0 and 0xFFFF mean no backup; a sector outside the reserved area is not taken for one
            // either, as writeLabel() writes there.
            if (backup != 0 && backup != 0xFFFF && backup < reserved) v.backupBootSector_ = backup;
            // validCluster() needs clusterCount_, which is set above.
            if (!v.validCluster(v.rootCluster_)) return false;
        }
        // The tables and the fixed root must be inside the image.
        return v.base_ + v.dataOffset_ <= v.imageSize_;
    };
    if (parse(boot)) return v;
    unsigned char fat[3];
    // Without a parameter block the FAT is looked for in the second sector, right after the boot
    // sector.
    if (v.readAt(kSector, fat, sizeof fat)) {
        if (std::optional<std::array<unsigned char, kSector>> old =
                earlyDisketteBpb(fat, v.imageSize_))
            return parse(old->data()) ? std::optional<FatVolume>(v) : std::nullopt;
    }
    if (boot[510] != 0x55 || boot[511] != 0xAA) return std::nullopt;
    // The first entry with a FAT type decides. When its volume cannot be read the result is
    // nullopt, and later entries are not tried.
    for (size_t i = 0; i < 4; ++i) {
        const unsigned char* entry = boot + kPartitionTable + i * kPartitionEntry;
        uint8_t type = entry[4];
        if (std::find(std::begin(kFatPartitionTypes), std::end(kFatPartitionTypes), type) ==
            std::end(kFatPartitionTypes))
            continue;
        // The table counts in sectors of 512 bytes, whatever the volume's own sector size: sector
        // 63 is byte 32256.
        uint64_t start = uint64_t{le32(entry + 8)} * kSector;
        unsigned char first[kSector];
        if (start == 0 || start + kSector > v.imageSize_ || !v.readAt(start, first, kSector))
            return std::nullopt;
        // Set before parse, whose last check adds it to the end of the tables.
        v.base_ = start;
        return parse(first) ? std::optional<FatVolume>(v) : std::nullopt;
    }
    return std::nullopt;
}

bool FatVolume::validCluster(uint32_t cluster) const {
    // Clusters are numbered from 2, so 2847 of them run from 2 to 2848. The first test keeps
    // cluster - 2 from wrapping.
    return cluster >= 2 && cluster - 2 < clusterCount_;
}

uint64_t FatVolume::clusterOffset(uint32_t cluster) const {
    // The cluster must be valid. With data at 16896 and clusters of 512 bytes, cluster 5 lies at
    // 16896 + 3 * 512 = 18432.
    return base_ + dataOffset_ + uint64_t{cluster - 2} * sectorsPerCluster_ * bytesPerSector_;
}

const std::string* FatVolume::fat() const {
    // Loaded once and kept until writeLabel() drops it, so the pointer returned is good until
    // then. A failed read is not remembered; the next call tries again. The first copy of the
    // table is the one used.
    if (!fatCache_) {
        std::string bytes(fatBytes_, '\0');
        if (!readAt(base_ + fatOffset_, bytes.data(), bytes.size())) return nullptr;
        fatCache_ = std::move(bytes);
    }
    return &*fatCache_;
}

bool FatVolume::isEnd(uint32_t value) const {
    switch (bits_) {
        case 12:
            return value >= 0xFF8;
        case 16:
            return value >= 0xFFF8;
        default:
            return value >= 0x0FFFFFF8;
    }
}

// The value of a cluster's FAT entry; nullopt when the table cannot be read.
std::optional<uint32_t> FatVolume::rawEntry(uint32_t cluster) const {
    const std::string* table = fat();
    if (!table) return std::nullopt;
    const auto* t = reinterpret_cast<const unsigned char*>(table->data());
    // Two FAT12 entries share three bytes. Entry 4 starts at byte 6 and is the low 12 bits read
    // there; entry 5 starts at byte 7 and is the high 12 bits.
    uint64_t at = bits_ == 12 ? cluster + cluster / 2 : uint64_t{cluster} * (bits_ / 8);
    if (at + (bits_ == 32 ? 4 : 2) > table->size()) return std::nullopt;
    switch (bits_) {
        case 12:
            return cluster & 1 ? le16(t + at) >> 4 : le16(t + at) & 0xFFF;
        case 16:
            return le16(t + at);
        default:
            // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
            return le32(t + at) & 0x0FFFFFFF;
    }
}

// The next cluster of a chain, 0 at its end; nullopt when the entry cannot be read or
// points nowhere on the disk (free, bad or outside it).
std::optional<uint32_t> FatVolume::next(uint32_t cluster) const {
    if (!validCluster(cluster)) return std::nullopt;
    std::optional<uint32_t> value = rawEntry(cluster);
    if (!value) return std::nullopt;
    // 0 can stand for the end because it is no valid cluster; a free entry, whose value is 0 as
    // well, fails the test below and gives nullopt.
    if (isEnd(*value)) return 0;
    if (!validCluster(*value)) return std::nullopt;
    return value;
}

std::optional<std::vector<std::pair<uint64_t, uint32_t>>> FatVolume::extents(
    uint32_t cluster, std::optional<uint64_t> fileBytes) const {
    std::vector<std::pair<uint64_t, uint32_t>> out;
    // Cluster 0 stands for the root. On FAT12 and FAT16 that is a fixed area with no chain, given
    // as one range; on FAT32 it is an ordinary chain from rootCluster_.
    if (cluster == 0 && bits_ != 32) {
        out.emplace_back(base_ + rootOffset_, rootEntries_ * kEntrySize);
        return out;
    }
    if (cluster == 0) cluster = rootCluster_;
    uint32_t bytes = sectorsPerCluster_ * bytesPerSector_;
    std::vector<bool> seen(clusterCount_);
    uint64_t total = 0;
    // With a file size given, the walk ends once the clusters cover it; without one it goes on to
    // the end mark. The entry of the last cluster needed is still looked up, and a bad one there
    // fails the whole chain.
    while (cluster != 0 && !(fileBytes && total >= *fileBytes)) {
        // A cluster met twice is a loop; a directory longer than DOS allows is damaged.
        if (!validCluster(cluster) || seen[cluster - 2] ||
            (!fileBytes && total >= kMaxDirectoryBytes))
            return std::nullopt;
        seen[cluster - 2] = true;
        out.emplace_back(clusterOffset(cluster), bytes);
        total += bytes;
        std::optional<uint32_t> following = next(cluster);
        if (!following) return std::nullopt;
        cluster = *following;
    }
    return out;
}

std::optional<std::vector<FatEntry>> FatVolume::directory(uint32_t cluster) const {
    auto ranges = extents(cluster, std::nullopt);
    if (!ranges) return std::nullopt;
    std::vector<FatEntry> entries;
    std::string buffer;
    for (const auto& [offset, length] : *ranges) {
        // The volume may claim more sectors than the image holds, as parse checks only the tables
        // and fixed root against its size.
        if (offset + length > imageSize_) return std::nullopt;
        buffer.resize(length);
        if (!readAt(offset, buffer.data(), length)) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
        for (uint32_t at = 0; at + kEntrySize <= length; at += kEntrySize) {
            const unsigned char* raw = p + at;
            if (raw[0] == 0) return entries;  // the end mark: nothing follows
            // Long name entries carry the volume bit among others, so one left in would be taken
            // for the label by labelEntry(). The mask drops the two top bits, which have no part
            // in the test.
            if (raw[0] == kDeleted || (raw[11] & 0x3F) == kAttrLongName) continue;
            FatEntry e;
            e.name = entryName(raw);
            e.raw.assign(reinterpret_cast<const char*>(raw), 11);
            e.attr = raw[11];
            e.time = le16(raw + 22);
            e.date = le16(raw + 24);
            // The high half of the cluster number counts on FAT32 alone.
            e.cluster = le16(raw + 26) | (bits_ == 32 ? uint32_t{le16(raw + 20)} << 16 : 0);
            e.size = le32(raw + 28);
            // Measured from the start of the image, not of the volume, so that writeLabel() can
            // write there directly.
            e.offset = offset + at;
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

std::optional<uint32_t> FatVolume::freeClusters() const {
    if (!fat()) return std::nullopt;
    uint32_t free = 0;
    // An entry that cannot be read is nullopt, which does not equal 0, so it counts as in use.
    for (uint32_t c = 2; c - 2 < clusterCount_; ++c)
        if (rawEntry(c) == 0u) ++free;
    return free;
}

std::optional<std::string> FatVolume::contents(uint32_t cluster, uint32_t size,
                                               uint32_t limit) const {
    std::string out;
    size = std::min(size, limit);
    if (size == 0) return out;
    // extents() would take cluster 0 for the root directory.
    if (cluster == 0) return std::nullopt;
    auto ranges = extents(cluster, uint64_t{size});
    if (!ranges) return std::nullopt;
    for (const auto& [offset, length] : *ranges) {
        // The last cluster is read only as far as the file goes: 1000 bytes in clusters of 512 are
        // read as 512 and 488.
        uint32_t take = std::min<uint64_t>(length, size - out.size());
        if (offset + take > imageSize_) return std::nullopt;
        size_t at = out.size();
        out.resize(at + take);
        if (!readAt(offset, out.data() + at, take)) return std::nullopt;
        if (out.size() == size) return out;
    }
    return std::nullopt;  // the chain ends before the file does
}

std::optional<FatEntry> FatVolume::labelEntry() const {
    auto root = directory(0);
    if (!root) return std::nullopt;
    for (const FatEntry& e : *root)
        if (e.attr & kAttrVolume) return e;
    return std::nullopt;
}

// Writes the root entry first, then the boot sector's field and its backup. A false result can
// therefore leave some of them changed. The writes go to the descriptor given, which has to be
// open for writing.
bool FatVolume::writeLabel(int fd, const std::string& label, uint16_t date, uint16_t time) const {
    std::string field = label.substr(0, 11);
    field.resize(11, ' ');
    // 0 means no slot found yet; it can serve so because the boot sector, not the root, lies at
    // the start of the image.
    uint64_t slot = 0;
    const std::optional<FatEntry> existing = labelEntry();
    if (existing) {
        slot = existing->offset;
    } else {
        // The first slot that is free: deleted, or at the end mark.
        auto ranges = extents(0, std::nullopt);
        if (!ranges) return false;
        for (const auto& [offset, length] : *ranges) {
            for (uint32_t at = 0; at + kEntrySize <= length && slot == 0; at += kEntrySize) {
                unsigned char first = 0;
                if (!readAt(offset + at, &first, 1)) return false;
                if (first == 0 || first == kDeleted) slot = offset + at;
            }
            if (slot) break;
        }
        if (slot == 0) return false;  // the root is full
    }
    if (existing) {
        // A label that is there gets the new name alone: its attributes, time and date stay.
        if (!writeAt(fd, slot, field.data(), field.size())) return false;
    } else {
        unsigned char entry[kEntrySize] = {};
        std::copy(field.begin(), field.end(), entry);
        entry[11] = kAttrVolume;
        // Time and date are stored low byte first, at the places where directory() reads them.
        entry[22] = static_cast<unsigned char>(time);
        entry[23] = static_cast<unsigned char>(time >> 8);
        entry[24] = static_cast<unsigned char>(date);
        entry[25] = static_cast<unsigned char>(date >> 8);
        if (!writeAt(fd, slot, entry, kEntrySize)) return false;
    }
    if (labelFieldOffset_) {
        if (!writeAt(fd, base_ + labelFieldOffset_, field.data(), field.size())) return false;
        if (backupBootSector_ &&
            !writeAt(fd, base_ + uint64_t{backupBootSector_} * bytesPerSector_ + labelFieldOffset_,
                     field.data(), field.size()))
            return false;
    }
    fatCache_.reset();
    // Success is reported only once the system has flushed the writes.
    return fsync(fd) == 0;
}

}  // namespace zebdex
