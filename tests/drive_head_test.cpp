// The first bytes of a file read through DOS on every kind of drive: a host directory, a FAT
// image, a disc and an archive give the same head as the whole file begins with, all of a
// shorter file, nothing of an empty one, and no head of a file that is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "core/machine/dos.h"
#include "core/machine/drives/drive.h"
#include "support/fat_images.h"
#include "support/media_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kDriveA = 0;
constexpr size_t kHead = 1500;  // more than a cluster of the image: the chain is followed

std::string pattern(size_t bytes, int seed) {
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((i * 7 + seed) % 251);
    return out;
}

TEST(DriveHeadTest, EachDriveGivesTheFirstBytesOfItsFiles) {
    testing::utcForTheTest();
    TempDir tmp;
    const std::map<std::string, std::string> files = {
        {"BIG.DAT", pattern(5000, 1)},
        {"MID.DAT", pattern(kHead, 2)},
        {"SHORT.TXT", pattern(100, 3)},
        {"EMPTY.DAT", ""},
    };
    const fs::path folder = tmp.path() / "folder";
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;

    const fs::path image =
        testing::makeDatedFatImage(tmp.path(), "disk.img", "HEADS", files, 2001, 2, 3);
    const fs::path disc = tmp.path() / "disc.iso";
    const fs::path zip = tmp.path() / "files.zip";
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(testing::runTool("genisoimage -quiet -o " + testing::quoted(disc) + " " +
                                 testing::quoted(folder)));
    ASSERT_TRUE(testing::runIn(folder, "zip -q -X " + testing::quoted(zip) + " *"));

    const struct {
        const char* drive;
        fs::path medium;
    } drives[] = {{"host", folder}, {"image", image}, {"disc", disc}, {"archive", zip}};
    for (const auto& d : drives) {
        SCOPED_TRACE(d.drive);
        Dos dos({{kDriveA, {d.medium, {}}}}, kDriveA, "/");
        // In name order, then against it: a drive that keeps its place among its files
        // must go back for an earlier one.
        std::vector<std::string> order;
        for (const auto& entry : files) order.push_back(entry.first);
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::string& name : order) {
                SCOPED_TRACE(name);
                const std::optional<std::string> head = dos.readHead("A:\\" + name, kHead);
                ASSERT_TRUE(head.has_value());
                EXPECT_EQ(*head, files.at(name).substr(0, kHead));
            }
            std::reverse(order.begin(), order.end());
        }
        EXPECT_FALSE(dos.readHead("A:\\NONE.DAT", kHead).has_value());
        // The whole file still opens after its head was read.
        const int fd = dos.openFile("A:\\BIG.DAT", O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string whole(6000, '\0');
        whole.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(fd, whole.data(), 6000, 0))));
        ::close(fd);
        EXPECT_EQ(whole, files.at("BIG.DAT"));
    }
}

// Many heads in one call: each the same as the file's own head, whatever order the names
// come in, with none for a missing name or a directory.
TEST(DriveHeadTest, ManyHeadsAtOnceAreEachFilesOwn) {
    testing::utcForTheTest();
    TempDir tmp;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 40; ++i)
        files["F" + std::to_string(i) + ".DAT"] = pattern(static_cast<size_t>(i * 97 % 3000), i);
    files["EMPTY.DAT"] = "";
    const fs::path folder = tmp.path() / "folder";
    fs::create_directories(folder / "SUB");
    for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;
    const fs::path disc = tmp.path() / "disc.iso";
    const fs::path zip = tmp.path() / "files.zip";
    const fs::path image =
        testing::makeDatedFatImage(tmp.path(), "disk.img", "HEADS", files, 2001, 2, 3);
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(testing::runTool("genisoimage -quiet -o " + testing::quoted(disc) + " " +
                                 testing::quoted(folder)));
    ASSERT_TRUE(testing::runIn(folder, "zip -q -X " + testing::quoted(zip) + " *.DAT"));

    std::vector<std::string> names = {"NONE.DAT", "SUB"};
    for (const auto& entry : files) names.push_back(entry.first);
    std::reverse(names.begin() + 2, names.end());  // against the medium's order
    for (const fs::path& medium : {folder, image, disc, zip}) {
        SCOPED_TRACE(medium.string());
        Dos dos({{kDriveA, {medium, {}}}}, kDriveA, "/");
        const std::vector<std::optional<std::string>> heads = dos.readHeads("A:", names, kHead);
        ASSERT_EQ(heads.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            if (i < 2) {
                EXPECT_FALSE(heads[i].has_value());
                continue;
            }
            ASSERT_TRUE(heads[i].has_value());
            EXPECT_EQ(*heads[i], files.at(names[i]).substr(0, kHead));
        }
    }
}

// Writes the bytes to a file and reads the pieces of it: each the bytes at its place, none
// for one the file ends before or within.
void expectPiecesRead(const std::string& bytes, const std::vector<FilePiece>& pieces) {
    TempDir tmp;
    const fs::path file = tmp.path() / "file";
    std::ofstream(file, std::ios::binary) << bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<std::optional<std::string>> read = readPieces(fd, pieces);
    ::close(fd);
    ASSERT_EQ(read.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const FilePiece& p = pieces[i];
        if (p.offset + p.length > bytes.size() && p.length > 0) {
            EXPECT_FALSE(read[i].has_value());
            continue;
        }
        ASSERT_TRUE(read[i].has_value());
        EXPECT_EQ(*read[i], p.length ? bytes.substr(p.offset, p.length) : "");
    }
}

// Pieces of a file read in any order: neighbours read together, pieces far apart and longer
// than one read, and pieces that the file ends before or within.
TEST(DriveHeadTest, PiecesAreReadWhereverTheyLie) {
    expectPiecesRead(pattern(3'000'000, 5), {
                                                {2'900'000, 262},     // far after the next
                                                {100, 262},           // ...
                                                {300, 262},           // overlapping the one before
                                                {562, 10},            // right after it
                                                {2'999'990, 10},      // the file's last bytes
                                                {2'999'995, 10},      // the file ends within it
                                                {3'500'000, 1},       // after the end
                                                {3'500'000, 0},       // nothing, wherever it is
                                                {40'000, 1'200'000},  // longer than one read
                                                {0, 1},  // the first byte, after all the others
                                            });
}

// So many pieces that they are read on threads side by side, in no order, some past the end.
TEST(DriveHeadTest, ManyPiecesAreEachReadInTheirPlace) {
    std::vector<FilePiece> pieces;
    for (uint64_t i = 0; i < 3000; ++i) pieces.push_back({i * 7919 % 1'100'000, 262});
    expectPiecesRead(pattern(1'000'000, 9), pieces);
}

}  // namespace
}  // namespace zebdex
