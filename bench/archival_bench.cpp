// archival_bench: changers of archival diskette images against the plain tools. 100
// TeleDisk files (written by dsktrans) and 100 ImageDisk files (written as imaging leaves
// them, fill sectors compressed) of 1.44M diskettes with 50 files each, every diskette read
// by ZEBREAD through the changer as drive A: and filed under its label, against one shell
// that converts each file with `dsktrans -noformat -otype raw` (its fastest form) to a file
// in /dev/shm and lists it with `mdir -a -i`. Three interleaved pairs each (each ZEBREAD run
// into an empty catalog); the medians and the range of the ratios are printed, and the
// digests of the catalogs written. The changer converts as many files ahead at once as the
// cores the benchmark may run on allow (printed first); the TeleDisk files are then timed
// against as many such shells at once, each taking its share of the files, as well. Run it
// under taskset -c 0,1 for the figures of a machine of two cores.
//
//   archival_bench [diskettes of each format] [files on each diskette]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/folder_read.h"
#include "core/machine/drives/diskette_ahead.h"
#include "support/archival_images.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

// The diskettes in a folder of their own, each as the file the store writes.
bool makeArchival(const fs::path& dir, const std::string& format, const std::string& type,
                  int count, int files) {
    const fs::path folder = dir / format, raw = dir / "raw.img";
    fs::create_directories(folder);
    return makeDiskettes(dir, count, files, [&](const std::string& image, const std::string& name) {
        const fs::path file = folder / (name + "." + format);
        if (format == "imd") {
            std::ofstream(file, std::ios::binary)
                << testing::imageDiskOf(image, testing::imd::kCompress);
            return fs::file_size(file) > 0;
        }
        std::ofstream(raw, std::ios::binary) << image;
        return testing::dsktrans(raw, file, type);
    });
}

// Shells at once, each converting its share of the folder's files (every shells-th) to a raw
// image of its own in /dev/shm and listing it; one shell is the plain loop.
double timeDsktransMdirLoops(const fs::path& folder, const std::string& type, const fs::path& shm,
                             size_t shells) {
    std::string script, waits;
    for (size_t k = 0; k < shells; ++k) {
        const std::string image = (shm / ("disk" + std::to_string(k) + ".img")).string();
        script += "(i=0; for f in " + folder.string() + "/*; do i=$((i+1)); [ $((i % " +
                  std::to_string(shells) + ")) -eq " + std::to_string(k) +
                  " ] || continue; dsktrans -noformat -itype " + type + " -otype raw \"$f\" " +
                  image + " && mdir -a -i " + image + " :: || exit 1; done) & p" +
                  std::to_string(k) + "=$!; ";
        waits += (k ? " && wait $p" : "wait $p") + std::to_string(k);
    }
    return timeShell(std::string(kMtools) + "sh -c '" + script + waits + "' </dev/null >/dev/null");
}

}  // namespace

int main(int argc, char** argv) {
    const int diskettes = argc > 1 ? std::atoi(argv[1]) : 100;
    const int files = argc > 2 ? std::atoi(argv[2]) : 50;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("archival images converted ahead at once: %zu\n", DisketteAhead::depth());
    const fs::path dir = makeTempDir("archival-bench");
    const fs::path shm = memoryTempDir();
    bool ok = true;
    const struct {
        const char* format;  // the folder's extension
        const char* type;    // dsktrans's name of it
        const char* what;
    } formats[] = {
        {"td0", "tele", "TeleDisk"},
        {"imd", "imd", "ImageDisk"},
    };
    for (const auto& f : formats) {
        const auto made = Clock::now();
        if (!makeArchival(dir, f.format, f.type, diskettes, files)) {
            std::fprintf(stderr, "mkfs.fat, mcopy or dsktrans failed\n");
            return 1;
        }
        std::printf("%d %s diskettes of 1.44M with %d files made in %.2f s\n", diskettes, f.what,
                    files, secondsSince(made));
        // Against the plain loop, and, where the changer converts more than one TeleDisk
        // file at once, against as many loops at once.
        std::vector<size_t> shellCounts{1};
        if (DisketteAhead::depth() > 1 && std::string(f.type) == "tele")
            shellCounts.push_back(DisketteAhead::depth());
        for (size_t shells : shellCounts) {
            const uintmax_t records =
                compare(std::string("read and filing of every ") + f.what +
                            " diskette / dsktrans and " + "mdir -a loop" +
                            (shells > 1 ? " in " + std::to_string(shells) + " shells" : ""),
                        kPairs, dir, dir / f.format / "*", readEveryMedium(diskettes),
                        [&] { return timeDsktransMdirLoops(dir / f.format, f.type, shm, shells); });
            ok = recordsAsExpected(records, uintmax_t(diskettes) * uintmax_t(files)) && ok;
        }
    }
    fs::remove_all(dir);
    fs::remove_all(shm);
    return ok ? 0 : 1;
}
