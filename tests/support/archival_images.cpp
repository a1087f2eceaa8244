/*
 * Builds ImageDisk bytes in memory from a raw sector image, and leaves other formats to dsktrans,
 * run through the shell. imageDiskOf picks the geometry by the raw image's byte count, then walks
 * physical tracks and heads, and appendTrack adds each track's header, maps and sector records to
 * one growing string. A sector's data is located by its cylinder, head and number, so the order
 * within a track can change without changing what is stored.
 */
#include "support/archival_images.h"

#include <cstdint>
#include <cstdlib>

namespace zebdex::testing {

namespace {
constexpr size_t kSector = 512;
constexpr uint8_t kSizeCode512 = 2;

// The size is the lookup key, so it must be unique in the table and agree with the rest: 40
// cylinders * 2 heads * 9 sectors are 720 sectors of 512 bytes, 360 KiB.
struct Geometry {
    size_t kib;
    int cylinders, heads, sectors;
};
constexpr Geometry kGeometries[] = {
    {160, 40, 1, 8}, {180, 40, 1, 9},   {320, 40, 2, 8},   {360, 40, 2, 9},
    {720, 80, 2, 9}, {1200, 80, 2, 15}, {1440, 80, 2, 18}, {2880, 80, 2, 36},
};

std::string shellQuoted(const std::filesystem::path& path) {
    std::string out = "'";
    // A quote inside the path closes the string, adds an escaped quote and opens it again: a'b
    // becomes 'a'\''b'.
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One track of the file: header, maps, sector records.
void appendTrack(std::string& out, const std::string& raw, const Geometry& g, int physical,
                 int cylinder, int head, unsigned how, const std::set<size_t>& unavailable) {
    const bool interleave = how & imd::kInterleave, headMaps = how & imd::kHeadMaps;
    std::string numbers;
    // With 9 sectors interleaved this gives 1 3 5 7 9 2 4 6 8; the records below must follow the
    // same order.
    for (int s = 1; s <= g.sectors; s += interleave ? 2 : 1) numbers += char(s);
    if (interleave)
        for (int s = 2; s <= g.sectors; s += 2) numbers += char(s);
    const bool cylinderMap = cylinder != physical;
    // The two high bits announce the maps, so they must match what is appended below, or a reader
    // would take map bytes for sector records.
    uint8_t flags = static_cast<uint8_t>(head | (cylinderMap ? 0x80 : 0) | (headMaps ? 0x40 : 0));
    out += {char(5), char(physical), char(flags), char(g.sectors), char(kSizeCode512)};
    out += numbers;
    if (cylinderMap) out += std::string(numbers.size(), char(cylinder));
    if (headMaps) out += std::string(numbers.size(), char(head));
    for (char number : numbers) {
        // Sector numbers start at 1: on a 360K image, cylinder 1, head 1, sector 3 is (1 * 2 + 1)
        // * 9 + 3 - 1 = 29.
        size_t n = (size_t(cylinder) * g.heads + head) * g.sectors + size_t(number) - 1;
        if (unavailable.count(n)) {
            out += char(0);
            continue;
        }
        std::string data = raw.substr(n * kSector, kSector);
        if ((how & imd::kCompress) && data.find_first_not_of(data[0]) == std::string::npos) {
            out += {char(2), data[0]};
        } else {
            out += char(1);
            out += data;
        }
    }
}
}  // namespace

std::string imageDiskOf(const std::string& raw, unsigned how, const std::set<size_t>& unavailable) {
    const bool doubleStep = how & imd::kDoubleStep;
    const Geometry* g = nullptr;
    for (const Geometry& candidate : kGeometries)
        if (candidate.kib * 1024 == raw.size()) g = &candidate;
    if (!g) return {};
    std::string out = "IMD 1.18: 03/01/2027 12:00:00\r\nwritten by the tests\x1A";
    // 40 cylinders give 84 tracks; tracks 80 to 83 halve to cylinders 40 and 41, which the
    // diskette lacks.
    const int tracks = doubleStep ? 2 * g->cylinders + 4 : g->cylinders;
    for (int physical = 0; physical < tracks; ++physical) {
        const int cylinder = doubleStep ? physical / 2 : physical;
        for (int head = 0; head < g->heads; ++head) {
            if (cylinder < g->cylinders) {
                appendTrack(out, raw, *g, physical, cylinder, head, how, unavailable);
            } else {
                // Past the diskette's last cylinder the finer drive found no sectors.
                out += {char(5), char(physical), char(head), char(0), char(kSizeCode512)};
            }
        }
    }
    return out;
}

bool dsktrans(const std::filesystem::path& in, const std::filesystem::path& out,
              const std::string& type, const std::string& inType) {
    std::string command = "dsktrans -itype " + inType + " -otype " + type + " " + shellQuoted(in) +
                          " " + shellQuoted(out) + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace zebdex::testing
