// RAR archives (RAR 4 and RAR 5) as drives: archives that 7z finds sound read as 7z lists
// them, a diskette image in one is that diskette, and damaged ones are not ready.
#include <gtest/gtest.h>

#include <random>

#include "core/machine/dos.h"
#include "core/machine/random_file.h"
#include "support/drive_reads.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/rar_archives.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::RarFormat;
using testing::RarMember;

constexpr int kDriveA = 0;

Dos driveDos(const fs::path& file) {
    return Dos({{kDriveA, {file, {}}}}, kDriveA, "/");
}

const struct {
    const char* name;
    RarFormat format;
    size_t signature;  // the bytes that mark the format
} kFormats[] = {{"rar4.rar", RarFormat::Rar4, 7}, {"rar5.rar", RarFormat::Rar5, 8}};

// Bytes of every value, in no repeating run, longer than a block libarchive reads at once.
std::string binaryBytes() {
    std::string bytes(70000, '\0');
    std::mt19937 random(7);
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Names needing short names (two alike in their first six letters, one with a leading dot),
// directories given only by the paths of their files, an empty directory of its own, a
// member of another date.
std::vector<RarMember> members() {
    return {
        {"README.TXT", "hello, rar\r\n"},
        {"Long File Name.txt", std::string(3000, 'L')},
        {"Long File Nomad.txt", "nomad"},
        {".hidden long name", "hidden"},
        {"mixed.txt", "lower case", {1999, 12, 31, 23, 59, 58}},
        {"SUB/DEEP/BINARY.BIN", binaryBytes()},
        {"SUB/Other Dir/NOTE", "note"},
        {"EMPTY", "", {}, true},
    };
}

class RarDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::runTool("command -v 7z >/dev/null")) GTEST_SKIP() << "7z is not installed";
        testing::utcForTheTest();
    }
    // The archive written to a file; empty when 7z finds fault with it.
    fs::path written(const std::string& name, const std::string& bytes) {
        fs::path file = tmp_.path() / name;
        testing::writeHostFile(file, bytes);
        return testing::runTool("7z t -bd " + testing::quoted(file) + " >/dev/null") ? file
                                                                                     : fs::path{};
    }

    testing::TempDir tmp_;
};

TEST_F(RarDriveTest, ArchivesThat7zFindsSoundListAs7zListsThem) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        fs::path archive = written(f.name, testing::rarArchive(f.format, members()));
        ASSERT_FALSE(archive.empty());
        std::vector<testing::ListedMember> listed = testing::sevenZipListing(archive);
        ASSERT_EQ(listed.size(), members().size());
        Dos dos = driveDos(archive);
        EXPECT_EQ(testing::driveTree(dos, kDriveA, true), testing::dosTreeOf(listed, true));
        RandomFile binary(dos, "A:\\SUB\\DEEP\\BINARY.BIN", 70000);
        EXPECT_EQ(binary.length(), 70000u);
        EXPECT_TRUE(binary.get(1) == binaryBytes());
    }
}

TEST_F(RarDriveTest, AnArchiveOfOneDisketteImageIsThatDiskette) {
    fs::path image = testing::makeFatImage(tmp_.path(), "disk.img", 360, "");
    ASSERT_FALSE(image.empty());
    Dos plain = driveDos(image);
    std::optional<FreeSpace> plainSpace = plain.freeSpace(kDriveA + 1);
    ASSERT_TRUE(plainSpace);
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        fs::path archive = written(
            f.name, testing::rarArchive(f.format, {{"DISK.IMG", testing::readHostFile(image)}}));
        ASSERT_FALSE(archive.empty());
        Dos dos = driveDos(archive);
        EXPECT_EQ(testing::driveTree(dos, kDriveA, true), testing::driveTree(plain, kDriveA, true));
        EXPECT_EQ(dos.volumeLabel(kDriveA), "LABEL1");
        std::optional<FreeSpace> space = dos.freeSpace(kDriveA + 1);
        ASSERT_TRUE(space);
        EXPECT_EQ(space->freeClusters, plainSpace->freeClusters);
    }
}

// The archive with one byte at offset changed.
std::string changed(std::string bytes, size_t offset) {
    bytes[offset] ^= 0x20;
    return bytes;
}

TEST_F(RarDriveTest, DamagedArchivesAreNotReady) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string sound = testing::rarArchive(f.format, members());
        ASSERT_FALSE(written(f.name, sound).empty());
        const size_t header = sound.find("README.TXT");
        const size_t binary = sound.find(binaryBytes().substr(0, 16));
        ASSERT_NE(binary, std::string::npos);
        std::vector<std::pair<std::string, std::string>> cases = {
            {"cut in the signature", sound.substr(0, 4)},
            {"cut after the signature", sound.substr(0, f.signature)},
            {"cut in the first file header", sound.substr(0, header - 3)},
            {"cut in a file's data", sound.substr(0, binary + 1000)},
            {"a header's CRC wrong", changed(sound, header)},
        };
        std::mt19937 random(23);
        for (int i = 0; i < 20; ++i) {
            std::string bytes = sound.substr(0, f.signature);
            for (size_t n = 0; n < 2000; ++n) bytes += static_cast<char>(random());
            cases.emplace_back("random bytes " + std::to_string(i), bytes);
        }
        fs::path file = tmp_.path() / "damaged.rar";
        for (const auto& [what, bytes] : cases) {
            SCOPED_TRACE(what);
            testing::writeHostFile(file, bytes);
            Dos dos = driveDos(file);
            EXPECT_FALSE(dos.driveReady(kDriveA));
            EXPECT_GT(testing::readEverything(dos, "A:\\"), 0);
        }
    }
}

}  // namespace
}  // namespace zebdex
