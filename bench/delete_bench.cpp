// delete_bench: deletes one volume (1% of the records) from a catalog of 1 000 000 records
// through ZEBDEX02 on a scripted machine, from F1 to the return to ZEBDEX, and compares it
// with `cp` of the same FILCAT.DTA to a new file (the least a rewrite of the catalog costs),
// and with `cp` to a new file that `mv` then puts in the catalog's place (the plain tools'
// replacement of a file: on ext4 the rename over the old file starts the new one's write-
// back and frees the old one's cached pages, as the delete's own replacement does). Each is
// timed in turn with the delete, nine pairs, each delete on the whole catalog again; the
// medians and the range of the ratios are printed, and the digests of the files written.
//
// Before each timed run the disk is let settle: what the runs before wrote is written back
// and what they let go is freed. Otherwise each run is timed with the remains of the one
// before it (cp just after a delete took twice its time, as the freed old catalog and the
// new one's write-back ran beside it), and the ratios said more about the order of the
// runs than about the work. Neither is timed with that work of its own either.
//
//   delete_bench [records]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_common.h"
#include "core/chain.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "support/scripted_console.h"
#include "utils/zebdex02.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

constexpr long kVolumes = 100;
// Each run takes some 30 ms, which the other work of a shared machine moves by as much
// again: more pairs than the usual three, so that the median says what a run costs.
constexpr int kDeletePairs = 9;

std::string label(long v) {
    char text[16];
    std::snprintf(text, sizeof text, "VOL%03ld     ", v);
    return text;
}

// The catalog with its records spread over the volumes in turn, and their VOLIST.
void makeCatalog(const fs::path& work, long records) {
    std::ofstream catalog(work / "FILCAT.DTA", std::ios::binary);
    char record[96];
    for (long n = 0; n < records; ++n) {
        std::snprintf(record, sizeof record, "F%07ld.TXT  1234501/02/88%s%-40s  ", n,
                      label(n % kVolumes).c_str(), "a comment");
        catalog.write(record, 80);
    }
    std::ofstream volist(work / "VOLIST", std::ios::binary);
    volist << "VOLUMES\r\n";
    for (long v = 0; v < kVolumes; ++v) volist << label(v) << " 360K\r\n";
}

// The writes of the runs before sent to the disk, and a moment for the close of the catalog
// a delete let go, which a thread of its own carries out.
void settle() {
    ::sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

double timeCp(const fs::path& work) {
    settle();
    const double seconds =
        timeProgram({"cp", (work / "FILCAT.DTA").string(), (work / "COPY.DTA").string()});
    fs::remove(work / "COPY.DTA");
    return seconds;
}

// A copy put in the catalog's place by rename, as the plain tools replace a file.
double timeCpMv(const fs::path& work) {
    settle();
    const std::string catalog = (work / "FILCAT.DTA").string(), copy = (work / "COPY.DTA").string();
    return timeProgram({"cp", catalog, copy}) + timeProgram({"mv", copy, catalog});
}

// The catalog and its VOLIST as they were made, again.
void restoreCatalog(const fs::path& work) {
    for (const char* name : {"FILCAT.DTA", "VOLIST"})
        fs::copy_file(work / (std::string(name) + ".MADE"), work / name,
                      fs::copy_options::overwrite_existing);
}

// F1 on the first volume, F2: the delete, back at ZEBDEX.
double timeDelete(const fs::path& work) {
    auto console = std::make_unique<ScriptedConsole>("<F1><F2>");
    auto dos = std::make_unique<Dos>(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    auto printer = std::make_unique<Printer>((work / "LPT1.PRN").string());
    Machine machine(std::move(console), std::move(dos), std::move(printer));
    Launcher launcher(machine);
    launcher.add("ZEBDEX02", Zebdex02::make);
    launcher.add("ZEBDEX", [](Machine& m, ChainState& c, Launcher& l) {
        return std::make_unique<MenuStandIn>(m, c, l);
    });
    launcher.chain().colours = buildColourTable(3);
    launcher.chain().actionCode = "DO.ZEBDEL";
    settle();
    const auto start = Clock::now();
    try {
        launcher.run("ZEBDEX02");
    } catch (const ScriptEnded&) {
        std::fprintf(stderr, "ZEBDEX02 stopped before the end of its keys\n");
    }
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = makeTempDir("delete-bench");
    std::printf("making a catalog of %ld records in %s\n", records, work.c_str());
    makeCatalog(work, records);

    for (const char* name : {"FILCAT.DTA", "VOLIST"})
        fs::copy_file(work / name, work / (std::string(name) + ".MADE"));

    timeCp(work);  // the catalog in the page cache for both
    timeInTurn(
        "delete one volume of " + std::to_string(kVolumes) + " / cp", kDeletePairs,
        [&] {
            restoreCatalog(work);
            return timeDelete(work);
        },
        [&] { return timeCp(work); });
    timeInTurn(
        "delete one volume of " + std::to_string(kVolumes) + " / cp and mv", kDeletePairs,
        [&] {
            restoreCatalog(work);
            return timeDelete(work);
        },
        [&] {
            restoreCatalog(work);
            return timeCpMv(work);
        });
    restoreCatalog(work);  // one more delete, untimed, for the files it writes
    timeDelete(work);
    const auto left = fs::file_size(work / "FILCAT.DTA") / 80;
    std::printf("records left: %ju (expected %ld)\n", static_cast<uintmax_t>(left),
                records - (records + kVolumes - 1) / kVolumes);
    for (const char* name : {"FILCAT.DTA", "VOLIST"}) printDigest(work / name);
    fs::remove_all(work);
    return 0;
}
