#include "core/machine/drives/iso_records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

#include "core/machine/dosname.h"
#include "core/machine/drives/drive.h"
#include "core/machine/drives/little_endian.h"

namespace zebdex {

namespace {
constexpr uint64_t kSector = 2048;
constexpr uint64_t kFirstDescriptor = 16;
constexpr int kMaxDescriptors = 64;
constexpr uint8_t kPrimary = 1;
constexpr uint8_t kTerminator = 255;
constexpr size_t kRecordHeader = 33;
constexpr uint8_t kFlagHidden = 0x01;
constexpr uint8_t kFlagDirectory = 0x02;
constexpr uint8_t kFlagMoreExtents = 0x80;
// Bounds no real disc reaches; a hostile one could otherwise hold the reader for ever.
constexpr size_t kMaxDepth = 64;
constexpr uint64_t kMaxDirectoryBytes = 64 * 1024 * 1024;
constexpr size_t kMaxRecords = 4'000'000;

// The seven bytes of a recording date (years since 1900, month, day, hour, minute, second,
// zone) in DOS terms, the zone left as MSCDEX left it; held within 1980-2107.
void packRecordingDate(const unsigned char* d, IsoRecord& r) {
    int year = 1900 + d[0];
    int month = d[1], day = d[2], hour = d[3], minute = d[4], second = d[5];
    if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        if (year < 1980) year = 1980, month = 1, day = 1, hour = minute = second = 0;
        month = std::min(std::max(month, 1), 12);
        day = std::min(std::max(day, 1), 31);
        hour = std::min(hour, 23);
        minute = std::min(minute, 59);
        second = std::min(second, 59);
    }
    r.date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    r.time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

struct Extent {
    uint64_t offset;
    uint64_t length;
    uint32_t directory;  // its index in the disc's directories
    size_t depth;
};

// A directory's bytes read a window at a time: a directory of many thousand records is
// gone through in a block that stays in the processor's cache.
class DirectoryWindow {
  public:
    explicit DirectoryWindow(int fd) : fd_(fd) {}
    void start(const Extent& dir) {
        dir_ = dir;
        filled_ = 0;
    }
    // The bytes [at, at + count) of the directory, count at most 255, at + count within it;
    // null when they cannot be read.
    const unsigned char* at(uint64_t at, size_t count) {
        if (at < from_ || at + count > from_ + filled_) {
            from_ = at;
            filled_ = std::min<uint64_t>(kWindowBytes, dir_.length - at);
            if (!readFileAt(fd_, dir_.offset + at, bytes_.get(), filled_)) {
                filled_ = 0;
                return nullptr;
            }
        }
        return bytes_.get() + (at - from_);
    }

  private:
    static constexpr size_t kWindowBytes = 64 * 1024;
    int fd_;
    Extent dir_{};
    uint64_t from_ = 0, filled_ = 0;
    std::unique_ptr<unsigned char[]> bytes_ =
        std::make_unique_for_overwrite<unsigned char[]>(kWindowBytes);
};

class Walk {
  public:
    Walk(int fd, uint64_t imageSize, uint64_t blockSize)
        : window_(fd), imageSize_(imageSize), blockSize_(blockSize) {}

    bool directory(const Extent& dir, std::vector<Extent>& pending, IsoDisc& disc) {
        if (dir.depth > kMaxDepth || dir.length > kMaxDirectoryBytes || dir.offset > imageSize_ ||
            dir.length > imageSize_ - dir.offset || !seen_.insert(dir.offset).second)
            return false;
        window_.start(dir);
        // Held by pointer: a directory met adds one to the disc's, which may move them.
        std::vector<IsoRecord>* records = &disc.directories[dir.directory].records;
        bool continues = false;  // the last record's file goes on in the next record
        for (uint64_t at = 0; at < dir.length;) {
            const unsigned char* lengthByte = window_.at(at, 1);
            if (!lengthByte) return false;
            const uint8_t length = *lengthByte;
            if (length == 0) {  // the rest of this sector is unused
                at = (at / kSector + 1) * kSector;
                continue;
            }
            if (length < kRecordHeader || at + length > dir.length) return false;
            const unsigned char* r = window_.at(at, length);
            if (!r) return false;
            at += length;
            uint8_t nameLength = r[32];
            if (kRecordHeader + nameLength > length) return false;
            std::string_view raw(reinterpret_cast<const char*>(r) + kRecordHeader, nameLength);
            if (raw.size() == 1 && (raw[0] == '\0' || raw[0] == '\1')) continue;  // . and ..
            if (++disc.records > kMaxRecords) return false;
            std::string name = isoDosForm(raw);
            if (name.empty()) continue;
            uint8_t flags = r[25];
            bool continued = continues && records->back().name == name;
            continues = flags & kFlagMoreExtents;
            if (continued) {  // a further extent of the file just recorded
                records->back().size += le32(r + 10);
                continue;
            }
            IsoRecord& rec = records->emplace_back();
            rec.name = std::move(name);
            rec.directory = flags & kFlagDirectory;
            rec.hidden = flags & kFlagHidden;
            if (!rec.directory) rec.size = le32(r + 10);
            // The data begins after the extended attribute record, r[1] blocks long; a file
            // unit size or an interleave gap spreads it over the extent.
            if (!rec.directory && !continues && r[26] == 0 && r[27] == 0)
                rec.offset = (uint64_t{le32(r + 2)} + r[1]) * blockSize_;
            packRecordingDate(r + 18, rec);
            if (rec.directory) {
                rec.contents = static_cast<uint32_t>(disc.directories.size());
                pending.push_back({uint64_t{le32(r + 2)} * blockSize_, le32(r + 10), rec.contents,
                                   dir.depth + 1});
                disc.directories.emplace_back();
                records = &disc.directories[dir.directory].records;
            }
        }
        return true;
    }

  private:
    DirectoryWindow window_;
    uint64_t imageSize_, blockSize_;
    std::set<uint64_t> seen_;
};

// The directory's records in name order, equal names in disc order.
void indexByName(IsoDirectory& dir) {
    const std::vector<IsoRecord>& r = dir.records;
    dir.byName.resize(r.size());
    std::iota(dir.byName.begin(), dir.byName.end(), 0);
    auto byName = [&](uint32_t a, uint32_t b) { return r[a].name < r[b].name; };
    if (!std::is_sorted(dir.byName.begin(), dir.byName.end(), byName))
        std::stable_sort(dir.byName.begin(), dir.byName.end(), byName);
    dir.uniqueNames =
        std::adjacent_find(dir.byName.begin(), dir.byName.end(), [&](uint32_t a, uint32_t b) {
            return r[a].name == r[b].name;
        }) == dir.byName.end();
}
}  // namespace

std::string_view isoNameStem(std::string_view name) {
    size_t semicolon = name.rfind(';');
    if (semicolon != std::string_view::npos) name = name.substr(0, semicolon);
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

std::string isoDosForm(std::string_view name) {
    return upperAscii(isoNameStem(name));
}

namespace {
// A DOS form holds no lower-case letter: a stem the same byte for byte is its own DOS form,
// found without making it.
bool hasIsoDosForm(std::string_view name, std::string_view dosForm) {
    return isoNameStem(name) == dosForm || isoDosForm(name) == dosForm;
}
}  // namespace

std::optional<uint32_t> IsoDisc::find(uint32_t directory, std::string_view isoName,
                                      uint32_t guess) const {
    if (directory >= directories.size()) return std::nullopt;
    const IsoDirectory& dir = directories[directory];
    if (dir.uniqueNames && guess < dir.records.size() &&
        hasIsoDosForm(isoName, dir.records[guess].name))
        return guess;
    const std::string name = isoDosForm(isoName);
    auto after =
        std::upper_bound(dir.byName.begin(), dir.byName.end(), name,
                         [&](std::string_view n, uint32_t i) { return n < dir.records[i].name; });
    if (after == dir.byName.begin() || dir.records[*(after - 1)].name != name) return std::nullopt;
    return *(after - 1);
}

bool hasIsoSignature(int fd) {
    unsigned char id[5];
    return readFileAt(fd, kFirstDescriptor * kSector + 1, id, sizeof id) &&
           std::string_view(reinterpret_cast<const char*>(id), sizeof id) == "CD001";
}

std::optional<IsoDisc> readIsoDisc(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    const uint64_t imageSize = static_cast<uint64_t>(st.st_size);
    unsigned char d[kSector];
    bool found = false;
    for (int n = 0; n < kMaxDescriptors && !found; ++n) {
        if (!readFileAt(fd, (kFirstDescriptor + n) * kSector, d, kSector)) return std::nullopt;
        if (std::string_view(reinterpret_cast<const char*>(d) + 1, 5) != "CD001" ||
            d[0] == kTerminator)
            return std::nullopt;
        found = d[0] == kPrimary;
    }
    if (!found) return std::nullopt;
    uint64_t blockSize = le16(d + 128);
    if (blockSize != 512 && blockSize != 1024 && blockSize != 2048) return std::nullopt;
    IsoDisc disc;
    disc.volumeId.assign(reinterpret_cast<const char*>(d) + 40, 32);
    disc.volumeId.erase(disc.volumeId.find_last_not_of(' ') + 1);
    disc.volumeId.erase(0, disc.volumeId.find_first_not_of(' '));
    const unsigned char* root = d + 156;
    disc.directories.emplace_back();
    std::vector<Extent> pending = {{uint64_t{le32(root + 2)} * blockSize, le32(root + 10), 0, 0}};
    Walk walk(fd, imageSize, blockSize);
    while (!pending.empty()) {
        Extent dir = pending.back();
        pending.pop_back();
        if (!walk.directory(dir, pending, disc)) return std::nullopt;
    }
    for (IsoDirectory& dir : disc.directories) indexByName(dir);
    return disc;
}

}  // namespace zebdex
