#include "support/drive_reads.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/machine/dos_error.h"
#include "core/machine/text_file.h"

namespace zebdex::testing {

namespace {
constexpr int kEverything = 0x3F;
constexpr int kDeepest = 8;
}  // namespace

int readEverything(Dos& dos, const std::string& dir, int depth) {
    int errors = 0;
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
                size_t at = random() % (std::max(within, kRun + 1) - kRun);
                for (size_t i = 0; i < kRun; ++i)
                    bytes[at + i] = static_cast<char>(0xFF * (random() % 2));
                break;
            }
            default:
                if (random() % 4 == 0) bytes.resize(random() % size);
        }
    }
}

}  // namespace zebdex::testing
