// zebread_bench: reads a folder of 100 000 files into the catalog through ZEBREAD on a
// scripted machine, then re-reads it with 1% of the files changed (F10, the update with GNU
// sort), and times each against `find DIR -maxdepth 1 -printf '%f %s %TD\n'` on the same
// folder in the same run, and prints the peak memory of the suite.
//
//   zebread_bench [files]
#include <stdlib.h>

#include <chrono>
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
#include "core/machine/scripted.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

std::string fileName(long n) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07ld.TXT", n);
    return name;
}

void makeFile(const fs::path& path, long size) {
    std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
}

// The shell's directory listing of the same folder, its output thrown away.
double timeFind(const fs::path& dir) {
    const std::string command =
        "find '" + dir.string() + "' -maxdepth 1 -printf '%f %s %TD\\n' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "find failed\n");
    return secondsSince(start);
}

// One run of ZEBREAD with the keys, C: the work folder, A: the folder of files.
double timeZebread(const fs::path& work, const fs::path& floppy, const std::string& keys) {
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

void writeSortConfig(const fs::path& work) {
    Dos dos(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    Config config;
    config.catalogName = "BENCH";
    config.sortUtility = "sort";
    config.sortParm1 = "<";
    config.sortParm2 = ">";
    std::string marker;
    configFile(dos, config, kConfigWrite, 1, marker);
    configFile(dos, config, kConfigWrite, 4, marker);
}

void report(const char* what, double zebread, double find) {
    std::printf("%-34s ZEBREAD %8.3f s   find %7.3f s   ratio %7.1f\n", what, zebread, find,
                zebread / find);
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    const fs::path work = makeTempDir("zebread-bench-work");
    const fs::path floppy = makeTempDir("zebread-bench-disk");
    std::printf("making %ld files in %s\n", files, floppy.c_str());
    for (long n = 0; n < files; ++n) makeFile(floppy / fileName(n), n % 5000);
    writeSortConfig(work);

    const double find1 = timeFind(floppy);
    const double read = timeZebread(work, floppy, "<ENTER>A:<ENTER>BENCH<ENTER><ESC>");
    report("new volume of all files", read, find1);

    // 1% changed: half of them deleted, as many new ones added.
    const long changed = files / 100;
    for (long n = 0; n < changed / 2; ++n) fs::remove(floppy / fileName(n * 200));
    for (long n = 0; n < changed / 2; ++n) makeFile(floppy / fileName(files + n), 10);

    const double find2 = timeFind(floppy);
    const double reread = timeZebread(work, floppy, "<ENTER>A:<ENTER>BENCH<F10><ESC>");
    report("re-read with 1% changed (F10)", reread, find2);

    std::printf("%-34s ratio %7.1f\n", "re-read against the first read", reread / read);
    const auto records = fs::file_size(work / "FILCAT.DTA") / 80;
    std::printf("catalog records: %ju (expected %ld)\n", static_cast<uintmax_t>(records),
                files + changed / 2);
    std::printf("peak memory: this process %ld KiB, largest child %ld KiB\n", maxRssKb(RUSAGE_SELF),
                maxRssKb(RUSAGE_CHILDREN));
    fs::remove_all(work);
    fs::remove_all(floppy);
    return 0;
}
