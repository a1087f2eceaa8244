// Archives as drives: ZIP, 7z, tar, tgz, LZH and CAB files made by the real tools read as
// their own listing tools list them; an archive of one diskette image is that diskette; the
// changer takes images, discs and archives alike; hostile archives are refused or read safely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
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

// Drives count from 0 in these calls except freeSpace, which is passed kDriveA + 1.
constexpr int kDriveA = 0;

Dos driveDos(const fs::path& file) {
    return Dos({{kDriveA, {file, {}}}}, kDriveA, "/");
}

class ArchiveDriveTest : public ::testing::Test {
  protected:
    // UTC is set before any file is made or tool run: ZIP's DOS times are local and tar's are UTC,
    // so the host's own zone could make two listings of the same file differ.
    void SetUp() override {
        testing::utcForTheTest();
        files_ = testing::makeMediaFiles(tmp_.path(), "files");
    }
    // An archive made in dir by a command line in which "@" stands for the archive's path;
    // empty when the tool failed.
    fs::path make(const fs::path& dir, const std::string& name, std::string command) {
        // The archive goes to tmp_ rather than into dir, so a command that packs "." does not meet
        // its own output there.
        fs::path archive = tmp_.path() / name;
        // The first "@" is the one replaced, and the command must hold one: without it find gives
        // npos and replace throws std::out_of_range.
        command.replace(command.find('@'), 1, testing::quoted(archive));
        return testing::runIn(dir, command) ? archive : fs::path{};
    }

    TempDir tmp_;
    fs::path files_;
};

using Lister = std::vector<testing::ListedMember> (*)(const fs::path&);

TEST_F(ArchiveDriveTest, ArchivesOfTheRealToolsListAsTheirToolsListThem) {
    // The seven files by name, for lha and gcab; the inner quotes keep the name with spaces one
    // argument in the shell.
    const std::string all =
        "README.TXT HIDDEN.TXT NOEXT mixed.txt 'Long File Name.txt' SUB/INNER.DAT "
        "SUB/DEEP/LAST.TXT";
    // The commands differ in the member names they store: tar given "." writes names that begin
    // with "./", tar given "*" does not. The 7z lister also serves the LZH and CAB files.
    const struct {
        const char* name;
        std::string command;
        Lister lister;
    } cases[] = {
        {"files.zip", "zip -q -r @ .", testing::zipinfoListing},
        {"nodirs.zip", "zip -q -r -D @ .", testing::zipinfoListing},  // directories implied
        {"files.7z", "7z a -bd @ . >/dev/null", testing::sevenZipListing},
        {"files.tar", "tar cf @ .", testing::tarListing},
        {"files.tgz", "tar czf @ *", testing::tarListing},
        {"files.lzh", "lha aq @ " + all, testing::sevenZipListing},
        {"files.cab", "gcab -c @ " + all, testing::sevenZipListing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = make(files_, c.name, c.command);
        ASSERT_FALSE(archive.empty());
        std::vector<testing::ListedMember> listed = c.lister(archive);
        // At least the seven files must be listed; otherwise an empty listing could equal an
        // equally empty drive and the comparison below would pass for nothing.
        ASSERT_GE(listed.size(), 7u);
        Dos dos = driveDos(archive);
        // The host names of the listing go through dosTreeOf first, so that both sides are DOS
        // trees; names such as "Long File Name.txt" could not match as they stand.
        EXPECT_EQ(testing::driveTree(dos, kDriveA, true), testing::dosTreeOf(listed, true));
        EXPECT_FALSE(dos.volumeLabel(kDriveA));  // the user types one
        std::optional<FreeSpace> space = dos.freeSpace(kDriveA + 1);
        ASSERT_TRUE(space);
        EXPECT_EQ(space->freeClusters, 0);
        TextFile readme(dos, "A:\\README.TXT", TextFile::Mode::Input);
        EXPECT_EQ(readme.lineInput(), "hello, medium");
        RandomFile inner(dos, "A:\\SUB\\INNER.DAT", 1000);
        EXPECT_EQ(inner.recordCount(), 7);
        // With records counted from 1, record 6 is bytes 5000 to 5999 of the member, so this reads
        // from its middle and not just from its start.
        EXPECT_EQ(inner.get(6), std::string(1000, 'i'));
        // One name is new and one exists: opening for output must fail the same way whether it
        // would create a file or empty one.
        for (const char* write : {"A:\\NEW.TXT", "A:\\README.TXT"})
            EXPECT_EQ(dosErrorOf([&] { TextFile(dos, write, TextFile::Mode::Output); }),
                      doserr::kPermissionDenied);
        EXPECT_EQ(dosErrorOf([&] { dos.createVolumeLabel(kDriveA, "MINE"); }),
                  doserr::kPermissionDenied);
    }
}

TEST_F(ArchiveDriveTest, AnArchiveOfOneDisketteImageIsThatDiskette) {
    fs::path image = testing::makeFatImage(tmp_.path(), "disk.img", 360, "");
    ASSERT_FALSE(image.empty());
    // The image used directly as the drive is the reference; its tree and free space are what the
    // drive must show when the same image comes out of an archive.
    Dos plain = driveDos(image);
    const testing::TreeListing diskette = testing::driveTree(plain, kDriveA, true);
    ASSERT_GE(diskette.size(), 6u);
    std::optional<FreeSpace> plainSpace = plain.freeSpace(kDriveA + 1);
    ASSERT_TRUE(plainSpace);
    fs::path work = tmp_.path() / "work";
    fs::create_directories(work);
    // The members carry .img, .ima, .dsk and .vfd in upper, lower and mixed case, one has no
    // extension, and one lies two directories down.
    const struct {
        const char* name;
        const char* member;
        const char* command;
    } cases[] = {
        {"disk.zip", "DISK.IMG", "zip -q @ DISK.IMG"},
        {"disk.7z", "disk.ima", "7z a -bd @ disk.ima >/dev/null"},
        {"disk.tgz", "Disk.Dsk", "tar czf @ Disk.Dsk"},
        {"bysize.zip", "DISKETTE", "zip -q @ DISKETTE"},  // no extension: a diskette's size
        {"deep.zip", "A/B/DISK.VFD", "zip -q @ A/B/DISK.VFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories((work / c.member).parent_path());
        // The copies stay in work from case to case, which does no harm as each command names its
        // own member; two.zip further down packs the DISK.IMG left here by the first case.
        fs::copy_file(image, work / c.member, fs::copy_options::overwrite_existing);
        fs::path archive = make(work, c.name, c.command);
        ASSERT_FALSE(archive.empty());
        // Read into memory: nothing is unpacked where temporary files go.
        TempDir temporary;
        // Set before the Dos is made, so that a file unpacked at any point from here on would land
        // in this empty directory. It is checked while dos still exists, before its destructor
        // could tidy anything away.
        setenv("TMPDIR", temporary.path().c_str(), 1);
        Dos dos = driveDos(archive);
        EXPECT_EQ(testing::driveTree(dos, kDriveA, true), diskette);
        // The label comes from the image, whereas a plain archive has none.
        EXPECT_EQ(dos.volumeLabel(kDriveA), "LABEL1");
        std::optional<FreeSpace> space = dos.freeSpace(kDriveA + 1);
        ASSERT_TRUE(space);
        EXPECT_EQ(space->freeClusters, plainSpace->freeClusters);
        EXPECT_EQ(space->sectorsPerCluster, plainSpace->sectorsPerCluster);
        TextFile readme(dos, "A:\\README.TXT", TextFile::Mode::Input);
        EXPECT_EQ(readme.lineInput(), "hello, diskette");
        // The diskette in an archive is write-protected.
        EXPECT_NE(dos.renameVolumeLabel(kDriveA, "LABEL1", "OTHER"), 0);
        EXPECT_EQ(dos.volumeLabel(kDriveA), "LABEL1");
        EXPECT_TRUE(fs::is_empty(temporary.path()));
        unsetenv("TMPDIR");
    }
    // An image beside another file, and a file of a diskette's size that holds no FAT file
    // system, are files of an archive; an image by its name that holds none is a diskette
    // that cannot be read.
    testing::writeHostFile(work / "DATA.BIN", std::string(368640, 'd'));
    testing::writeHostFile(work / "BAD.IMG", std::string(1000, 'b'));
    // The names are expected in the order driveTree gives them: DATA.BIN comes first although zip
    // is given DISK.IMG first.
    const struct {
        const char* name;
        const char* command;
        std::vector<std::string> files;  // empty: not ready
    } others[] = {
        {"two.zip", "zip -q @ DISK.IMG DATA.BIN", {"DATA.BIN", "DISK.IMG"}},
        {"data.zip", "zip -q @ DATA.BIN", {"DATA.BIN"}},
        {"bad.zip", "zip -q @ BAD.IMG", {}},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        fs::path archive = make(work, c.name, c.command);
        ASSERT_FALSE(archive.empty());
        Dos dos = driveDos(archive);
        EXPECT_EQ(dos.driveReady(kDriveA), !c.files.empty());
        if (c.files.empty()) continue;
        std::vector<std::string> names;
        for (const auto& [path, value] : testing::driveTree(dos, kDriveA, false))
            names.push_back(path);
        EXPECT_EQ(names, c.files);
    }
}

// An archive of no member is a disk with no file on it; a file of zero bytes that tar did not
// write (a blank image) or no byte at all holds no disk.
TEST_F(ArchiveDriveTest, AnEmptyArchiveIsAnEmptyDisk) {
    const fs::path work = tmp_.path() / "work";
    fs::create_directories(work);
    const fs::path tar = make(work, "empty.tar", "tar cf @ -T /dev/null");
    const fs::path tgz = make(work, "empty.tgz", "tar czf @ -T /dev/null");
    ASSERT_FALSE(tar.empty() || tgz.empty());
    const struct {
        const char* what;
        std::string bytes;
        bool ready;
    } cases[] = {
        {"a ZIP file of no member", std::string("PK\x05\x06") + std::string(18, '\0'), true},
        {"a tar file of no member", testing::readHostFile(tar), true},
        {"a tgz file of no member", testing::readHostFile(tgz), true},
        {"a blank diskette image", std::string(368640, '\0'), false},
        {"an empty file", "", false},
    };
    const fs::path file = work / "medium";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::writeHostFile(file, c.bytes);
        Dos dos = driveDos(file);
        EXPECT_EQ(dos.driveReady(kDriveA), c.ready);
        if (!c.ready) continue;
        SearchState s;
        EXPECT_EQ(dos.findFirst("A:\\*.*", 0x37, s), 2);  // no file
        EXPECT_FALSE(dos.volumeLabel(kDriveA));
        EXPECT_EQ(dosErrorOf([&] { TextFile(dos, "A:\\NEW.TXT", TextFile::Mode::Output); }),
                  doserr::kPermissionDenied);
    }
}

// CRC-16 (polynomial 0xA001 reflected), the sum LHA keeps of a member's data.
uint16_t lhaCrc(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// An LZH file of stored (-lh0-) members with level-0 headers, their names the bytes given.
std::string lzhArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
        return out;
    };
    std::string out;
    for (const auto& [name, data] : members) {
        std::string header = "-lh0-" + le(data.size(), 4) + le(data.size(), 4) +
                             le(0x5A8C0000u, 4) /* 04-12-2025 */ + "\x20" + '\0' +
                             static_cast<char>(name.size()) + name + le(lhaCrc(data), 2);
        unsigned char sum = 0;
        for (unsigned char c : header) sum = static_cast<unsigned char>(sum + c);
        out += static_cast<char>(header.size());
        out += static_cast<char>(sum);
        out += header + data;
    }
    return out + '\0';
}

// An LZH file of DOS days holds names in the code page of the machine that made it: the
// names are read as the bytes they are, given short names by the host rule, and the
// archive's other members read as ever.
TEST_F(ArchiveDriveTest, NamesOfAnyBytesInAnLzhFileGetShortNames) {
    const fs::path file = tmp_.path() / "latin.lzh";
    testing::writeHostFile(file, lzhArchive({{"PLAIN.TXT", "plain\r\n"},
                                             {"caf\xE9.txt", "coffee\r\n"},
                                             {"M\x81LLER.DOC", "ja\r\n"}}));
    Dos dos = driveDos(file);
    ASSERT_TRUE(dos.driveReady(kDriveA));
    std::vector<std::string> names;
    for (const auto& [path, value] : testing::driveTree(dos, kDriveA, false)) names.push_back(path);
    std::vector<std::string> expected = {"PLAIN.TXT", aliasOf("caf\xE9.txt"),
                                         aliasOf("M\x81LLER.DOC")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    TextFile coffee(dos, "A:\\" + aliasOf("caf\xE9.txt"), TextFile::Mode::Input);
    EXPECT_EQ(coffee.lineInput(), "coffee");
}

// A name in a ZIP file's local header and central directory replaced by another of its
// length.
std::string renamedMember(std::string zip, const std::string& from, const std::string& to) {
    // With names of equal length, such as AA/evil.txt and ../evil.txt at 11 bytes, the lengths and
    // offsets in the ZIP headers still fit. The ZIP checksum covers a member's data and not its
    // name, so it needs no change.
    for (size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + 1))
        zip.replace(at, from.size(), to);
    return zip;
}

// The uncompressed size in a ZIP file's local headers and central directory set to a value.
std::string statedSize(std::string zip, uint32_t size) {
    // The size field lies 22 bytes from the start of a local header and 24 from that of a central
    // directory entry, low byte first: 0xFFFFFFF0 is written as F0 FF FF FF. That is 16 bytes
    // short of 4 GiB and stays clear of 0xFFFFFFFF, which ZIP reserves to point to a Zip64 size.
    for (auto [signature, field] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}})
        for (size_t at = zip.find(signature); at != std::string::npos;
             at = zip.find(signature, at + 1))
            for (int i = 0; i < 4; ++i) zip[at + field + i] = static_cast<char>(size >> (8 * i));
    return zip;
}

TEST_F(ArchiveDriveTest, HostileOrDamagedArchivesAreNotReadyOrReadSafely) {
    fs::path work = tmp_.path() / "work";
    fs::create_directories(work / "AA");
    testing::writeHostFile(work / "AA" / "evil.txt", "evil\r\n");
    testing::writeHostFile(work / "BIG.IMG", std::string(4096, 'b'));
    fs::path zip = make(work, "evil.zip", "zip -q -D @ AA/evil.txt");
    // Stored without compression, the 4096 bytes of 'b' cannot contain a header signature by
    // chance, so statedSize changes nothing but headers.
    fs::path big = make(work, "big.zip", "zip -q -0 @ BIG.IMG");
    fs::path seven = make(files_, "files.7z", "7z a -bd @ . >/dev/null");
    fs::path whole = make(files_, "files.zip", "zip -q -r @ .");
    fs::path tgz = make(files_, "files.tgz", "tar czf @ *");
    ASSERT_FALSE(zip.empty() || big.empty() || seven.empty() || tgz.empty() || whole.empty());
    const std::string zipped = testing::readHostFile(whole);
    const std::string evil = testing::readHostFile(zip);
    const std::string bigZip = testing::readHostFile(big);
    const std::string sevenZip = testing::readHostFile(seven);
    const std::string tarGz = testing::readHostFile(tgz);
    // For the cut ZIP file the search starts at 4 to pass the signature at offset 0 and so finds
    // the second local header. Ending three bytes before it also loses the central directory,
    // which stands at the end of a ZIP file.
    const struct {
        const char* what;
        std::string bytes;
        bool ready;
    } cases[] = {
        {"a path that climbs out", renamedMember(evil, "AA/evil.txt", "../evil.txt"), false},
        {"a path that climbs out further in", renamedMember(evil, "AA/evil.txt", "A/../e.txt"),
         false},
        {"a name of control bytes and bytes above 127",
         renamedMember(evil, "AA/evil.txt", "\x01\xE9/evil.txt"), true},
        {"an absolute path", renamedMember(evil, "AA/evil.txt", "/A/evil.txt"), true},
        {"a member of 4 GiB", statedSize(bigZip, 0xFFFFFFF0), true},
        {"a ZIP file cut in its first member", zipped.substr(0, zipped.find("PK\x03\x04", 4) - 3),
         false},
        {"a 7z file cut in half", sevenZip.substr(0, sevenZip.size() / 2), false},
        {"a tgz file cut in half", tarGz.substr(0, tarGz.size() / 2), false},
    };
    fs::path file = work / "hostile.zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::writeHostFile(file, c.bytes);
        Dos dos = driveDos(file);
        EXPECT_EQ(dos.driveReady(kDriveA), c.ready);
        // The reading is tried on a drive that is not ready too, where it must report errors
        // rather than pass for an empty disk. For a ready drive the count is not checked, since
        // the member of 4 GiB is listed but cannot be opened.
        int errors = testing::readEverything(dos, "A:\\");
        if (!c.ready) {
            EXPECT_GT(errors, 0);
        } else {
            for (const auto& [path, value] : testing::driveTree(dos, kDriveA, false)) {
                // The last part of the path: SUB\INNER.DAT gives INNER.DAT. A path without a
                // backslash is kept whole, because npos + 1 is 0.
                std::string name = path.substr(path.rfind('\\') + 1);
                EXPECT_TRUE(isValidDosName(name)) << path;
            }
        }
        EXPECT_EQ(testing::readHostFile(file), c.bytes);
        // Unpacked from work, ../evil.txt would land in tmp_, so both directories are looked at.
        // The file the archive was made from is in work/AA and does not disturb the check.
        EXPECT_FALSE(fs::exists(tmp_.path() / "evil.txt"));
        EXPECT_FALSE(fs::exists(work / "evil.txt"));
    }
    // A list of host files (libarchive's mtree format) is no archive: nothing of the files it
    // names shows.
    testing::writeHostFile(work / "secret.txt", "secret\r\n");
    testing::writeHostFile(
        file, "#mtree\nsecret.txt type=file contents=" + (work / "secret.txt").string() + "\n");
    EXPECT_FALSE(driveDos(file).driveReady(kDriveA));
    // The member of 4 GiB is listed at its size and not read.
    testing::writeHostFile(file, statedSize(bigZip, 0xFFFFFFF0));
    Dos dos = driveDos(file);
    SearchState s;
    // BIG.IMG is alone in its archive and named as an image, yet at this stated size it is listed
    // as a file, unlike BAD.IMG in the test above, whose drive is not ready.
    ASSERT_EQ(dos.findFirst("A:\\BIG.IMG", 0, s), 0);
    EXPECT_EQ(s.current.size, 0xFFFFFFF0u);
    EXPECT_NE(dosErrorOf([&] { TextFile(dos, "A:\\BIG.IMG", TextFile::Mode::Input); }), 0);
}

TEST_F(ArchiveDriveTest, TheChangerTakesImagesDiscsAndArchivesAlike) {
    fs::path folder = testing::makeChangerFolder(tmp_.path());
    ASSERT_FALSE(folder.empty());
    fs::path disc = folder / "disk2.iso";
    ASSERT_TRUE(testing::runTool("genisoimage -quiet -V DISC2 -o " + testing::quoted(disc) + " " +
                                 testing::quoted(files_)));
    fs::remove(folder / "disk2.img");
    // The -m removes disk3.img once it is packed, so that the changer meets this diskette once, as
    // disk3.zip. With disk2.img and other.dsk removed as well, four media remain.
    ASSERT_TRUE(testing::runIn(folder, "zip -q -m disk3.zip disk3.img"));
    ASSERT_TRUE(
        testing::runIn(files_, "zip -q -r " + testing::quoted(folder / "disk4.zip") + " ."));
    fs::remove(folder / "other.dsk");
    Dos dos({{kDriveA, {folder / "*", {}}}}, kDriveA, "/");
    // disk3.zip shows the label of the diskette image inside it; disk4.zip holds plain files and
    // has no label.
    const struct {
        const char* title;
        std::optional<std::string> label;
        const char* file;
    } media[] = {
        {"A: disk1.img, 1 of 4", "DISK1", "README.TXT"},
        {"A: disk2.iso, 2 of 4", "DISC2", "SUB\\INNER.DAT"},
        {"A: disk3.zip, 3 of 4", "DISK3", "SUB\\DEEP\\LAST.TXT"},
        {"A: disk4.zip, 4 of 4", std::nullopt, "SUB\\DEEP\\LAST.TXT"},
    };
    for (const auto& m : media) {
        SCOPED_TRACE(m.title);
        EXPECT_EQ(dos.mediaTitle(), m.title);
        EXPECT_TRUE(dos.driveReady(kDriveA));
        EXPECT_EQ(dos.volumeLabel(kDriveA), m.label);
        // The directory is changed so that the check after readEnded means something: the current
        // directory has to go back to the root from SUB.
        EXPECT_TRUE(dos.changeDir("A:\\SUB"));
        SearchState s;
        EXPECT_EQ(dos.findFirst(std::string("A:\\") + m.file, 0, s), 0);
        // This moves the changer on: the next pass finds the following medium's title, and after
        // the fourth the drive is empty.
        dos.readEnded("A:");
        EXPECT_EQ(dos.currentDir(kDriveA), "");  // the next is read from its root
    }
    EXPECT_EQ(dos.mediaTitle(), "A: empty");
    EXPECT_FALSE(dos.driveReady(kDriveA));
}

// A medium whose file is replaced under the drive (a diskette image by a disc, the disc by
// another image) is looked at anew: its label and files are the new one's.
TEST_F(ArchiveDriveTest, AFileReplacedUnderTheDriveIsReadAnew) {
    fs::path folder = testing::makeChangerFolder(tmp_.path());
    ASSERT_FALSE(folder.empty());
    const fs::path drive = tmp_.path() / "drive.img";
    fs::copy_file(folder / "disk1.img", drive);
    // One Dos serves the whole test, so a label or directory remembered from the earlier medium
    // would show in the checks below.
    Dos dos = driveDos(drive);
    EXPECT_EQ(dos.volumeLabel(kDriveA), "DISK1");
    fs::path disc = tmp_.path() / "disc.iso";
    ASSERT_TRUE(testing::runTool("genisoimage -quiet -V DISC2 -o " + testing::quoted(disc) + " " +
                                 testing::quoted(files_)));
    // The rename puts another file under the same path. The path still ends in .img while it now
    // holds a disc, so the kind of medium cannot be taken from the name.
    fs::rename(disc, drive);
    EXPECT_EQ(dos.volumeLabel(kDriveA), "DISC2");
    SearchState s;
    EXPECT_EQ(dos.findFirst("A:\\SUB\\INNER.DAT", 0, s), 0);
    // Copied beside the drive's file first and then renamed over it, so the path again gets a
    // different file instead of the disc's being rewritten in place.
    fs::copy_file(folder / "disk3.img", tmp_.path() / "next.img");
    fs::rename(tmp_.path() / "next.img", drive);
    EXPECT_EQ(dos.volumeLabel(kDriveA), "DISK3");
}

}  // namespace
}  // namespace zebdex
