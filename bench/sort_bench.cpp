// Sorts generated catalogs of 100 000 and 1 000 000 records (5% marked for deletion) with
// ZEBDEX01 and GNU sort, and compares the whole sort with the sort utility alone on the
// same FILSORT, each run started after a sync. Prints both times, their ratio and the peak
// memory of this process and of the largest child (the sort utility).
//
//   sort_bench [records...]     (default: 100000 1000000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/catalog_input.h"
#include "core/machine/command.h"

using namespace zebdex;
using namespace zebdex::bench;
namespace fs = std::filesystem;

namespace {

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
    SortRun sort(dir);
    long marked = writeCatalog(dir / "FILCAT.DTA", records);
    sort.keepSortInput(dir, dir / "BENCH.IN");

    sort.writeConfig("sort");
    sync();  // each timed run starts with nothing left to write back
    auto t0 = std::chrono::steady_clock::now();
    sort.run();
    auto whole = std::chrono::steady_clock::now() - t0;
    bool sorted = fs::file_size(dir / "FILCAT.DTA") ==
                  static_cast<uintmax_t>(records - marked) * kCatalogRecordLength;

    sync();
    t0 = std::chrono::steady_clock::now();
    runCommand(sort.machine(), "sort < BENCH.IN > BENCH.OUT");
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
