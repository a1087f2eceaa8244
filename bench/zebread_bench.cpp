// zebread_bench: reads a folder of 100 000 files into the catalog through ZEBREAD on a
// scripted machine, then re-reads it with 1% of the files changed (F10, the update with GNU
// sort), and times each against `find DIR -maxdepth 1 -printf '%f %s %TD\n'` on the same
// folder in the same run, and prints the peak memory of the suite.
//
//   zebread_bench [files]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/folder_read.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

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
    makeFolder(floppy, files);
    writeSortConfig(work, "");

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
