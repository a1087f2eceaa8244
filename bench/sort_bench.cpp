// Sorts generated catalogs of 100 000 and 1 000 000 records (5% marked for deletion) with
// ZEBDEX01 and GNU sort, and compares the whole sort with the sort utility alone on the
// same FILSORT. The two are timed in turn, three times (each run started after a sync, the
// catalog unsorted again), so that both see the same moments of a shared machine; each
// pair's ratio is printed, then the medians. Also prints the peak memory of this process
// and of the largest child (the sort utility).
//
//   sort_bench [records...]     (default: 100000 1000000)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/catalog_input.h"

using namespace zebdex;
using namespace zebdex::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

void benchOne(long records) {
    const fs::path dir = makeTempDir("zebdex-sortbench");
    SortRun sort(dir);
    const long marked = writeCatalog(dir / "UNSORTED.DTA", records);
    fs::copy_file(dir / "UNSORTED.DTA", dir / "FILCAT.DTA");
    sort.keepSortInput(dir, dir / "BENCH.IN");

    PairedTimes times;
    bool sorted = true;
    for (int run = 1; run <= kRuns; ++run) {
        fs::copy_file(dir / "UNSORTED.DTA", dir / "FILCAT.DTA",
                      fs::copy_options::overwrite_existing);
        sort.writeConfig("sort");
        sync();  // each timed run starts with nothing left to write back
        const auto start = Clock::now();
        sort.run();
        const double whole = secondsSince(start);
        sorted = sorted && fs::file_size(dir / "FILCAT.DTA") ==
                               static_cast<uintmax_t>(records - marked) * kCatalogRecordLength;
        const double alone = sort.timeUtilityAlone();
        std::printf(
            "%8ld records, run %d: whole sort %.3f s, sort utility alone %.3f s, ratio %.2f\n",
            records, run, whole, alone, times.add(whole, alone));
    }
    std::printf(
        "%8ld records (%ld marked), median of %zu: whole %.3f s, alone %.3f s, ratio %.2f%s\n",
        records, marked, times.runs(), times.work(), times.tool(), times.ratio(),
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (long n : sizes) benchOne(n);
    return 0;
}
