// zebread_bench: reads a folder of 100 000 files into a new catalog through ZEBREAD on a
// scripted machine, from the path to the path prompt again (the read and the filing of the
// new volume); then re-reads it with 1% of the files changed (F10, the update with GNU
// sort). Each is compared with the plain tool's listing of the folder with each file's size
// and time, `find DIR -maxdepth 1 -printf '%f %s %T@\n'`, the two timed in turn, three pairs
// (every new read into an empty catalog, every F10 on the catalog as the first read left
// it); the medians and the range of the ratios are printed, then the peak memory of a new
// read and of an F10, and the digests of the catalog's files after an F10.
//
//   zebread_bench [files]
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/folder_read.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

// The work folder as it is now, copied to snapshot.
void keep(const fs::path& work, const fs::path& snapshot) {
    fs::remove_all(snapshot);
    fs::copy(work, snapshot, fs::copy_options::recursive);
}

void restore(const fs::path& snapshot, const fs::path& work) {
    fs::remove_all(work);
    fs::copy(snapshot, work, fs::copy_options::recursive);
}

// One timed run of ZEBREAD; its peak memory, over what the process held before, in peak.
// The memory the steps before gave back is returned to the system first, so that the step
// is not measured from a start that holds it.
double timeStep(const fs::path& work, const fs::path& floppy, const std::string& keys, long& peak) {
    malloc_trim(0);
    resetPeak(getpid());
    const long before = peakKb(getpid());
    const double seconds = timeZebread(work, floppy, keys);
    peak = std::max(peak, peakKb(getpid()) - before);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = makeTempDir("zebread-bench-work");
    const fs::path floppy = makeTempDir("zebread-bench-disk");
    const fs::path empty = makeTempDir("zebread-bench-empty");
    const fs::path read = makeTempDir("zebread-bench-read");
    std::printf("making %ld files in %s\n", files, floppy.c_str());
    makeFolder(floppy, files);
    writeSortConfig(empty, "");

    long readPeak = 0, updatePeak = 0;
    const PairedTimes first = timeInTurn(
        "new volume of all files / find", kPairs,
        [&] {
            restore(empty, work);
            return timeStep(work, floppy, "<ENTER>A:<ENTER>BENCH<ENTER><ESC>", readPeak);
        },
        [&] { return timeFind(floppy); });
    keep(work, read);

    const long added = changeOnePercent(floppy, files);

    const PairedTimes again = timeInTurn(
        "re-read with 1% changed (F10) / find", kPairs,
        [&] {
            restore(read, work);
            return timeStep(work, floppy, "<ENTER>A:<ENTER>BENCH<F10><ESC>", updatePeak);
        },
        [&] { return timeFind(floppy); });

    std::printf("re-read against the first read (medians): %.2f\n", again.work() / first.work());
    const auto records = fs::file_size(work / "FILCAT.DTA") / 80;
    std::printf("catalog records: %ju (expected %ld)\n", static_cast<uintmax_t>(records),
                files + added);
    std::printf("peak memory above the start of the step: new volume %ld KiB, F10 %ld KiB\n",
                readPeak, updatePeak);
    for (const char* name : {"FILCAT.DTA", "VOLIST", "SEARCH.PTR"}) printDigest(work / name);
    for (const fs::path& dir : {work, floppy, empty, read}) fs::remove_all(dir);
    return 0;
}
