#include "core/machine/drives/imagedisk.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zebdex {

namespace {
constexpr char kCommentEnd = 0x1A;
constexpr uint8_t kCylinderMap = 0x80;
constexpr uint8_t kHeadMap = 0x40;
constexpr uint8_t kLargestSizeCode = 6;  // 8192 bytes
constexpr uint8_t kLargestRecordType = 8;
constexpr int kHeads = 2;
// No diskette is larger: a file that names more is damaged or hostile.
constexpr uint64_t kLargestImage = 4 * 1024 * 1024;

// One sector of the file, as its ID names it.
struct Sector {
    uint8_t cylinder = 0, head = 0, number = 0;
    bool readable = false;
    char fill = 0;          // a compressed sector: every byte this
    std::string_view data;  // a sector stored whole
};

// Reads the file's tracks in order; false when it is cut short or a field is out of range.
class TrackReader {
  public:
    explicit TrackReader(std::string_view file) : file_(file) {}

    bool read(std::vector<Sector>& sectors, uint32_t& sectorSize) {
        size_t end = file_.find(kCommentEnd);
        if (end == std::string_view::npos) return false;
        at_ = end + 1;
        while (at_ < file_.size())
            if (!readTrack(sectors, sectorSize)) return false;
        return true;
    }

  private:
    std::optional<std::string_view> take(size_t n) {
        if (n > file_.size() - at_) return std::nullopt;
        std::string_view part = file_.substr(at_, n);
        at_ += n;
        return part;
    }

    bool readTrack(std::vector<Sector>& sectors, uint32_t& sectorSize) {
        std::optional<std::string_view> header = take(5);
        if (!header) return false;
        auto byte = [](std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); };
        const uint8_t cylinder = byte(*header, 1), headFlags = byte(*header, 2);
        const uint8_t count = byte(*header, 3), sizeCode = byte(*header, 4);
        if (sizeCode > kLargestSizeCode) return false;
        const uint32_t size = 128u << sizeCode;
        std::optional<std::string_view> numbers = take(count);
        std::optional<std::string_view> cylinders =
            headFlags & kCylinderMap ? take(count) : std::string_view();
        std::optional<std::string_view> heads =
            headFlags & kHeadMap ? take(count) : std::string_view();
        if (!numbers || !cylinders || !heads) return false;
        // The sectors of the size of the first track that has any make the diskette; a track
        // of another size (a label track of some other system) is read past.
        const bool ofTheDiskette = sectorSize == 0 || sectorSize == size;
        if (ofTheDiskette && count > 0) sectorSize = size;
        for (size_t i = 0; i < count; ++i) {
            std::optional<std::string_view> type = take(1);
            if (!type || byte(*type, 0) > kLargestRecordType) return false;
            const uint8_t record = byte(*type, 0);
            Sector s;
            s.cylinder = cylinders->empty() ? cylinder : byte(*cylinders, i);
            s.head = heads->empty() ? headFlags & 1 : byte(*heads, i);
            s.number = byte(*numbers, i);
            if (record != 0) {
                std::optional<std::string_view> body = take(record % 2 ? size : 1);
                if (!body) return false;
                // A sector read with a data error fails, as it did on the diskette.
                s.readable = record < 5;
                if (record % 2)
                    s.data = *body;
                else
                    s.fill = (*body)[0];
            }
            if (ofTheDiskette) sectors.push_back(s);
        }
        return true;
    }

    std::string_view file_;
    size_t at_ = 0;
};
}  // namespace

std::optional<FlatImage> readImageDisk(std::string_view file) {
    std::vector<Sector> sectors;
    uint32_t sectorSize = 0;
    if (!file.starts_with("IMD ") || !TrackReader(file).read(sectors, sectorSize))
        return std::nullopt;
    // The geometry is what the sector IDs name: the highest cylinder holding a readable
    // sector, the heads, the highest sector number of a track counted from the lowest.
    int cylinders = 0, lowest = 256, highest = -1;
    for (const Sector& s : sectors) {
        if (s.head >= kHeads) continue;
        if (s.readable) cylinders = std::max(cylinders, s.cylinder + 1);
        lowest = std::min<int>(lowest, s.number);
        highest = std::max<int>(highest, s.number);
    }
    const bool twoHeads =
        std::any_of(sectors.begin(), sectors.end(), [](const Sector& s) { return s.head == 1; });
    if (cylinders == 0) return std::nullopt;
    const uint64_t perTrack = static_cast<uint64_t>(highest - lowest + 1);
    const uint64_t count = uint64_t(cylinders) * (twoHeads ? 2 : 1) * perTrack;
    if (count * sectorSize > kLargestImage) return std::nullopt;

    FlatImage image;
    image.sectorSize = sectorSize;
    image.bytes.assign(count * sectorSize, '\0');
    image.failing.assign(count, true);
    for (const Sector& s : sectors) {
        if (s.head >= kHeads || !s.readable || s.cylinder >= cylinders) continue;
        const uint64_t n =
            (uint64_t{s.cylinder} * (twoHeads ? 2 : 1) + s.head) * perTrack + (s.number - lowest);
        if (!image.failing[n]) continue;  // met before: the first reading holds
        image.failing[n] = false;
        char* at = image.bytes.data() + n * sectorSize;
        if (s.data.empty())
            std::fill_n(at, sectorSize, s.fill);
        else
            std::copy(s.data.begin(), s.data.end(), at);
    }
    if (std::none_of(image.failing.begin(), image.failing.end(), [](bool f) { return f; }))
        image.failing.clear();
    return image;
}

}  // namespace zebdex
