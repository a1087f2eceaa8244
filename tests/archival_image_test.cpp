// Diskettes kept as archival images: TeleDisk, CopyQM, DSK and EDSK files written by
// libdsk's dsktrans, TeleDisk files of the advanced compression made here from its normal
// ones, and ImageDisk files written here as imaging leaves them (compressed,
// interleaved, double-stepped, without a parameter block, with sectors not read), each read
// as drive A: lists as mdir lists the raw image it was made from; writes are refused, the
// format is known by the first bytes, and damaged files are read safely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "core/machine/drives/diskette_ahead.h"
#include "core/machine/drives/libdsk_image.h"
#include "core/machine/process.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "support/archival_images.h"
#include "support/drive_reads.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/scripted_machine.h"
#include "support/teledisk_advanced.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::dosErrorOf;
using testing::Listing;
using testing::TempDir;
namespace imd = testing::imd;

constexpr int kDriveA = 0;

Dos driveDos(const fs::path& file) {
    return Dos({{kDriveA, {file, {}}}}, kDriveA, "/");
}

// Files of /tmp that libdsk would leave there were its temporary directory not set.
size_t libdskLeftovers() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/tmp"))
        if (e.path().filename().string().starts_with("libdsk")) ++n;
    return n;
}

class ArchivalImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::utcForTheTest();
        // The drives' temporary files are made here, so that the test sees what is left.
        tmpdir_ = tmp_.path() / "tmp";
        fs::create_directories(tmpdir_);
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmpdir_ = old;
        setenv("TMPDIR", tmpdir_.c_str(), 1);
        leftovers_ = libdskLeftovers();
    }
    void TearDown() override {
        if (oldTmpdir_)
            setenv("TMPDIR", oldTmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Nothing left in the temporary directory, nor of libdsk's in /tmp.
    void expectNothingLeft() {
        EXPECT_TRUE(fs::is_empty(tmpdir_));
        EXPECT_EQ(libdskLeftovers(), leftovers_);
    }
    fs::path raw(const std::string& name, int kib, const std::string& mkfs = "",
                 bool noLabel = false) {
        return testing::makeFatImage(tmp_.path(), name, kib, mkfs, noLabel);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path file = tmp_.path() / name;
        testing::writeHostFile(file, bytes);
        return file;
    }

    TempDir tmp_;
    fs::path tmpdir_;
    std::optional<std::string> oldTmpdir_;
    size_t leftovers_ = 0;
};

// The drive of file lists every directory of the raw image as mdir does, and its files
// read back as they were copied in.
void expectListsAsRaw(const fs::path& file, const fs::path& raw) {
    Dos dos = driveDos(file);
    for (const std::string dir : {"", "SUB\\", "SUB\\DEEP\\"}) {
        std::string mtoolsDir = "::" + dir;
        std::replace(mtoolsDir.begin(), mtoolsDir.end(), '\\', '/');
        Listing theirs = testing::mdirListing(raw.string(), mtoolsDir);
        Listing ours = testing::driveListing(dos, dir);
        ASSERT_FALSE(theirs.entries.empty()) << dir;
        EXPECT_EQ(ours.entries, theirs.entries) << dir;
        EXPECT_EQ(ours.label, theirs.label) << dir;
        EXPECT_EQ(ours.freeBytes, theirs.freeBytes) << dir;
    }
    TextFile readme(dos, "A:\\README.TXT", TextFile::Mode::Input);
    EXPECT_EQ(readme.lineInput(), "hello, diskette");
    RandomFile inner(dos, "A:\\SUB\\INNER.DAT", 1000);
    EXPECT_EQ(inner.recordCount(), 70);
    EXPECT_EQ(inner.get(69), std::string(1000, 'i'));
}

TEST_F(ArchivalImageTest, LibdskFormatsListAsMdirListsTheRawImage) {
    const struct {
        int kib;
        const char* type;
        bool advanced;  // TeleDisk's advanced compression, made here from the normal file
    } cases[] = {{360, "tele", false}, {1440, "tele", false},  {360, "tele", true},
                 {1440, "tele", true}, {360, "copyqm", false}, {1440, "copyqm", false},
                 {720, "dsk", false},  {360, "edsk", false},   {1440, "edsk", false}};
    for (const auto& c : cases) {
        const std::string name =
            std::to_string(c.kib) + "." + c.type + (c.advanced ? ".advanced" : "");
        SCOPED_TRACE(name);
        fs::path image = raw(name + ".img", c.kib);
        ASSERT_FALSE(image.empty());
        fs::path file = tmp_.path() / name;
        ASSERT_TRUE(testing::dsktrans(image, file, c.type));
        if (c.advanced) {
            const std::string advanced = testing::advancedTeleDisk(testing::readHostFile(file));
            ASSERT_TRUE(advanced.starts_with("td"));
            testing::writeHostFile(file, advanced);
            // libdsk itself unpacks it to the raw image it was made from.
            const fs::path back = tmp_.path() / (name + ".back");
            ASSERT_TRUE(testing::dsktrans(file, back, "raw", "tele"));
            ASSERT_EQ(testing::readHostFile(back), testing::readHostFile(image));
        }
        expectListsAsRaw(file, image);
    }
    expectNothingLeft();
}

TEST_F(ArchivalImageTest, ImageDiskFilesListAsMdirListsTheRawImage) {
    fs::path image = raw("base.img", 360);
    fs::path big = raw("big.img", 1440);
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(big.empty());
    const struct {
        const char* what;
        fs::path raw;
        unsigned how;
    } cases[] = {
        {"plain", image, 0},
        {"compressed", image, imd::kCompress},
        {"1.44M, interleaved, with head maps", big,
         imd::kCompress | imd::kInterleave | imd::kHeadMaps},
        {"double-stepped", image, imd::kCompress | imd::kDoubleStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file =
            write("disk.imd", testing::imageDiskOf(testing::readHostFile(c.raw), c.how));
        expectListsAsRaw(file, c.raw);
    }
    // The compressed file is small: the fill records were written and read.
    EXPECT_LT(testing::imageDiskOf(testing::readHostFile(image), imd::kCompress).size(), 200'000u);
}

// The first DOS versions wrote no parameter block: the diskette's geometry comes from its
// tracks, its kind from the media byte.
TEST_F(ArchivalImageTest, AnImageDiskFileWithoutAParameterBlock) {
    fs::path image = raw("early.img", 360, "-g 2/9 -M 0xFD -s 2 -r 112 -R 1", true);
    ASSERT_FALSE(image.empty());
    std::string bytes = testing::readHostFile(image);
    bytes.replace(11, 51, std::string(51, '\0'));
    for (bool doubleStep : {false, true}) {
        SCOPED_TRACE(doubleStep ? "double-stepped" : "single-stepped");
        fs::path file =
            write("early.imd", testing::imageDiskOf(bytes, doubleStep ? imd::kDoubleStep : 0));
        expectListsAsRaw(file, image);
    }
}

// Sectors the imaging could not read fail as they did on the diskette; the rest reads.
TEST_F(ArchivalImageTest, UnavailableImageDiskSectorsFailAsOnTheDiskette) {
    fs::path image = raw("base.img", 360);
    ASSERT_FALSE(image.empty());
    const std::string bytes = testing::readHostFile(image);
    const size_t inner = bytes.find(std::string(512, 'i'));
    ASSERT_NE(inner, std::string::npos);
    ASSERT_EQ(inner % 512, 0u);
    // A sector of SUB\INNER.DAT, and the last sectors of the diskette (free space).
    fs::path file = write("holes.imd", testing::imageDiskOf(bytes, 0, {inner / 512 + 3, 718, 719}));
    Dos dos = driveDos(file);
    EXPECT_EQ(testing::driveListing(dos, "SUB\\").entries,
              testing::mdirListing(image.string(), "::SUB").entries);
    EXPECT_NE(dosErrorOf([&] { RandomFile(dos, "A:\\SUB\\INNER.DAT", 1000).get(0); }), 0);
    TextFile readme(dos, "A:\\README.TXT", TextFile::Mode::Input);
    EXPECT_EQ(readme.lineInput(), "hello, diskette");
    // With its boot sector gone the diskette cannot be read at all.
    fs::path noBoot = write("noboot.imd", testing::imageDiskOf(bytes, 0, {0}));
    Dos unreadable = driveDos(noBoot);
    EXPECT_FALSE(unreadable.driveReady(kDriveA));
}

// The format is the first bytes' whatever the name; an archive of one archival image is
// that diskette.
TEST_F(ArchivalImageTest, TheFormatIsKnownByTheFirstBytesAndZippedImagesAreDiskettes) {
    fs::path image = raw("base.img", 360);
    ASSERT_FALSE(image.empty());
    const std::string bytes = testing::readHostFile(image);
    fs::path teledisk = tmp_.path() / "DISK.IMG";  // a TeleDisk file named as a raw image
    ASSERT_TRUE(testing::dsktrans(image, teledisk, "tele"));
    fs::path imagedisk = write("DISK.TD0", testing::imageDiskOf(bytes, imd::kCompress));
    expectListsAsRaw(teledisk, image);
    expectListsAsRaw(imagedisk, image);
    fs::path zipped = tmp_.path() / "zipped";
    fs::create_directories(zipped);
    fs::copy_file(teledisk, zipped / "GAME.TD0");
    fs::copy_file(imagedisk, zipped / "GAME.IMD");
    ASSERT_TRUE(
        testing::runIn(zipped, "zip -q ../game.imz GAME.IMD && zip -q ../td0.zip GAME.TD0"));
    expectListsAsRaw(tmp_.path() / "game.imz", image);
    expectListsAsRaw(tmp_.path() / "td0.zip", image);
    expectNothingLeft();
}

TEST_F(ArchivalImageTest, EveryWriteIsRefusedAndTheFileIsNeverWritten) {
    fs::path image = raw("base.img", 360);
    ASSERT_FALSE(image.empty());
    fs::path teledisk = tmp_.path() / "disk.td0";
    ASSERT_TRUE(testing::dsktrans(image, teledisk, "tele"));
    fs::path imagedisk = write("disk.imd", testing::imageDiskOf(testing::readHostFile(image)));
    for (const fs::path& file : {teledisk, imagedisk}) {
        SCOPED_TRACE(file.filename().string());
        const std::string before = testing::readHostFile(file);
        struct stat was {};
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        Dos dos = driveDos(file);
        const std::function<void()> writes[] = {
            [&] { TextFile(dos, "A:\\NEW.TXT", TextFile::Mode::Output); },
            [&] { TextFile(dos, "A:\\README.TXT", TextFile::Mode::Append); },
            [&] { deleteFile(dos, "A:\\README.TXT"); },
            [&] { renameFile(dos, "A:\\README.TXT", "A:\\X.TXT"); },
        };
        for (const auto& w : writes) EXPECT_EQ(dosErrorOf(w), doserr::kPermissionDenied);
        EXPECT_EQ(dos.renameVolumeLabel(kDriveA, "LABEL1", "NEWLABEL"), 5);  // access denied
        EXPECT_FALSE(dos.makeDir("A:\\NEWDIR"));
        struct stat now {};
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        EXPECT_EQ(testing::readHostFile(file), before);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    }
    expectNothingLeft();
}

// A converter that leaves a file in its temporary directory, as libdsk leaves an unpacked
// TeleDisk file, and hangs.
constexpr const char* kHangingDsktrans = ": > \"$TMPDIR/libdskAAAAAA\"\nexec sleep 60\n";

// Puts a dsktrans of the test's own first on PATH, for as long as the object lives.
class FakeDsktrans {
  public:
    FakeDsktrans(const fs::path& dir, const std::string& script)
        : path_(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") {
        fs::create_directories(dir);
        testing::writeHostFile(dir / "dsktrans", "#!/bin/sh\n" + script);
        fs::permissions(dir / "dsktrans", fs::perms::owner_all);
        setenv("PATH", (dir.string() + ":" + path_).c_str(), 1);
    }
    ~FakeDsktrans() { setenv("PATH", path_.c_str(), 1); }

  private:
    std::string path_;
};

// A converter that hangs is killed at its time limit, and the files it left in its
// temporary directory (as libdsk leaves an unpacked TeleDisk file) are removed.
TEST_F(ArchivalImageTest, AHangingConverterIsKilledAndItsFilesRemoved) {
    const auto start = std::chrono::steady_clock::now();
    {
        FakeDsktrans hanging(tmp_.path() / "bin", kHangingDsktrans);
        EXPECT_FALSE(convertWithLibdsk("TD\0\0\x15\0", "tele", 200));
    }
    // Ended by the kill at the limit: the child never ends of itself before the minute.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::seconds(60));
    expectNothingLeft();
}

// Waits, without a limit that a slow machine could miss, until what is wanted holds; false
// when it still does not after a minute.
bool eventually(const std::function<bool()>& holds) {
    for (int waited = 0; waited < 600; ++waited) {
        if (holds()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return holds();
}

size_t linesOf(const fs::path& file) {
    const std::string text = fs::exists(file) ? testing::readHostFile(file) : std::string();
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// While a changer's diskette is read, the next ones (as many as the machine converts at
// once) are converted ahead: each lists as the same file converted at its insertion lists,
// and none is converted twice.
TEST_F(ArchivalImageTest, TheChangerConvertsTheNextDiskettesAheadOnce) {
    const fs::path folder = tmp_.path() / "collection";
    fs::create_directories(folder);
    std::vector<Listing> atInsertion;
    for (int kib : {360, 720, 1200, 1440}) {
        // Named in the order of the sizes: 360 before 720 before 1200 before 1440.
        const fs::path file = folder / (std::to_string(atInsertion.size()) + ".td0");
        ASSERT_TRUE(testing::dsktrans(raw(std::to_string(kib) + ".img", kib), file, "tele"));
        Dos dos = driveDos(file);
        atInsertion.push_back(testing::driveListing(dos, ""));
    }
    const std::optional<fs::path> real = findProgram("dsktrans");
    ASSERT_TRUE(real);
    const fs::path log = tmp_.path() / "conversions";
    {
        FakeDsktrans counting(tmp_.path() / "bin", "echo \"$5\" >> " + log.string() + "\nexec " +
                                                       real->string() + " \"$@\"\n");
        Dos dos = driveDos(folder / "*.td0");
        for (size_t n = 0; n < atInsertion.size(); ++n) {
            SCOPED_TRACE(n);
            Listing listed = testing::driveListing(dos, "");
            EXPECT_EQ(listed.entries, atInsertion[n].entries);
            EXPECT_EQ(listed.label, atInsertion[n].label);
            EXPECT_EQ(listed.freeBytes, atInsertion[n].freeBytes);
            // The next ones were converted while this one is in the drive.
            const size_t next = std::min(n + 1 + DisketteAhead::depth(), atInsertion.size());
            EXPECT_TRUE(eventually([&] { return linesOf(log) == next; }));
            dos.readEnded("A:\\");
        }
        EXPECT_FALSE(dos.driveReady(kDriveA));
    }
    EXPECT_EQ(linesOf(log), atInsertion.size());
    expectNothingLeft();
}

// A changer destroyed while it converts the next diskette kills the converter at once, before
// its time limit, and the files it left are removed.
TEST_F(ArchivalImageTest, DestroyingTheChangerStopsTheConversionAhead) {
    const fs::path folder = tmp_.path() / "collection";
    fs::create_directories(folder);
    fs::path image = raw("base.img", 360);
    ASSERT_FALSE(image.empty());
    testing::writeHostFile(folder / "1.imd", testing::imageDiskOf(testing::readHostFile(image)));
    testing::writeHostFile(folder / "2.td0", std::string("TD\0\0\x15\0", 6) + "hangs");
    FakeDsktrans hanging(tmp_.path() / "bin", kHangingDsktrans);
    // Timed from before the conversion starts: one left to its limit ends after it.
    const auto start = std::chrono::steady_clock::now();
    auto dos = std::make_unique<Dos>(DriveMap{{kDriveA, {folder / "*", {}}}}, kDriveA, "/");
    EXPECT_TRUE(dos->driveReady(kDriveA));
    auto converting = [&] {
        for (const auto& e : fs::recursive_directory_iterator(tmpdir_))
            if (e.path().filename() == "libdskAAAAAA") return true;
        return false;
    };
    ASSERT_TRUE(eventually(converting));
    dos.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kLibdskTimeLimitMs));
    expectNothingLeft();
}

// A file of a format no drive reads is named, for the user to convert it; a damaged image
// of a known kind is a diskette that is not ready.
TEST_F(ArchivalImageTest, FilesOfAnUnknownFormatAreNamedDamagedImagesAreNotReady) {
    const std::string junk(2048, '\x55');
    const struct {
        const char* name;
        std::string bytes;
        bool unknown;
    } cases[] = {
        {"GAME.HFE", "HXCPICFE" + junk, true},
        {"GAME.SCP", "SCP" + junk, true},
        {"NOTES.TXT", "notes on the collection\n", true},
        {"EMPTY.IMG", "", true},
        {"ZEROS.IMG", std::string(360 * 1024, '\0'), false},        // a diskette's size
        {"CUT.IMG", "\xEB\x3C\x90" + junk, false},                  // a boot sector's jump
        {"CUT.TD0", std::string("TD\0\0\x15\0", 6) + junk, false},  // TeleDisk, damaged
        {"CUT.IMD", std::string("IMD 1.18: \x1A\0\0", 13), false},  // ImageDisk, damaged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dos dos = driveDos(write(c.name, c.bytes));
        EXPECT_FALSE(dos.driveReady(kDriveA));
        EXPECT_EQ(dos.unknownFormat(kDriveA),
                  c.unknown ? std::optional<std::string>(c.name) : std::nullopt);
        EXPECT_EQ(dosErrorOf([&] { testing::driveListing(dos, ""); }), doserr::kDiskNotReady);
    }
    expectNothingLeft();
}

// Archival images cut short, with bytes changed and with counts far beyond any diskette's:
// every read ends in a result or a DOS error, no child is left running and no file left
// behind.
TEST_F(ArchivalImageTest, DamagedArchivalImagesAreReadSafely) {
    fs::path image = raw("base.img", 360);
    ASSERT_FALSE(image.empty());
    const std::string bytes = testing::readHostFile(image);
    std::vector<std::string> bases = {testing::imageDiskOf(bytes),
                                      testing::imageDiskOf(bytes, imd::kCompress)};
    for (const char* type : {"tele", "copyqm", "dsk", "edsk"}) {
        fs::path file = tmp_.path() / (std::string("base.") + type);
        ASSERT_TRUE(testing::dsktrans(image, file, type));
        bases.push_back(testing::readHostFile(file));
    }
    bases.push_back(testing::advancedTeleDisk(bases[2]));
    TempDir shm = fs::is_directory("/dev/shm") ? TempDir("/dev/shm") : TempDir();
    std::mt19937 random(33);
    int readable = 0, mutants = 0;
    auto readSafely = [&](const std::string& mutant) {
        fs::path file = shm.path() / "mutant";
        testing::writeHostFile(file, mutant);
        Dos dos = driveDos(file);
        testing::readEverything(dos, "A:\\");
        if (dos.driveReady(kDriveA)) ++readable;
        ++mutants;
        ASSERT_EQ(testing::readHostFile(file), mutant);
    };
    for (size_t b = 0; b < bases.size(); ++b) {
        const std::string& base = bases[b];
        SCOPED_TRACE(b);
        // The ImageDisk reader is the suite's own: many more of its mutants are read.
        const int changed = b < 2 ? 400 : 40;
        for (int n = 0; n < changed; ++n) {
            std::string mutant = base;
            testing::damageAtRandom(mutant, std::min<size_t>(mutant.size(), 2048), random);
            readSafely(mutant);
        }
        for (size_t cut : {size_t{3}, size_t{17}, size_t{100}, base.size() / 3, base.size() - 1})
            readSafely(base.substr(0, cut));
        // Counts of tracks, sides and sectors as large as their fields hold.
        for (size_t at : {size_t{0x30}, size_t{0x31}, size_t{0x34}, size_t{0x100}}) {
            std::string mutant = base;
            if (at < mutant.size()) mutant[at] = '\xFF';
            readSafely(mutant);
        }
    }
    // A normal TeleDisk file marked as of the advanced compression, which libdsk unpacks.
    readSafely("td" + bases[2].substr(2));
    // The ImageDisk file with every track claiming 255 sectors of 8192 bytes.
    std::string huge = bases[0];
    const size_t firstTrack = huge.find('\x1A') + 1;
    huge[firstTrack + 3] = '\xFF';
    huge[firstTrack + 4] = '\x06';
    readSafely(huge);
    EXPECT_GT(readable, mutants / 10);
    expectNothingLeft();
}

}  // namespace
}  // namespace zebdex
