// image_bench: a changer of diskette images (1.44M, 50 files each) read through the drive
// layer as ZEBREAD reads a disk (label, every root entry, free space, the next image),
// against `mdir -a` run on each image in the same run.
//
//   image_bench [images] [files]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_common.h"
#include "core/machine/dos.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

constexpr int kDriveA = 0;
constexpr size_t kDiskette = 1440 * 1024;

bool run(const std::string& command) {
    return std::system(("MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null " + command).c_str()) == 0;
}

// One image made by the real tools, with files of a few hundred bytes.
std::string makeBaseImage(const fs::path& dir, int files) {
    fs::path image = dir / "base.img", content = dir / "content";
    fs::create_directories(content);
    std::string names;
    for (int n = 0; n < files; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "F%07d.TXT", n);
        std::ofstream(content / name) << std::string(100 + n * 7, 'x');
        names += " '" + (content / name).string() + "'";
    }
    if (!run("mkfs.fat -C -n BASE '" + image.string() + "' 1440 >/dev/null") ||
        !run("mcopy -i '" + image.string() + "'" + names + " ::"))
        return {};
    std::ifstream in(image, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The images as copies of the base with labels of their own: only the bytes up to the last
// one in use are written, the rest is a hole.
void writeImages(const fs::path& dir, std::string base, int count) {
    size_t used = base.find_last_not_of('\0') + 1;
    size_t labelEntry = base.find("BASE       \x08");
    for (int n = 0; n < count; ++n) {
        char text[32], name[32];
        std::snprintf(text, sizeof text, "DISK%07d", n);
        std::snprintf(name, sizeof name, "disk%05d.img", n);
        const std::string label = std::string(text).substr(0, 11);
        base.replace(labelEntry, 11, label);
        base.replace(43, 11, label);
        int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, base.data(), used) != static_cast<ssize_t>(used) ||
            ftruncate(fd, static_cast<off_t>(kDiskette)) != 0)
            std::fprintf(stderr, "cannot write %s\n", name);
        if (fd >= 0) ::close(fd);
    }
}

// Every image through the changer's drive: what a read of a disk asks of DOS.
double timeChanger(const fs::path& dir, int images, long& entries) {
    const auto start = Clock::now();
    Dos dos({{kDriveA, {dir / "*.img", {}}}}, kDriveA, "/");
    for (int n = 0; n < images; ++n) {
        SearchState search;
        if (!dos.volumeLabel(kDriveA)) std::fprintf(stderr, "image %d: no label\n", n);
        for (int r = dos.findFirst("A:\\*.*", 30, search); r == 0; r = dos.findNext(search))
            ++entries;
        dos.freeSpace(kDriveA + 1);
        dos.readEnded("A:");
    }
    return secondsSince(start);
}

double timeMdir(const fs::path& dir, int images) {
    const auto start = Clock::now();
    for (int n = 0; n < images; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "disk%05d.img", n);
        if (!run("mdir -a -i '" + (dir / name).string() + "' :: > /dev/null"))
            std::fprintf(stderr, "mdir failed on %s\n", name);
    }
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int images = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 50;
    const fs::path dir = makeTempDir("image-bench");
    const auto made = Clock::now();
    std::string base = makeBaseImage(dir, files);
    if (base.empty()) {
        std::fprintf(stderr, "mkfs.fat or mcopy failed\n");
        return 1;
    }
    const fs::path floppies = dir / "floppies";
    fs::create_directories(floppies);
    writeImages(floppies, base, images);
    std::printf("%d images of 1.44M with %d files made in %.2f s\n", images, files,
                secondsSince(made));

    long entries = 0;
    const double ours = timeChanger(floppies, images, entries);
    const double theirs = timeMdir(floppies, images);
    std::printf("changer drive: %.3f s (%ld entries)\n", ours, entries);
    std::printf("mdir -a:       %.3f s\n", theirs);
    std::printf("ratio changer / mdir: %.3f (target at most 0.5)\n", ours / theirs);
    fs::remove_all(dir);
    return entries == static_cast<long>(images) * (files + 1) ? 0 : 1;
}
