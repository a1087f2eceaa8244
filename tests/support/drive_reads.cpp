#include "support/drive_reads.h"

#include <functional>
#include <vector>

#include "core/machine/dos_error.h"
#include "core/machine/files.h"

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

}  // namespace zebdex::testing
