// Sorts generated catalogs of 100 000 and 1 000 000 records (5% marked for deletion) with
// ZEBDEX01 and GNU sort, and compares the whole sort with GNU sort alone on the same
// FILSORT (`sort < FILSORT > out`, the part of the job the plain tool does). The two are
// timed in turn, three pairs (each run started after a sync, the catalog unsorted again),
// so that both see the same moments of a shared machine; each pair is printed, then the
// medians and the range of the ratios. Also prints the peak memory of a whole sort in this
// process and of the largest child (the sort utility), and the digests of the files written.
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

void benchOne(long records) {
    const fs::path dir = makeTempDir("zebdex-sortbench");
    SortRun sort(dir);
    const long marked = writeCatalog(dir / "UNSORTED.DTA", records);
    fs::copy_file(dir / "UNSORTED.DTA", dir / "FILCAT.DTA");
    sort.keepSortInput(dir, dir / "BENCH.IN");

    bool sorted = true;
    long peak = 0;
    timeInTurn(
        std::to_string(records) + " records, whole sort / sort alone", kPairs,
        [&] {
            fs::copy_file(dir / "UNSORTED.DTA", dir / "FILCAT.DTA",
                          fs::copy_options::overwrite_existing);
            sort.writeConfig("sort");
            sync();  // each timed run starts with nothing left to write back
            resetPeak(getpid());
            const auto start = Clock::now();
            sort.run();
            const double whole = secondsSince(start);
            peak = std::max(peak, peakKb(getpid()));
            sorted = sorted && fs::file_size(dir / "FILCAT.DTA") ==
                                   static_cast<uintmax_t>(records - marked) * kCatalogRecordLength;
            return whole;
        },
        [&] { return sort.timeUtilityAlone(); });
    std::printf("%8ld records (%ld marked)%s\n", records, marked,
                sorted ? "" : "  [CATALOG NOT SORTED]");
    std::printf("          peak memory: a whole sort %ld KiB, largest child %ld KiB\n", peak,
                maxRssKb(RUSAGE_CHILDREN));
    for (const char* name : {"FILCAT.DTA", "SEARCH.PTR"}) printDigest(dir / name);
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
