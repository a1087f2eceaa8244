/*
 * Builds FAT disk images with the host's own tools, mounts each as drive A: and checks that
 * listings, labels, free space and file contents agree with what those tools report. The usual
 * path is makeFatImage, then imageDos over the file, then driveListing or attributes compared with
 * mdirListing. Label changes are the one kind of write the drive is expected to accept, so the
 * write tests take the image's bytes first and compare them afterwards. The last tests damage
 * images, by hand and at random, and expect each read to end in a result or a DOS error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "core/catalog.h"
#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "support/drive_reads.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::dosErrorOf;
using testing::driveListing;
using testing::Listing;
using testing::TempDir;

// Drives are numbered from zero here, but freeSpace is called with kDriveA + 1 because it counts
// from one.
constexpr int kDriveA = 0;
// All six DOS attribute bits, so a search also matches hidden and system files, the label and
// directories.
constexpr int kEverything = 0x3F;

// The drive's host path is the image file itself instead of a folder, so a DOS path on A: is
// looked up inside the image.
Dos imageDos(const fs::path& image) {
    return Dos({{kDriveA, {image, {}}}}, kDriveA, "/");
}

// Gathers name and attribute byte of each match. The map sorts by name, so a test can compare the
// whole result without depending on the order of directory entries.
std::map<std::string, int> attributes(Dos& dos, const std::string& pattern, int mask) {
    std::map<std::string, int> found;
    SearchState s;
    // The search position lives in s, so findNext must get the same state findFirst filled. Any
    // nonzero result ends the loop, which makes a search without matches give an empty map.
    for (int r = dos.findFirst(pattern, mask, s); r == 0; r = dos.findNext(s))
        found[s.current.name] = s.current.attr;
    return found;
}

class ImageDriveTest : public ::testing::Test {
  protected:
    // The test framework builds a new fixture for each test, so images of the same name in
    // different tests do not meet.
    TempDir tmp_;
};

TEST_F(ImageDriveTest, ImagesOfTheRealToolsListAsMdirListsThem) {
    // A nonzero offset makes the file system start further inside the image. The same offset goes
    // to makeFatImage and to mtoolsImage, so both sides read the same volume, while imageDos gets
    // no offset and the drive has to find the start itself.
    const struct {
        const char* name;
        int kib;
        const char* mkfs;
        int offset;
    } cases[] = {
        {"360k.img", 360, "", 0},
        {"720k.img", 720, "", 0},
        {"1440k.img", 1440, "", 0},
        {"2880k.img", 2880, "", 0},
        {"fat16.img", 16384, "-F 16", 0},
        {"fat32.img", 40000, "-F 32 -s 1", 0},
        {"parted.img", 20480, "-F 16", 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path image = testing::makeFatImage(tmp_.path(), c.name, c.kib, c.mkfs, false, c.offset);
        ASSERT_FALSE(image.empty());
        Dos dos = imageDos(image);
        for (const char* dir : {"", "SUB\\", "SUB\\DEEP\\"}) {
            std::string mtoolsDir = "::" + std::string(dir);
            for (char& ch : mtoolsDir)
                if (ch == '\\') ch = '/';
            Listing theirs = testing::mdirListing(testing::mtoolsImage(image, c.offset), mtoolsDir);
            Listing ours = driveListing(dos, dir);
            // Without this check a failed mdir run would compare as equal to an empty listing of
            // ours.
            ASSERT_FALSE(theirs.entries.empty()) << dir;
            EXPECT_EQ(ours.entries, theirs.entries) << dir;
            EXPECT_EQ(ours.label, theirs.label) << dir;
            // A disk beyond 16-bit cluster counts is reported in larger clusters of its own,
            // rounded down.
            std::optional<FreeSpace> space = dos.freeSpace(kDriveA + 1);
            ASSERT_TRUE(space);
            // Rounding down may lose less than one reported cluster. For example, 101 free
            // clusters of 512 bytes are 51,712 bytes; reported in clusters of 1,024 they become
            // 50, or 51,200 bytes, which is 512 short and within the limit.
            EXPECT_LE(ours.freeBytes, theirs.freeBytes) << dir;
            EXPECT_LT(theirs.freeBytes - ours.freeBytes,
                      uint64_t{space->sectorsPerCluster} * space->bytesPerSector)
                << dir;
        }
        // Hidden and system files only when the mask asks; the label only in the root.
        EXPECT_EQ(attributes(dos, "A:\\*.*", 0),
                  (std::map<std::string, int>{
                      {"README.TXT", 32}, {"EMPTY.DAT", 32}, {"LONGFI~1.TXT", 32}}));
        // Mask 6 is hidden (2) plus system (4). The file found carries both and the archive bit: 2
        // + 4 + 32 = 38.
        EXPECT_EQ(attributes(dos, "A:\\H*.*", 6), (std::map<std::string, int>{{"HID.SYS", 38}}));
        // Mask 8 asks for the volume label, and such a search returns the label without the
        // ordinary files.
        EXPECT_EQ(attributes(dos, "A:\\*.*", 8), (std::map<std::string, int>{{"LABEL1", 8}}));
        EXPECT_EQ(attributes(dos, "A:\\SUB\\*.*", 8).size(), 0u);
        EXPECT_EQ(dosErrorOf([&] { TextFile(dos, "A:\\GONE.TXT", TextFile::Mode::Input); }),
                  doserr::kFileNotFound);
        // Files read back as they were copied in.
        TextFile readme(dos, "A:\\readme.txt", TextFile::Mode::Input);
        EXPECT_EQ(readme.lineInput(), "hello, diskette");
        RandomFile inner(dos, "A:\\SUB\\INNER.DAT", 1000);
        EXPECT_EQ(inner.recordCount(), 70);
        // Records count from 1, so record 69 covers bytes 68,000 to 68,999. That lies beyond the
        // first 64 KiB of the file, so a right answer depends on following its cluster chain.
        EXPECT_EQ(inner.get(69), std::string(1000, 'i'));
        EXPECT_EQ(dos.fullDosPath("a:sub\\deep\\last.txt"), "A:\\SUB\\DEEP\\LAST.TXT");
    }
}

// Files written before ten in the morning and a label in mixed case list as mdir lists them,
// whatever the hour the test runs at.
TEST_F(ImageDriveTest, MorningTimesAndMixedCaseLabelsListAsMdirListsThem) {
    fs::path image = testing::makeDatedFatImage(
        tmp_.path(), "morning.img", testing::quoted("Test!"), {{"NOON.TXT", "n"}}, 2001, 2, 3);
    ASSERT_FALSE(image.empty());
    const fs::path early = tmp_.path() / "EARLY.TXT";
    testing::writeHostFile(early, "early");
    // The time is set after the file is written, since writing would set it to the present again.
    testing::setLocalTime(early, 2001, 2, 3, 8, 5);
    // The -m option keeps the host file's modification time; without it the entry would carry the
    // time of the copy and the 08:05 below would not hold.
    ASSERT_TRUE(testing::runTool("mcopy -m -i " + testing::quoted(image) + " " +
                                 testing::quoted(early) + " ::"));
    Dos dos = imageDos(image);
    Listing theirs = testing::mdirListing(image.string(), "::");
    Listing ours = driveListing(dos, "");
    EXPECT_EQ(ours.entries, theirs.entries);
    // The leading 5 is the length of "early". Indexing a map adds a missing key, so this comes
    // after the two listings have been compared.
    EXPECT_EQ(ours.entries["EARLY.TXT"], "5 2001-02-03 08:05");
    EXPECT_EQ(theirs.label, "Test!");
    EXPECT_EQ(attributes(dos, "A:\\*.*", 8), (std::map<std::string, int>{{"Test!", 8}}));
}

// The first DOS versions wrote no parameter block: such a diskette is known by its size and
// the media byte at the start of its FAT.
TEST_F(ImageDriveTest, EarlyDiskettesWithoutAParameterBlock) {
    // The mkfs options fix heads and sectors per track, media byte, cluster size, root entries and
    // reserved sectors, because the reader must arrive at the same layout without being told. For
    // 160 KiB: 1 head x 8 sectors x 40 tracks x 512 bytes = 163,840 bytes.
    const struct {
        const char* name;
        int kib;
        const char* mkfs;
    } cases[] = {
        {"160k.img", 160, "-g 1/8 -M 0xFE -s 1 -r 64 -R 1"},
        {"180k.img", 180, "-g 1/9 -M 0xFC -s 1 -r 64 -R 1"},
        {"320k.img", 320, "-g 2/8 -M 0xFF -s 2 -r 112 -R 1"},
        {"360k.img", 360, "-g 2/9 -M 0xFD -s 2 -r 112 -R 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path image = testing::makeFatImage(tmp_.path(), c.name, c.kib, c.mkfs, true);
        ASSERT_FALSE(image.empty());
        // The expected listing is taken while the parameter block is still in place, since mdir is
        // to describe the intact disk.
        Listing theirs = testing::mdirListing(image.string(), "::");
        std::string bytes = testing::readHostFile(image);
        // Clears bytes 11 to 61, from the sector size through the file system type. The jump and
        // the maker's name before them stay.
        bytes.replace(11, 51, std::string(51, '\0'));  // no parameter block
        testing::writeHostFile(image, bytes);
        Dos dos = imageDos(image);
        Listing ours = driveListing(dos, "");
        EXPECT_EQ(ours.entries, theirs.entries);
        EXPECT_EQ(ours.freeBytes, theirs.freeBytes);
        // Reaching SUB needs the start of the data area as well as the root, so this also checks
        // the assumed sizes of the FATs and the root directory.
        EXPECT_EQ(driveListing(dos, "SUB\\").entries.size(), 4u);
    }
    // Another size, or another media byte, is no diskette DOS knew.
    fs::path image =
        testing::makeFatImage(tmp_.path(), "odd.img", 360, "-M 0xFE -s 2 -r 112", true);
    ASSERT_FALSE(image.empty());
    std::string bytes = testing::readHostFile(image);
    bytes.replace(11, 51, std::string(51, '\0'));
    testing::writeHostFile(image, bytes);
    Dos dos = imageDos(image);
    // In the table above 0xFE belongs to a 160 KiB disk. On 360 KiB the size and the media byte
    // disagree, so the drive is not ready and no layout is guessed.
    EXPECT_FALSE(dos.driveReady(kDriveA));
}

TEST_F(ImageDriveTest, FreeDosDiskettesReadAsTheirToolsStateThem) {
    // Compared as a whole map further down, so an extra or a missing file fails the test just as a
    // wrong size does.
    const std::map<std::string, int> files = {{"AUTOEXEC.BAT", 408},
                                              {"KERNEL.SYS", 45450},
                                              {"COMMAND.COM", 66090},
                                              {"CONFIG.SYS", 209},
                                              {"README.TXT", 214}};
    const struct {
        const char* image;
        const char* freeText;
    } cases[] = {{"freedos-360K.img", " 242K"}, {"freedos-1.4MB.img", " 1337K"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        Dos dos = imageDos(fs::path(ZEBDEX_FIXTURES) / "images" / c.image);
        EXPECT_EQ(dos.volumeLabel(kDriveA), "FREEDOS");
        std::map<std::string, int> sizes;
        SearchState s;
        for (int r = dos.findFirst("A:\\*.*", 0, s); r == 0; r = dos.findNext(s)) {
            sizes[s.current.name] = static_cast<int>(s.current.size);
            // A DOS date packs the years since 1980 from bit 9, the month from bit 5 and the day
            // in the low five bits.
            EXPECT_EQ(s.current.date, (38 << 9) | (10 << 5) | 19) << s.current.name;
            // Shifting by 5 drops the two-second field and leaves hour x 64 + minute, here 11:26.
            EXPECT_EQ(s.current.time >> 5, (11 << 6) | 26) << s.current.name;
        }
        EXPECT_EQ(sizes, files);
        std::optional<FreeSpace> space = dos.freeSpace(kDriveA + 1);
        ASSERT_TRUE(space);
        // The first factor is widened to 64 bits so that the whole product is computed in that
        // width.
        EXPECT_EQ(freeSpaceText(uint64_t{space->sectorsPerCluster} * space->freeClusters *
                                space->bytesPerSector),
                  c.freeText);
        TextFile config(dos, "A:\\CONFIG.SYS", TextFile::Mode::Input);
        EXPECT_FALSE(config.lineInput().empty());
    }
}

// Runs an action with the image unwritable for this user (as root: with the real user id
// moved to nobody, which access(2) answers for).
void asReadOnly(const fs::path& image, const std::function<void()>& action) {
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The effective and saved ids stay 0, so the process can still change the mode and take its
    // real id back. For any other user the first test fails, setresuid is not called and the mode
    // bits alone do the work.
    bool moved = geteuid() == 0 && setresuid(65534, 0, 0) == 0;
    // The real id goes back before the mode. Write permission returns for the owner alone,
    // whatever the mode was before.
    auto restore = [&] {
        if (moved) (void)setresuid(0, 0, 0);
        fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    };
    // An action that throws must not leave later tests running under the changed id. The error is
    // passed on because the caller reads its DOS code through dosErrorOf.
    try {
        action();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

TEST_F(ImageDriveTest, LabelWritesTouchOnlyTheLabelAndKeepTheDiskSound) {
    const struct {
        const char* name;
        int kib;
        const char* mkfs;
        bool labelled;
        size_t labelField;  // offset of the boot sector's label field
    } cases[] = {
        {"new12.img", 1440, "", false, 43},
        {"old12.img", 1440, "", true, 43},
        {"new16.img", 16384, "-F 16", false, 43},
        {"old32.img", 40000, "-F 32 -s 1", true, 71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fifth argument asks for a disk without a label, hence the negation:
        // createVolumeLabel needs none there, renameVolumeLabel needs LABEL1.
        fs::path image = testing::makeFatImage(tmp_.path(), c.name, c.kib, c.mkfs, !c.labelled);
        ASSERT_FALSE(image.empty());
        std::string before = testing::readHostFile(image);
        Listing listed = testing::mdirListing(image.string(), "::");
        {
            Dos dos = imageDos(image);
            if (c.labelled)
                EXPECT_EQ(dos.renameVolumeLabel(kDriveA, "LABEL1", "NEWLABEL.ABC"), 0);
            else
                EXPECT_EQ(dos.createVolumeLabel(kDriveA, "NEWLABEL.ABC"), 0);
            // The dot of the DOS name is not stored: eight characters and three fill the 11-byte
            // label field.
            EXPECT_EQ(dos.volumeLabel(kDriveA), "NEWLABELABC");
            EXPECT_NE(dos.createVolumeLabel(kDriveA, "OTHER"), 0);  // one label to a disk
        }
        EXPECT_TRUE(testing::runTool("mlabel -s -i " + testing::quoted(image) +
                                     " :: | grep -q 'Volume label is NEWLABELABC'"));
        // With -n the checker only reports and writes nothing, so the byte comparison below still
        // sees what the label change left.
        EXPECT_TRUE(testing::runTool("fsck.fat -n " + testing::quoted(image)));
        Listing after = testing::mdirListing(image.string(), "::");
        EXPECT_EQ(after.entries, listed.entries);
        EXPECT_EQ(after.freeBytes, listed.freeBytes);
        // The boot sector (and its backup copy) changed in their label field alone, the
        // serial number kept; elsewhere one directory entry changed.
        std::string now = testing::readHostFile(image);
        // The loop below indexes both strings with one counter, so a difference in size has to
        // stop the test here.
        ASSERT_EQ(now.size(), before.size());
        // Number of the first 32-byte directory entry found changed; later changes must fall in
        // the same one. A change at byte 9,730 gives entry 304, and the next allowed bytes end at
        // 9,759.
        std::optional<size_t> entry;
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i] == before[i]) continue;
            // FAT32 keeps a copy of its boot sector in sector 6. There the label field covers
            // bytes 3,072 + 71 = 3,143 to 3,153.
            bool backup = c.labelField == 71 && i / 512 == 6;
            if (i < 512 || backup) {
                EXPECT_TRUE(i % 512 >= c.labelField && i % 512 < c.labelField + 11) << i;
                continue;
            }
            if (!entry) entry = i / 32;
            EXPECT_EQ(i / 32, *entry) << i;
            // A label there already gets its name changed alone: attributes, time, date kept.
            if (c.labelled) {
                EXPECT_LT(i % 32, 11u) << i;
            }
        }
        // Fails if the boot sector changed but no directory entry did, as the label has to be in
        // both places.
        EXPECT_TRUE(entry);
        EXPECT_EQ(now.substr(c.labelField, 11), "NEWLABELABC");
    }
}

TEST_F(ImageDriveTest, EveryOtherWriteIsRefusedAsOnAWriteProtectedDiskette) {
    // Made without a label, so the label attempt below is refused for the read-only image and not
    // because a label exists.
    fs::path image = testing::makeFatImage(tmp_.path(), "disk.img", 360, "", true);
    ASSERT_FALSE(image.empty());
    std::string before = testing::readHostFile(image);
    Dos dos = imageDos(image);
    const struct {
        const char* what;
        std::function<void()> action;
    } writes[] = {
        {"create", [&] { TextFile(dos, "A:\\NEW.TXT", TextFile::Mode::Output); }},
        {"append", [&] { TextFile(dos, "A:\\README.TXT", TextFile::Mode::Append); }},
        {"delete", [&] { deleteFile(dos, "A:\\README.TXT"); }},
        {"rename", [&] { renameFile(dos, "A:\\README.TXT", "A:\\X.TXT"); }},
        {"label on a read-only image",
         [&] { asReadOnly(image, [&] { dos.createVolumeLabel(kDriveA, "X"); }); }},
    };
    for (const auto& w : writes)
        EXPECT_EQ(dosErrorOf(w.action), doserr::kPermissionDenied) << w.what;
    // makeDir reports a refusal by returning false, so it is checked apart from the table of
    // actions that raise a DOS error.
    EXPECT_FALSE(dos.makeDir("A:\\NEWDIR"));
    EXPECT_EQ(testing::readHostFile(image), before);
}

// A mode that lets no one write the image refuses the label whoever asks: root may open
// any file for writing.
TEST_F(ImageDriveTest, AReadOnlyImageTakesNoLabelEvenFromRoot) {
    // Creating and renaming are both tried since they refuse differently: renaming returns code 5,
    // creating raises a DOS error.
    for (const bool labelled : {false, true}) {
        SCOPED_TRACE(labelled ? "renamed" : "created");
        fs::path image = testing::makeFatImage(tmp_.path(), labelled ? "old.img" : "new.img", 360,
                                               "", !labelled);
        ASSERT_FALSE(image.empty());
        const std::string before = testing::readHostFile(image);
        fs::permissions(image,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Unlike asReadOnly, nothing changes the user id here, so under root the refusal has to
        // come from the file's mode bits.
        Dos dos = imageDos(image);
        if (labelled)
            EXPECT_EQ(dos.renameVolumeLabel(kDriveA, "LABEL1", "NEWLABEL"), 5);  // access denied
        else
            EXPECT_EQ(dosErrorOf([&] { dos.createVolumeLabel(kDriveA, "NEWLABEL"); }),
                      doserr::kPermissionDenied);
        EXPECT_EQ(testing::readHostFile(image), before);
        fs::permissions(image, fs::perms::owner_write, fs::perm_options::add);
    }
}

// The image with bytes put at an offset.
std::string patched(std::string image, size_t offset, std::string_view bytes) {
    // Replaces as many bytes as it puts in, so offsets and length stay valid while the patch fits
    // inside the image. The image is taken by value, which leaves the caller's copy intact for the
    // next case.
    image.replace(offset, bytes.size(), bytes);
    return image;
}

TEST_F(ImageDriveTest, DamagedImagesGiveDosErrorsNeverACrashOrAHang) {
    fs::path made = testing::makeFatImage(tmp_.path(), "good.img", 360, "");
    ASSERT_FALSE(made.empty());
    const std::string good = testing::readHostFile(made);
    // The layout of this image: the first FAT after the boot sector, the root after both.
    const size_t fatStart = 512, fatSectors = static_cast<uint8_t>(good[22]);
    // Byte 22 of the boot sector holds the sectors per FAT. With 2 of them the root starts at 512
    // + 2 x 2 x 512 = 2,560.
    const size_t rootStart = fatStart + 2 * fatSectors * 512;
    // SUB's entry in the root and its first cluster.
    size_t subEntry = good.find("SUB        \x10");
    ASSERT_NE(subEntry, std::string::npos);
    // The first cluster is stored at offset 26 of an entry, low byte first. Just that byte is
    // read, so SUB must start below cluster 256.
    const unsigned subCluster = static_cast<uint8_t>(good[subEntry + 26]);
    // SUB\DEEP's entry in SUB.
    size_t deepEntry = good.find("DEEP       \x10", rootStart);
    ASSERT_NE(deepEntry, std::string::npos);
    // The FAT12 entry of SUB's cluster set to a value.
    auto fatEntry = [&](unsigned value) {
        std::string image = good;
        // Both copies of the FAT get the value, so a reader cannot find the sound chain in the
        // second one.
        for (size_t copy = 0; copy < 2; ++copy) {
            size_t at = fatStart + copy * fatSectors * 512 + subCluster + subCluster / 2;
            unsigned pair = static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1])
                                                                  << 8;
            // Two FAT12 entries share three bytes, so the neighbour's four bits must be kept.
            // Cluster 5 is odd: its pair starts at byte 5 + 2 = 7 and it owns the upper 12 bits.
            // Cluster 4 starts at byte 6 and owns the lower 12.
            pair = subCluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
            image[at] = static_cast<char>(pair & 0xFF);
            image[at + 1] = static_cast<char>(pair >> 8);
        }
        return image;
    };
    // The cuts and patches follow the layout worked out above. 516 zero bytes cover the boot
    // sector and the first four bytes of the FAT, media byte included. Cluster 0x0FF0 is 4,080,
    // while 360 KiB has just 720 sectors. Pointing DEEP at SUB's own cluster makes SUB\DEEP\DEEP
    // go on without end.
    const struct {
        const char* what;
        std::string image;
        bool rootReadable;  // the root still lists; the damage shows further in
    } cases[] = {
        {"cut in its FAT", good.substr(0, 1024), false},
        {"cut in its data", good.substr(0, rootStart + 16 * 512), true},
        {"no FAT boot sector, no media byte", patched(good, 0, std::string(516, '\0')), false},
        {"sector size zero, a media byte of no early diskette",
         patched(patched(good, 11, std::string(2, '\0')), 512, "\xF0"), false},
        {"a sub-directory chain looping on itself", fatEntry(subCluster), true},
        {"a chain into a free cluster", fatEntry(0), true},
        {"a chain to a cluster outside the disk", fatEntry(0xFF0), true},
        {"a sub-directory at a cluster outside the disk", patched(good, subEntry + 26, "\xF0\x0F"),
         true},
        {"a sub-directory that is its own parent",
         patched(good, deepEntry + 26, std::string{static_cast<char>(subCluster), '\0'}), true},
    };
    fs::path image = tmp_.path() / "damaged.img";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::writeHostFile(image, c.image);
        Dos dos = imageDos(image);
        SearchState s;
        // The value findFirst returns is dropped, so this looks at raised DOS errors alone; a
        // search that merely finds nothing would count as 0.
        int rootError = dosErrorOf([&] { dos.findFirst("A:\\*.*", kEverything, s); });
        EXPECT_EQ(rootError, c.rootReadable ? 0 : doserr::kDiskNotReady);
        // The same walk gives 0 on the undamaged images of the next test, so a result above 0
        // shows the damage was noticed.
        EXPECT_GT(testing::readEverything(dos, "A:\\"), 0);
        EXPECT_EQ(testing::readHostFile(image), c.image);  // nothing written
    }
}

// Thousands of images damaged at random from real ones: every read ends in a result or a
// DOS error, and nothing is written.
TEST_F(ImageDriveTest, FuzzedImagesAreReadSafely) {
    fs::path made = testing::makeFatImage(tmp_.path(), "base.img", 360, "");
    fs::path parted = testing::makeFatImage(tmp_.path(), "parted.img", 400, "", false, 32);
    ASSERT_FALSE(made.empty());
    ASSERT_FALSE(parted.empty());
    const std::string bases[] = {
        testing::readHostFile(made),
        testing::readHostFile(fs::path(ZEBDEX_FIXTURES) / "images" / "freedos-360K.img"),
        testing::readHostFile(parted)};
    // The images made here must read without error before any damage, or later errors would say
    // nothing about the damage.
    for (const fs::path& base : {made, parted}) {
        Dos dos = imageDos(base);
        EXPECT_EQ(testing::readEverything(dos, "A:\\"), 0) << base;
    }
    // A fixed seed repeats the same random sequence on each run, so a failure at some n can be
    // looked into again.
    std::mt19937 random(16);
    // Thousands of images are written: in memory where the host has a memory file system.
    TempDir shm = fs::is_directory("/dev/shm") ? TempDir("/dev/shm") : TempDir();
    fs::path image = shm.path() / "fuzz.img";
    int readable = 0;
    constexpr int kImages = 2000;
    for (int n = 0; n < kImages; ++n) {
        // The three bases take turns: n = 0, 1, 2 use the first, second and third, and n = 3 the
        // first again.
        std::string bytes = bases[n % 3];
        // Most damage goes where the structure is: partition table, boot sector, FATs, root,
        // first clusters.
        const size_t hot = std::min<size_t>(bytes.size(), 40 * 1024);
        testing::damageAtRandom(bytes, hot, random);
        testing::writeHostFile(image, bytes);
        Dos dos = imageDos(image);
        // The result is ignored, since random damage may or may not hit anything that is read;
        // what matters is that the walk returns.
        testing::readEverything(dos, "A:\\");
        SearchState s;
        // Counts images whose root can still be searched. Over 500 of the 2,000 must be, or the
        // run would mostly have tested refusals at the boot sector.
        if (dosErrorOf([&] { dos.findFirst("A:\\*.*", kEverything, s); }) == 0) ++readable;
        ASSERT_EQ(fs::file_size(image), bytes.size()) << n;
        // The size is compared each round, the full contents just at every hundredth image, 20 in
        // all, to keep the run short.
        if (n % 100 == 0) {
            ASSERT_EQ(testing::readHostFile(image), bytes) << n;
        }
    }
    // The damage leaves many images readable, so the reads went deep into them.
    EXPECT_GT(readable, kImages / 4);
}

}  // namespace
}  // namespace zebdex
