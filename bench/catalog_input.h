// A large catalog as a BBS user's grows, and ZEBDEX01 run on it on a scripted machine: what
// the benchmarks of the catalog sort share.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_common.h"
#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "sortcmt/zebdex01.h"
#include "support/scripted_console.h"

namespace zebdex::bench {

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
inline long writeCatalog(const std::filesystem::path& file, long records) {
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

// ZEBDEX01 on a scripted machine whose drive C: is dir, the catalog BENCH marked unsorted.
class SortRun {
  public:
    explicit SortRun(const std::filesystem::path& dir) {
        auto console = std::make_unique<ScriptedConsole>();
        keys_ = console.get();
        machine_ = std::make_unique<Machine>(
            std::move(console), std::make_unique<Dos>(DriveMap{{2, DriveMapping{dir, {}}}}, 2, dir),
            std::make_unique<Printer>((dir / "LPT1.PRN").string()));
        launcher_ = std::make_unique<Launcher>(*machine_);
        launcher_->add("ZEBDEX01", [](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<Zebdex01>(m, c, l);
        });
        launcher_->add("ZEBDEX", [](Machine& m, ChainState& c, Launcher& l) {
            return std::make_unique<MenuStandIn>(m, c, l);
        });
        launcher_->chain().colours = buildColourTable(3);
    }

    Machine& machine() { return *machine_; }

    // ZEBDEX.CFG for the catalog BENCH, unsorted, sorted with `utility < in > out`.
    void writeConfig(const std::string& utility) {
        Config config;
        config.catalogUnsorted = "1";
        config.userListUnsorted = "0";
        config.catalogName = "BENCH";
        config.sortUtility = utility;
        config.sortParm1 = "<";
        config.sortParm2 = ">";
        std::string marker;
        for (int rec = 1; rec <= 4; ++rec)
            configFile(machine_->dos(), config, kConfigWrite, rec, marker);
    }

    // One sort; the keys answer what it asks when it fails.
    void run(const std::string& keys = "") {
        keys_->addKeys(keys);
        launcher_->run("ZEBDEX01");
    }

    // GNU sort alone on the FILSORT kept as BENCH.IN (keepSortInput), after a sync.
    double timeUtilityAlone() {
        sync();
        const auto start = Clock::now();
        runCommand(*machine_, "sort < BENCH.IN > BENCH.OUT");
        return secondsSince(start);
    }

    // FILSORT as the sort utility gets it, kept as `keep`: a utility that writes nothing
    // makes the sort fail and leave FILSORT behind.
    void keepSortInput(const std::filesystem::path& dir, const std::filesystem::path& keep) {
        writeConfig("true");
        run("x");
        std::filesystem::rename(dir / "FILSORT", keep);
    }

  private:
    ScriptedConsole* keys_ = nullptr;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<Launcher> launcher_;
};

}  // namespace zebdex::bench
