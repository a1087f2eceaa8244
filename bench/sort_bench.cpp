// Sorts generated catalogs of 100 000 and 1 000 000 records (5% marked for deletion) with
// ZEBDEX01 and GNU sort, and compares the whole sort with the sort utility alone on the
// same FILSORT. Prints both times, their ratio and the peak memory of this process and of
// the largest child (the sort utility).
//
//   sort_bench [records...]     (default: 100000 1000000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/machine/command.h"
#include "core/machine/machine.h"
#include "core/machine/scripted.h"
#include "sortcmt/zebdex01.h"

using namespace zebdex;
using zebdex::bench::maxRssKb;
namespace fs = std::filesystem;

namespace {

// Names as a BBS user's diskettes hold them: words and version digits, common extensions.
class NameGenerator {
  public:
    explicit NameGenerator(unsigned seed) : rng_(seed) {}

    std::string next() {
        static const char* const kWords[] = {
            "PK",    "ZIP",   "ARC",     "GAME",    "TOOL",   "DOS",   "UTIL",  "README", "DISK",
            "LIST",  "TERM",  "QMODEM",  "PROCOMM", "BBS",    "EDIT",  "WP",    "CHESS",  "TETRIS",
            "FONT",  "PRINT", "SHELL",   "MENU",    "CAT",    "SORT",  "VIRUS", "SCAN",   "BACKUP",
            "LHARC", "PAK",   "INSTALL", "SETUP",   "MOUSE",  "VGA",   "EGA",   "CGA",    "HERC",
            "LOTUS", "DBASE", "CLIPPER", "TURBO",   "PASCAL", "BASIC", "ASM",   "FIX",    "PATCH"};
        static const char* const kExts[] = {"EXE", "COM", "ZIP", "ARC", "DOC", "TXT", "BAS", "C",
                                            "H",   "PAS", "LZH", "DAT", "BAT", "SYS", "",    "ME"};
        std::string base = pick(kWords);
        if (base.size() < 8 && coin(2)) base += pick(kWords);
        if (coin(2)) base += std::to_string(dist(0, 999));
        base = base.substr(0, 8);
        std::string ext = pick(kExts);
        return ext.empty() ? base : base + "." + ext;
    }
    int dist(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool coin(int oneIn) { return dist(1, oneIn) == 1; }

  private:
    template <size_t N>
    const char* pick(const char* const (&table)[N]) {
        return table[dist(0, static_cast<int>(N) - 1)];
    }
    std::mt19937 rng_;
};

// Streams a catalog of `records` records into FILCAT.DTA; returns how many are marked.
long writeCatalog(const fs::path& file, long records) {
    NameGenerator gen(12345);
    std::ofstream out(file, std::ios::binary);
    long marked = 0;
    for (long r = 1; r <= records; ++r) {
        CatalogRecord rec;
        rec.name = paddedFileName(gen.next());
        rec.size = sizeText(static_cast<uint64_t>(gen.dist(0, 900000)));
        rec.date = dateText(gen.dist(1, 12), gen.dist(1, 28), gen.dist(1984, 1992));
        rec.label = "DISK" + std::to_string(1 + (r - 1) / 60);
        rec.comment = gen.coin(3) ? "Shareware from the club BBS" : "";
        if (gen.coin(20)) {
            rec.markForDeletion();
            ++marked;
        }
        std::string bytes = rec.toBytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return marked;
}

struct EndSuite : Program {
    using Program::Program;
    void run() override {}
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void benchOne(long records) {
    char tmpl[] = "/tmp/zebdex-sortbench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    fs::path dir = tmpl;
    DriveMap drives;
    drives[2] = DriveMapping{dir, {}};
    auto console = std::make_unique<ScriptedConsole>();
    ScriptedConsole* keys = console.get();
    Machine machine(std::move(console), std::make_unique<Dos>(drives, 2, dir),
                    std::make_unique<Printer>((dir / "LPT1.PRN").string()));
    Launcher launcher(machine);
    launcher.add("ZEBDEX01", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<Zebdex01>(m, c, l);
    });
    launcher.add("ZEBDEX", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<EndSuite>(m, c, l);
    });
    launcher.chain().colours = buildColourTable(3);

    long marked = writeCatalog(dir / "FILCAT.DTA", records);
    Config config;
    config.catalogUnsorted = "1";
    config.userListUnsorted = "0";
    config.catalogName = "BENCH";
    config.sortParm1 = "<";
    config.sortParm2 = ">";
    std::string marker;
    auto writeConfig = [&](const std::string& utility) {
        config.sortUtility = utility;
        for (int rec = 1; rec <= 4; ++rec)
            configFile(machine.dos(), config, kConfigWrite, rec, marker);
    };

    // A sort utility that writes nothing makes the sort fail and leave FILSORT behind:
    // that is the input the utility gets in the timed run, kept for the utility alone.
    writeConfig("true");
    keys->addKeys("x");
    launcher.run("ZEBDEX01");
    fs::rename(dir / "FILSORT", dir / "BENCH.IN");

    writeConfig("sort");
    auto t0 = std::chrono::steady_clock::now();
    launcher.run("ZEBDEX01");
    auto whole = std::chrono::steady_clock::now() - t0;
    bool sorted = fs::file_size(dir / "FILCAT.DTA") ==
                  static_cast<uintmax_t>(records - marked) * kCatalogRecordLength;

    t0 = std::chrono::steady_clock::now();
    runCommand(machine, "sort < BENCH.IN > BENCH.OUT");
    auto alone = std::chrono::steady_clock::now() - t0;

    std::printf(
        "%8ld records (%ld marked): whole sort %.2f s, sort utility alone %.2f s, "
        "ratio %.2f%s\n",
        records, marked, seconds(whole), seconds(alone), seconds(whole) / seconds(alone),
        sorted ? "" : "  [CATALOG NOT SORTED]");
    std::printf("          peak memory: this process %ld KiB, largest child %ld KiB\n",
                maxRssKb(RUSAGE_SELF), maxRssKb(RUSAGE_CHILDREN));
    std::fflush(stdout);
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000};
    for (long n : sizes) benchOne(n);
    return 0;
}
