/*
 * Reads a drive through the Dos interface in two ways and damages the bytes of a medium for such
 * reads. driveListing turns one directory into text that can be compared with another listing,
 * while readEverything walks the whole tree, counts DOS errors and carries on after each.
 * damageAtRandom draws only from the generator passed in, so the same seed and input repeat the
 * same damage.
 */
#include "support/drive_reads.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/machine/dos_error.h"
#include "core/machine/text_file.h"

namespace zebdex::testing {

namespace {
constexpr int kEverything = 0x3F;
// Damaged directories can lead back to themselves, so the descent needs a limit to end.
constexpr int kDeepest = 8;
std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}
}  // namespace

Listing driveListing(Dos& dos, const std::string& dir) {
    constexpr int kDriveA = 0;
    Listing l;
    l.label = dos.volumeLabel(kDriveA);
    SearchState s;
    for (int r = dos.findFirst("A:\\" + dir + "*.*", kEverything, s); r == 0; r = dos.findNext(s)) {
        const DirEntry& e = s.current;
        if (e.attr & dosattr::kVolume) continue;
        std::string size = e.attr & dosattr::kDirectory ? "<DIR>" : std::to_string(e.size);
        // A DOS date packs years since 1980, month and day into 7, 4 and 5 bits: 0x2A43 is 21, 2
        // and 3, so 2001-02-03.
        std::string date = std::to_string((e.date >> 9) + 1980) + "-" +
                           twoDigits((e.date >> 5) & 15) + "-" + twoDigits(e.date & 31);
        std::string time = twoDigits(e.time >> 11) + ":" + twoDigits((e.time >> 5) & 63);
        l.entries[e.name] = size + " " + date + " " + time;
    }
    // Here drives count from 1, while volumeLabel counts from 0. Without an answer freeBytes stays
    // 0.
    std::optional<FreeSpace> space = dos.freeSpace(kDriveA + 1);
    if (space)
        l.freeBytes =
            uint64_t{space->sectorsPerCluster} * space->freeClusters * space->bytesPerSector;
    return l;
}

int readEverything(Dos& dos, const std::string& dir, int depth) {
    int errors = 0;
    // Each action is caught on its own, so a failure adds one to the count and the next action
    // still runs.
    auto guarded = [&errors](const std::function<void()>& action) {
        try {
            action();
        } catch (const DosError&) {
            ++errors;
        }
    };
    if (depth == 0) {
        int drive = dir[0] - 'A';
        guarded([&] { dos.volumeLabel(drive); });
        guarded([&] { dos.freeSpace(drive + 1); });
    }
    std::vector<DirEntry> entries;
    // Entries found before an error are kept and still visited. The search ends before files are
    // opened or subdirectories entered.
    guarded([&] {
        SearchState s;
        for (int r = dos.findFirst(dir + "*.*", kEverything, s); r == 0; r = dos.findNext(s))
            entries.push_back(s.current);
    });
    for (const DirEntry& e : entries) {
        if (e.name == "." || e.name == ".." || (e.attr & dosattr::kVolume)) continue;
        if (e.attr & dosattr::kDirectory) {
            if (depth < kDeepest) errors += readEverything(dos, dir + e.name + "\\", depth + 1);
        } else {
            guarded([&] {
                TextFile f(dos, dir + e.name, TextFile::Mode::Input);
                while (!f.eof()) f.lineInput();
            });
        }
    }
    return errors;
}

void damageAtRandom(std::string& bytes, size_t hot, std::mt19937& random) {
    constexpr size_t kRun = 4;
    for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) {
        // A cut may have left less than the hot part, or nothing to damage.
        const size_t size = bytes.size(), within = std::min(hot, size);
        const auto choice = random() % 4;
        if (size <= kRun) return;
        switch (choice) {
            case 0:
                bytes[random() % within] = static_cast<char>(random());
                break;
            case 1:
                bytes[random() % size] = static_cast<char>(random());
                break;
            case 2: {
                // The subtraction leaves at least 1, so the remainder is defined. With 512 hot
                // bytes the run starts at 0 to 507 and ends by 511; with fewer than five it starts
                // at 0.
                size_t at = random() % (std::max(within, kRun + 1) - kRun);
                for (size_t i = 0; i < kRun; ++i)
                    bytes[at + i] = static_cast<char>(0xFF * (random() % 2));
                break;
            }
            default:
                // Only one in four of these picks cuts, and the cut may leave nothing; the others
                // change no byte.
                if (random() % 4 == 0) bytes.resize(random() % size);
        }
    }
}

}  // namespace zebdex::testing
