// zebcomp_bench: compares a folder of 100 000 files with a sorted catalog of 1 000 000
// records (with its SEARCH.PTR) through ZEBCOMP on a scripted machine, GNU sort being the
// configured sort utility, from the typed directory to the result window; and compares that
// whole run with the plain tools' listing of the folder in name order,
// `find DIR -maxdepth 1 -printf '%f\n' | LC_ALL=C sort`. The two are timed in turn, three
// pairs; the medians and the range of the ratios are printed. The directory search of the
// folder through the DOS layer alone is timed too, and the number of screens shown during
// a run; NOBUP.DTA's digest shows whether a change altered what the run writes.
//
// Half of the files are in the catalog; their names spread over every first letter.
//
//   zebcomp_bench [files] [records]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_common.h"
#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "hdcomp/zebcomp.h"
#include "support/scripted_console.h"

namespace fs = std::filesystem;
using namespace zebdex;

namespace {

using bench::Clock;
using bench::secondsSince;
constexpr int kLetters = 26;

// A name of a letter and seven digits, with an extension.
std::string fileName(int letter, long number) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%07ld.TXT", 'A' + letter, number);
    return name;
}

// File n: the even ones are among the catalog's numbers, the odd ones are not.
std::string diskFileName(long n) {
    const long number = (n / kLetters) * 2 + (n % 2 == 0 ? 0 : 5'000'000);
    return fileName(static_cast<int>(n % kLetters), number);
}

// FILCAT.DTA in name order (each letter, its numbers from 0) and its SEARCH.PTR.
void writeCatalog(const fs::path& work, long records) {
    std::ofstream catalog(work / "FILCAT.DTA", std::ios::binary);
    std::ofstream index(work / "SEARCH.PTR", std::ios::binary);
    const long perLetter = records / kLetters;
    long written = 0;
    for (int letter = 0; letter < kLetters; ++letter) {
        const long count = letter == kLetters - 1 ? records - written : perLetter;
        index << static_cast<char>('A' + letter) << ", " << written + 1 << "\r\n";
        for (long k = 0; k < count; ++k) {
            CatalogRecord record{
                paddedFileName(fileName(letter, k)), "   1234", "01/02/88", "DISK1", "", "  "};
            catalog << record.toBytes();
        }
        written += count;
    }
}

// The keys of the script, then no key for as long as the program only looks at the
// keyboard; a wait for a key with none left ends the run.
class BenchConsole : public ScriptedConsole {
  public:
    using ScriptedConsole::ScriptedConsole;
    Key readKey(int timeoutMs) override {
        if (timeoutMs == 0 && keysLeft() == 0) return {};
        return ScriptedConsole::readKey(timeoutMs);
    }
};

struct CompareRun {
    double seconds = 0;
    int presents = 0;  // screens shown to the display
};

// The whole compare run: the list of C:\HD, the sort, the merge, up to the result window.
CompareRun timeCompare(const fs::path& work, const std::string& keys) {
    auto console = std::make_unique<BenchConsole>(keys);
    BenchConsole& shown = *console;
    auto dos = std::make_unique<Dos>(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    auto printer = std::make_unique<Printer>((work / "LPT1.PRN").string());
    Machine machine(std::move(console), std::move(dos), std::move(printer));
    Launcher launcher(machine);
    launcher.add("ZEBCOMP", Zebcomp::make);
    launcher.chain().colours = buildColourTable(3);
    const auto start = Clock::now();
    try {
        launcher.run("ZEBCOMP");
        std::fprintf(stderr, "ZEBCOMP ended before the result window\n");
    } catch (const ScriptEnded&) {
        // The result window waits for a key: the run is complete.
    }
    return {secondsSince(start), shown.presents};
}

// HDSORT1 as the compare run writes it: the folder's entries in the order of the
// directory search, then the sentinel. Returns the time of the search and the writing.
double writeDiskList(const fs::path& work, const fs::path& listFile) {
    const auto start = Clock::now();
    Dos dos(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    std::ofstream out(listFile, std::ios::binary);
    SearchState search;
    for (int result =
             dos.findFirst("C:\\HD\\*.*", dosattr::kEveryEntry | kSearchNamesAndKinds, search);
         result == 0; result = dos.findNext(search)) {
        if (!Zebcomp::listsEntry(search.current.attr)) continue;
        const std::string padded = paddedFileName(search.current.name);
        if (!padded.empty()) out << padded << "  C:\\HD\r\n";
    }
    out << "\xFF\r\n";
    return secondsSince(start);
}

// The plain tools' list of the folder's names in byte order.
double timeFindSort(const fs::path& dir) {
    return bench::timeShell("find " + bench::shellWord(dir) +
                            " -maxdepth 1 -printf '%f\\n' | LC_ALL=C sort > /dev/null");
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    const long records = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = bench::makeTempDir("zebcomp-bench");
    std::printf("making %ld files and a catalog of %ld records in %s\n", files, records,
                work.c_str());
    fs::create_directory(work / "HD");
    for (long n = 0; n < files; ++n) std::ofstream(work / "HD" / diskFileName(n)) << "x";
    writeCatalog(work, records);
    bench::writeSortConfig(work, "0");

    int presents = 0;
    bench::timeInTurn(
        "compare run / find | sort", bench::kPairs,
        [&] {
            const CompareRun run = timeCompare(work, "<IDLE>C:\\HD<ENTER>END<ENTER>N");
            presents = run.presents;
            return run.seconds;
        },
        [&] { return timeFindSort(work / "HD"); });
    const double listing = writeDiskList(work, work / "HDSORT1.COPY");
    std::printf("of which the directory search of the DOS layer alone takes about %.3f s\n",
                listing);
    std::printf("screens shown during a compare run: %d\n", presents);
    bench::printDigest(work / "NOBUP.DTA");

    const auto nobup = fs::file_size(work / "NOBUP.DTA") / kNobupRecordLength;
    std::printf("NOBUP.DTA records: %ju (expected %ld and the end record)\n",
                static_cast<uintmax_t>(nobup), files / 2);
    fs::remove_all(work);
    return 0;
}
