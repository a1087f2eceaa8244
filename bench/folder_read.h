// A folder of many files read by ZEBREAD, and the shell's listing of the same folder: what
// the benchmarks of the disk read share.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_common.h"
#include "catread/zebread.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "support/scripted_console.h"

namespace zebdex::bench {

inline std::string fileName(long n) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07ld.TXT", n);
    return name;
}

inline void makeFile(const std::filesystem::path& path, long size) {
    std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
}

// The plain tool's listing of the same folder with what a read takes of each file (name,
// size, modification time), in its fastest form: the time as seconds, not as a formatted
// date. Its output is thrown away.
inline double timeFind(const std::filesystem::path& dir) {
    return timeProgram({"find", dir.string(), "-maxdepth", "1", "-printf", "%f %s %T@\\n"});
}

// One run of ZEBREAD with the keys, C: the work folder, A: the folder of files.
inline double timeZebread(const std::filesystem::path& work, const std::filesystem::path& floppy,
                          const std::string& keys) {
    auto console = std::make_unique<ScriptedConsole>(keys);
    DriveMap drives{{0, DriveMapping{floppy, {}}}, {2, DriveMapping{work, {}}}};
    auto dos = std::make_unique<Dos>(drives, 2, work);
    auto printer = std::make_unique<Printer>((work / "LPT1.PRN").string());
    Machine machine(std::move(console), std::move(dos), std::move(printer));
    Launcher launcher(machine);
    launcher.add("ZEBREAD", Zebread::make);
    launcher.add("ZEBDEX", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<MenuStandIn>(m, c, l);
    });
    launcher.chain().colours = buildColourTable(3);
    const auto start = Clock::now();
    try {
        launcher.run("ZEBREAD");
    } catch (const ScriptEnded&) {
        std::fprintf(stderr, "ZEBREAD stopped before the end of its keys\n");
    }
    return secondsSince(start);
}

// The folder of files F0000000.TXT, F0000001.TXT, ... of 0 to 4999 bytes.
inline void makeFolder(const std::filesystem::path& dir, long files) {
    for (long n = 0; n < files; ++n) makeFile(dir / fileName(n), n % 5000);
}

// 1% of the folder's files changed: half of them deleted, as many new ones added. Returns
// how many were added.
inline long changeOnePercent(const std::filesystem::path& dir, long files) {
    const long changed = files / 100;
    for (long n = 0; n < changed / 2; ++n) std::filesystem::remove(dir / fileName(n * 200));
    for (long n = 0; n < changed / 2; ++n) makeFile(dir / fileName(files + n), 10);
    return changed / 2;
}

// The folder as makeFolder made it again after changeOnePercent.
inline void undoOnePercent(const std::filesystem::path& dir, long files) {
    const long changed = files / 100;
    for (long n = 0; n < changed / 2; ++n) std::filesystem::remove(dir / fileName(files + n));
    for (long n = 0; n < changed / 2; ++n) makeFile(dir / fileName(n * 200), (n * 200) % 5000);
}

}  // namespace zebdex::bench
