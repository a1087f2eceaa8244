// image_bench: a changer of 1000 diskette images (1.44M, 50 files each) as drive A:, every
// image read by ZEBREAD on a scripted machine and filed under its own label, one after
// another, from the first path to the path prompt after the last; compared with the plain
// tool's listing of every image, one shell running `mdir -a` on each in a loop. The two
// are timed in turn, three pairs (each ZEBREAD run into an empty catalog); the medians and
// the range of the ratios are printed, and the digest of the catalog written.
//
//   image_bench [images] [files]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/folder_read.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;

namespace {

constexpr size_t kDiskette = 1440 * 1024;

const char kMtools[] = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null ";

bool run(const std::string& command) {
    return std::system((kMtools + command).c_str()) == 0;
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

// The keys that read and file every image: the toggle question, the path A: (offered again
// after each image), each image's label as it stands, and ESC at the path prompt.
std::string readEveryImage(int images) {
    std::string keys = "<ENTER>A:";
    for (int n = 0; n < images; ++n) keys += "<ENTER><ENTER>";
    return keys + "<ESC>";
}

// One shell lists every image with mdir.
double timeMdirLoop(const fs::path& dir) {
    return timeShell(std::string(kMtools) + "sh -c 'for f in " + dir.string() +
                     "/*.img; do mdir -a -i \"$f\" :: || exit 1; done' > /dev/null");
}

}  // namespace

int main(int argc, char** argv) {
    const int images = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 50;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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

    const fs::path work = dir / "work", empty = dir / "empty";
    fs::create_directories(empty);
    writeSortConfig(empty, "");
    const std::string keys = readEveryImage(images);
    timeInTurn(
        "read and filing of every image / mdir -a loop", kPairs,
        [&] {
            fs::remove_all(work);
            fs::copy(empty, work, fs::copy_options::recursive);
            return timeZebread(work, floppies / "*.img", keys);
        },
        [&] { return timeMdirLoop(floppies); });
    const auto records = fs::file_size(work / "FILCAT.DTA") / 80;
    std::printf("catalog records: %ju (expected %ld)\n", static_cast<uintmax_t>(records),
                static_cast<long>(images) * files);
    printDigest(work / "FILCAT.DTA");
    printDigest(work / "VOLIST");
    fs::remove_all(dir);
    return records == static_cast<uintmax_t>(images) * static_cast<uintmax_t>(files) ? 0 : 1;
}
