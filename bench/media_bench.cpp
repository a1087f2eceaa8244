// media_bench: the disc and archive drives against the plain tools. First a CD-ROM image of
// 10 000 files (genisoimage, all in its root) as drive A:, read and filed by ZEBREAD on a
// scripted machine, against `isoinfo -l -R` listing the disc (run with no shell), 25 pairs;
// before it, libarchive's listing of the disc alone against the same. Then a changer of
// 1000 zipped diskette images (1.44M, 50 files each) as drive A:, every diskette read by
// ZEBREAD and filed under its label, against one shell that unpacks each image with
// `unzip -p` to a file in /dev/shm and lists it with `mdir -a -i`, three pairs. Each
// comparison is timed in turn (each ZEBREAD run into an empty catalog); the medians and the
// range of the ratios are printed, and the digests of the catalogs written.
//
//   media_bench [files on the disc] [zipped diskettes] [files on each diskette]
// (0 zipped diskettes: the disc alone).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/folder_read.h"
#include "core/machine/drives/archive_reader.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

// Diskette images, each with files of a few hundred bytes and its own label, zipped one to
// an archive.
bool makeZippedDiskettes(const fs::path& dir, int count, int files) {
    const fs::path zips = dir / "zips";
    fs::create_directories(zips);
    return makeDiskettes(dir, count, files, [&](const std::string& image, const std::string& name) {
        std::ofstream(dir / "DISK.IMG", std::ios::binary) << image;
        return run("cd " + shellWord(dir) + " && zip -q -X " + shellWord(zips / name) +
                   ".zip DISK.IMG");
    });
}

// One shell unpacks every image to /dev/shm and lists it with mdir.
double timeUnzipMdirLoop(const fs::path& zips, const fs::path& shm) {
    const std::string image = (shm / "disk.img").string();
    return timeShell(std::string(kMtools) + "sh -c 'for f in " + zips.string() +
                     "/*.zip; do unzip -p \"$f\" > " + image + " && mdir -a -i " + image +
                     " :: || exit 1; done' > /dev/null");
}

// A read of the disc takes about a hundredth of a second, which a shared machine moves by as
// much: it takes more pairs than the changer's.
constexpr int kDiscPairs = 25;

// libarchive's listing of the disc alone, each entry's path and size taken, as the disc
// drive takes them: the part of the read that the library does, which no work of the
// suite's own can make shorter.
double timeLibarchiveListing(const fs::path& disc) {
    const auto start = Clock::now();
    ArchiveReader archive(disc, ArchiveReader::Formats::Disc);
    size_t entries = 0;
    while (archive.next() == ArchiveReader::Next::Member) {
        entries += archive.path().has_value();
        (void)archive.size();
    }
    const double seconds = secondsSince(start);
    if (entries == 0) std::fprintf(stderr, "libarchive listed nothing\n");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const long discFiles = argc > 1 ? std::atol(argv[1]) : 10000;
    const int diskettes = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int files = argc > 3 ? std::atoi(argv[3]) : 50;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path dir = makeTempDir("media-bench");
    const fs::path shm = memoryTempDir();
    bool ok = true;

    auto made = Clock::now();
    const fs::path disc = makeDisc(dir, discFiles);
    if (disc.empty()) {
        std::fprintf(stderr, "genisoimage failed\n");
        return 1;
    }
    std::printf("a disc of %ld files made in %.2f s\n", discFiles, secondsSince(made));
    auto isoinfo = [&] { return timeProgram({"isoinfo", "-l", "-R", "-i", disc.string()}); };
    timeInTurn(
        "libarchive's listing alone / isoinfo -l -R", kDiscPairs,
        [&] { return timeLibarchiveListing(disc); }, isoinfo);
    uintmax_t records = compare("read and filing of the disc / isoinfo -l -R", kDiscPairs, dir,
                                disc, "<ENTER>A:<ENTER><ENTER><ESC>", isoinfo);
    std::printf("catalog records: %ju (expected %ld)\n", records, discFiles);
    ok = ok && records == static_cast<uintmax_t>(discFiles);

    if (diskettes <= 0) {  // the disc alone
        fs::remove_all(dir);
        fs::remove_all(shm);
        return ok ? 0 : 1;
    }
    made = Clock::now();
    if (!makeZippedDiskettes(dir, diskettes, files)) {
        std::fprintf(stderr, "mkfs.fat, mcopy or zip failed\n");
        return 1;
    }
    std::printf("%d zipped diskettes of 1.44M with %d files made in %.2f s\n", diskettes, files,
                secondsSince(made));
    records = compare("read and filing of every zipped diskette / unzip -p and mdir -a loop",
                      kPairs, dir, dir / "zips" / "*.zip", readEveryMedium(diskettes),
                      [&] { return timeUnzipMdirLoop(dir / "zips", shm); });
    ok = recordsAsExpected(records, uintmax_t(diskettes) * uintmax_t(files)) && ok;
    fs::remove_all(dir);
    fs::remove_all(shm);
    return ok ? 0 : 1;
}
