// A folder of many files read by ZEBREAD, and the shell's listing of the same folder: what
// the benchmarks of the disk read share; and the diskettes, the changer reads and the
// comparisons of the media benchmarks.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

inline const char kMtools[] = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null ";

inline bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// A disc (dir/disc.iso, written by genisoimage with the label BENCHDISC) of the given
// number of files as makeFolder makes them, all in its root; empty when genisoimage failed.
inline std::filesystem::path makeDisc(const std::filesystem::path& dir, long files) {
    const std::filesystem::path content = dir / "disc", disc = dir / "disc.iso";
    std::filesystem::create_directories(content);
    makeFolder(content, files);
    if (!run("genisoimage -quiet -R -J -V BENCHDISC -o " + shellWord(disc) + " " +
             shellWord(content)))
        return {};
    std::filesystem::remove_all(content);
    return disc;
}

// A new empty folder in /dev/shm (a memory file system), else under the temporary directory.
inline std::filesystem::path memoryTempDir() {
    std::string tmpl = "/dev/shm/media-bench-XXXXXX";
    if (std::filesystem::is_directory("/dev/shm") && mkdtemp(tmpl.data())) return tmpl;
    return makeTempDir("media-bench-shm");
}

// Diskette images of 1.44M made by mkfs.fat and mcopy, each with the same files of a few
// hundred bytes and its own label (DISK0000000 ...), handed to store with a name
// (disk00000 ...) one after another; false when a tool or store failed.
inline bool makeDiskettes(
    const std::filesystem::path& dir, int count, int files,
    const std::function<bool(const std::string& image, const std::string& name)>& store) {
    const std::filesystem::path content = dir / "content", base = dir / "base.img";
    std::filesystem::create_directories(content);
    std::filesystem::remove(base);
    std::string names;
    for (int n = 0; n < files; ++n) {
        makeFile(content / fileName(n), 100 + n * 7);
        names += " " + shellWord(content / fileName(n));
    }
    if (!run(std::string(kMtools) + "mkfs.fat -C -n BASE " + shellWord(base) +
             " 1440 >/dev/null") ||
        !run(std::string(kMtools) + "mcopy -i " + shellWord(base) + names + " ::"))
        return false;
    std::ifstream in(base, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), {});
    const size_t labelEntry = image.find("BASE       \x08");
    for (int n = 0; n < count; ++n) {
        char label[32], name[32];
        std::snprintf(label, sizeof label, "DISK%07d", n);
        std::snprintf(name, sizeof name, "disk%05d", n);
        image.replace(labelEntry, 11, label);
        image.replace(43, 11, label);
        if (!store(image, name)) return false;
    }
    return true;
}

// The keys that read and file every diskette: the toggle question, the path A: (offered
// again after each), each label as it stands, and ESC at the path prompt.
inline std::string readEveryMedium(int media) {
    std::string keys = "<ENTER>A:";
    for (int n = 0; n < media; ++n) keys += "<ENTER><ENTER>";
    return keys + "<ESC>";
}

// Times ZEBREAD on a drive against a tool, `pairs` times; returns the catalog's record count.
template <class Tool>
uintmax_t compare(const std::string& what, int pairs, const std::filesystem::path& dir,
                  const std::filesystem::path& drive, const std::string& keys, Tool&& tool) {
    const std::filesystem::path work = dir / "work", empty = dir / "empty";
    std::filesystem::create_directories(empty);
    writeSortConfig(empty, "");
    timeInTurn(
        what, pairs,
        [&] {
            std::filesystem::remove_all(work);
            std::filesystem::copy(empty, work, std::filesystem::copy_options::recursive);
            return timeZebread(work, drive, keys);
        },
        tool);
    const auto records = std::filesystem::file_size(work / "FILCAT.DTA") / 80;
    printDigest(work / "FILCAT.DTA");
    printDigest(work / "VOLIST");
    std::filesystem::remove_all(work);
    return records;
}

// Prints the catalog's record count beside the count expected; true when they agree.
inline bool recordsAsExpected(uintmax_t records, uintmax_t expected) {
    std::printf("catalog records: %ju (expected %ju)\n", records, expected);
    return records == expected;
}

}  // namespace zebdex::bench
