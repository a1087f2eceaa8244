// Discs and archives damaged at random: truncations, random bytes where their structure is,
// directories made into cycles. Every read ends in a result or a DOS error, in little time,
// and nothing is written.
#include <gtest/gtest.h>

#include <random>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "support/drive_reads.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::dosErrorOf;
using testing::TempDir;

constexpr int kDriveA = 0;
constexpr int kMutants = 500;
constexpr size_t kSector = 2048;
// Where the structure of these small media is: descriptors, directories, headers.
constexpr size_t kHot = 64 * 1024;

// The directory extents of a disc and the places of the records that point at them.
struct DiscDirectories {
    std::vector<uint32_t> extents;
    std::vector<size_t> records;
};

DiscDirectories directoriesOf(const std::string& disc) {
    DiscDirectories d;
    const auto u32 = [&](size_t at) {
        uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<uint8_t>(disc[at + i]);
        return n;
    };
    d.extents.push_back(u32(16 * kSector + 156 + 2));
    for (const char* name : {"\x03SUB",
                             "\x04"
                             "DEEP"}) {
        size_t at = disc.find(name, d.extents[0] * kSector);
        if (at == std::string::npos) continue;
        d.records.push_back(at - 32);
        d.extents.push_back(u32(at - 32 + 2));
    }
    return d;
}

// A directory record pointed at a directory: both byte orders of its extent.
void pointAt(std::string& disc, size_t record, uint32_t extent) {
    for (int i = 0; i < 4; ++i) {
        disc[record + 2 + i] = static_cast<char>(extent >> (8 * i));
        disc[record + 9 - i] = static_cast<char>(extent >> (8 * i));
    }
}

TEST(MediaFuzzTest, DamagedDiscsAndArchivesAreReadSafely) {
    testing::utcForTheTest();
    TempDir tmp;
    fs::path files = testing::makeMediaFiles(tmp.path(), "files");
    fs::path image = testing::makeFatImage(tmp.path(), "disk.img", 360, "");
    ASSERT_FALSE(image.empty());
    fs::copy_file(image, files / "DISK.IMG");
    const struct {
        const char* name;
        std::string command;
    } bases[] = {
        {"disc.iso", "genisoimage -quiet -J -R -o @ ."},
        {"files.zip", "zip -q -r @ . -x DISK.IMG"},
        {"files.7z", "7z a -bd @ . -x!DISK.IMG >/dev/null"},
        {"files.tgz", "tar czf @ --exclude=DISK.IMG ."},
        {"files.lzh", "lha aq @ README.TXT NOEXT SUB"},
        {"disk.zip", "zip -q @ DISK.IMG"},
    };
    // The mutants are written in memory where the host has a memory file system.
    TempDir shm = fs::is_directory("/dev/shm") ? TempDir("/dev/shm") : TempDir();
    std::mt19937 random(23);
    for (const auto& b : bases) {
        SCOPED_TRACE(b.name);
        fs::path made = tmp.path() / b.name;
        std::string command = b.command;
        command.replace(command.find('@'), 1, testing::quoted(made));
        ASSERT_TRUE(testing::runIn(files, command));
        const std::string base = testing::readHostFile(made);
        const bool disc = std::string_view(b.name).ends_with(".iso");
        const DiscDirectories dirs = disc ? directoriesOf(base) : DiscDirectories{};
        if (disc) {
            ASSERT_EQ(dirs.records.size(), 2u);
        }
        fs::path file = shm.path() / b.name;
        {
            testing::writeHostFile(file, base);
            Dos dos({{kDriveA, {file, {}}}}, kDriveA, "/");
            EXPECT_EQ(testing::readEverything(dos, "A:\\"), 0);
        }
        int readable = 0;
        for (int n = 0; n < kMutants; ++n) {
            std::string bytes = base;
            if (disc && n % 4 == 0)  // a directory pointed at itself, its parent or the root
                pointAt(bytes, dirs.records[random() % dirs.records.size()],
                        dirs.extents[random() % dirs.extents.size()]);
            else
                testing::damageAtRandom(bytes, kHot, random);
            testing::writeHostFile(file, bytes);
            Dos dos({{kDriveA, {file, {}}}}, kDriveA, "/");
            testing::readEverything(dos, "A:\\");
            SearchState s;
            if (dosErrorOf([&] { dos.findFirst("A:\\*.*", 0x3F, s); }) == 0) ++readable;
            if (n % 50 == 0) {
                ASSERT_EQ(testing::readHostFile(file), bytes) << n;
            }
        }
        EXPECT_GT(readable, 0);
        EXPECT_LT(readable, kMutants);
    }
    // Nothing was unpacked beside the mutants.
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(shm.path())) left += e.is_regular_file();
    EXPECT_EQ(left, std::size(bases));
}

}  // namespace
}  // namespace zebdex
