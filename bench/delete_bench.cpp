// delete_bench: deletes one volume (1% of the records) from a catalog of 1 000 000 records
// through ZEBDEX02 on a scripted machine, and times it against `cp` of the same FILCAT.DTA
// in the same run.
//
//   delete_bench [records]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_common.h"
#include "core/chain.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "core/machine/scripted.h"
#include "utils/zebdex02.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

constexpr long kVolumes = 100;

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

double timeCp(const fs::path& work) {
    const std::string command =
        "cp '" + (work / "FILCAT.DTA").string() + "' '" + (work / "COPY.DTA").string() + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
    const double seconds = secondsSince(start);
    fs::remove(work / "COPY.DTA");
    return seconds;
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
    const fs::path work = makeTempDir("delete-bench");
    std::printf("making a catalog of %ld records in %s\n", records, work.c_str());
    makeCatalog(work, records);

    timeCp(work);  // the catalog in the page cache for both
    const double cp = timeCp(work);
    const double del = timeDelete(work);
    std::printf("delete one volume of %ld   ZEBDEX02 %7.3f s   cp %7.3f s   ratio %5.2f\n",
                kVolumes, del, cp, del / cp);
    const auto left = fs::file_size(work / "FILCAT.DTA") / 80;
    std::printf("records left: %ju (expected %ld)\n", static_cast<uintmax_t>(left),
                records - (records + kVolumes - 1) / kVolumes);
    fs::remove_all(work);
    return 0;
}
