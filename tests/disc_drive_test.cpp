// CD-ROM images as drives: discs made by genisoimage and xorriso read as isoinfo lists them
// by their ISO 9660 names, a file of several extents as one, the hidden flag, the volume
// identifier as the label; every write refused; damaged discs not ready.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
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

constexpr int kDriveD = 3;
constexpr char kVolumeId[] = "SIMTEL MSDOS COLLECTION";

Dos discDos(const fs::path& image) {
    return Dos({{kDriveD, {image, {}}}}, kDriveD, "/");
}

class DiscDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::utcForTheTest();
        files_ = testing::makeMediaFiles(tmp_.path(), "files");
    }
    // A disc made by a tool from the files; empty when the tool failed.
    fs::path makeDisc(const std::string& name, const std::string& toolAndOptions) {
        fs::path image = tmp_.path() / name;
        bool made = testing::runTool(toolAndOptions + " -V '" + kVolumeId + "' -o " +
                                     testing::quoted(image) + " " + testing::quoted(files_));
        return made ? image : fs::path{};
    }

    TempDir tmp_;
    fs::path files_;
};

TEST_F(DiscDriveTest, DiscsOfTheRealToolsListAsIsoinfoListsThem) {
    const struct {
        const char* name;
        const char* tool;
        const char* hidden;  // the entry given the hidden flag
    } cases[] = {
        {"level1.iso", "genisoimage -quiet -iso-level 1 -hidden HIDDEN.TXT", "HIDDEN.TXT"},
        {"level2.iso", "genisoimage -quiet -iso-level 2 -J -R -hidden HIDDEN.TXT", "HIDDEN.TXT"},
        {"joliet.iso", "genisoimage -quiet -J -hidden SUB", "SUB"},
        {"xorriso1.iso", "xorriso -as mkisofs -quiet -iso-level 1 -R", nullptr},
        {"xorriso2.iso", "xorriso -as mkisofs -quiet -iso-level 2 -J -R", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path image = makeDisc(c.name, c.tool);
        ASSERT_FALSE(image.empty());
        std::vector<testing::ListedMember> listed = testing::isoinfoListing(image);
        ASSERT_GE(listed.size(), 9u);
        Dos dos = discDos(image);
        testing::TreeListing ours = testing::driveTree(dos, kDriveD, false);
        EXPECT_EQ(ours, testing::dosTreeOf(listed, false));
        // The disc's own names: no Joliet or Rock Ridge name shows.
        EXPECT_EQ(ours.count("MIXED.TXT"), 1u);
        size_t hiddenEntries = std::count_if(
            ours.begin(), ours.end(), [](const auto& e) { return e.second.ends_with(" H"); });
        EXPECT_EQ(hiddenEntries, c.hidden ? 1u : 0u);
        if (c.hidden) {
            // Hidden entries only when the mask asks for them.
            EXPECT_TRUE(ours.at(c.hidden).ends_with(" H"));
            int mask = ours.at(c.hidden).starts_with("<DIR>") ? dosattr::kDirectory : 0;
            SearchState s;
            EXPECT_NE(dos.findFirst(std::string("D:\\") + c.hidden, mask, s), 0);
            EXPECT_EQ(dos.findFirst(std::string("D:\\") + c.hidden, mask | dosattr::kHidden, s), 0);
        }
        EXPECT_EQ(dos.volumeLabel(kDriveD), testing::isoinfoVolumeId(image).substr(0, 11));
        std::optional<FreeSpace> space = dos.freeSpace(kDriveD + 1);
        ASSERT_TRUE(space);
        EXPECT_EQ(space->freeClusters, 0);
        // Files are read-only, directories directories; the time as the record holds it.
        SearchState s;
        ASSERT_EQ(dos.findFirst("D:\\README.TXT", 0, s), 0);
        EXPECT_EQ(s.current.attr, dosattr::kReadOnly);
        EXPECT_EQ(s.current.time, (15 << 11) | (4 << 5) | 3);
        ASSERT_EQ(dos.findFirst("D:\\SU?", dosattr::kDirectory | dosattr::kHidden, s), 0);
        EXPECT_TRUE(s.current.attr & dosattr::kDirectory);
        TextFile readme(dos, "D:\\readme.txt", TextFile::Mode::Input);
        EXPECT_EQ(readme.lineInput(), "hello, medium");
        RandomFile inner(dos, "D:\\SUB\\INNER.DAT", 1000);
        EXPECT_EQ(inner.recordCount(), 7);
        EXPECT_EQ(inner.get(6), std::string(1000, 'i'));
    }
}

// A file recorded as a hard link of another (both records point at one extent) has the
// size its directory record gives, as isoinfo lists it, not the 0 libarchive gives the
// second of the two, and reads as the data they share.
TEST_F(DiscDriveTest, AHardLinkHasTheSizeOfItsDirectoryRecord) {
    fs::create_hard_link(files_ / "README.TXT", files_ / "LINKED.TXT");
    fs::path image = makeDisc("links.iso", "genisoimage -quiet -J -R");
    ASSERT_FALSE(image.empty());
    Dos dos = discDos(image);
    EXPECT_EQ(testing::driveTree(dos, kDriveD, false),
              testing::dosTreeOf(testing::isoinfoListing(image), false));
    for (const char* name : {"D:\\README.TXT", "D:\\LINKED.TXT"}) {
        SearchState s;
        ASSERT_EQ(dos.findFirst(name, 0, s), 0) << name;
        EXPECT_EQ(s.current.size, fs::file_size(files_ / "README.TXT")) << name;
        TextFile file(dos, name, TextFile::Mode::Input);
        EXPECT_EQ(file.lineInput(), "hello, medium") << name;
    }
}

// Two records of one name, the first marked as going on in the next: one file whose
// contents are both extents.
TEST_F(DiscDriveTest, AFileOfSeveralExtentsIsOneFile) {
    testing::writeHostFile(files_ / "PARTA.DAT", std::string(5000, 'a'));
    testing::writeHostFile(files_ / "PARTB.DAT", std::string(3000, 'b'));
    fs::path image = makeDisc("parts.iso", "genisoimage -quiet -J -R");
    ASSERT_FALSE(image.empty());
    std::string bytes = testing::readHostFile(image);
    size_t first = bytes.find("PARTA.DAT;1"), second = bytes.find("PARTB.DAT;1");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    bytes[first - 33 + 25] = static_cast<char>(bytes[first - 33 + 25] | 0x80);
    bytes.replace(second, 11, "PARTA.DAT;1");
    testing::writeHostFile(image, bytes);

    std::vector<testing::ListedMember> listed = testing::isoinfoListing(image);
    auto part = std::find_if(listed.begin(), listed.end(),
                             [](const auto& m) { return m.path == "PARTA.DAT"; });
    ASSERT_NE(part, listed.end());
    EXPECT_EQ(part->size, 8000u);
    Dos dos = discDos(image);
    EXPECT_EQ(testing::driveTree(dos, kDriveD, false), testing::dosTreeOf(listed, false));
    TextFile f(dos, "D:\\PARTA.DAT", TextFile::Mode::Input);
    EXPECT_EQ(f.lineInput(), std::string(5000, 'a') + std::string(3000, 'b'));
}

// A directory of some hundred kilobytes (Rock Ridge records of 3000 files) is read a part
// at a time: every record is listed, whichever part holds it.
TEST_F(DiscDriveTest, ADirectoryLargerThanOneReadIsListedWhole) {
    for (int n = 0; n < 3000; ++n)
        testing::writeHostFile(files_ / ("F" + std::to_string(100000 + n) + ".TXT"),
                               std::string(static_cast<size_t>(n % 7), 'x'));
    fs::path image = makeDisc("large.iso", "genisoimage -quiet -R");
    ASSERT_FALSE(image.empty());
    std::vector<testing::ListedMember> listed = testing::isoinfoListing(image);
    ASSERT_GE(listed.size(), 3000u);
    Dos dos = discDos(image);
    EXPECT_EQ(testing::driveTree(dos, kDriveD, false), testing::dosTreeOf(listed, false));
}

// A search holds the disc it began with: the image replaced while it goes on (another disc
// inserted) ends it with the first disc's entries, and the next search sees the new disc.
TEST_F(DiscDriveTest, ASearchGoesOnOverTheDiscItBeganWith) {
    fs::path image = makeDisc("first.iso", "genisoimage -quiet");
    ASSERT_FALSE(image.empty());
    Dos dos = discDos(image);
    std::vector<std::string> before;
    SearchState s;
    for (int r = dos.findFirst("D:\\*.*", 0, s); r == 0; r = dos.findNext(s))
        before.push_back(s.current.name);
    ASSERT_GE(before.size(), 3u);

    std::vector<std::string> during;
    ASSERT_EQ(dos.findFirst("D:\\*.*", 0, s), 0);
    during.push_back(s.current.name);
    fs::remove_all(files_);
    fs::create_directories(files_);
    testing::writeHostFile(files_ / "OTHER.TXT", "other disc");
    fs::path other = makeDisc("second.iso", "genisoimage -quiet");
    ASSERT_FALSE(other.empty());
    fs::rename(other, image);
    for (int r = dos.findNext(s); r == 0; r = dos.findNext(s)) during.push_back(s.current.name);
    EXPECT_EQ(during, before);

    ASSERT_EQ(dos.findFirst("D:\\*.*", 0, s), 0);
    EXPECT_EQ(s.current.name, "OTHER.TXT");
    EXPECT_NE(dos.findNext(s), 0);
}

// libarchive lists a disc in the order of its files' data; DOS lists each directory in the
// order of its records. A disc whose data lies in the reverse order of its names is listed
// by its records all the same, each file with its own size.
TEST_F(DiscDriveTest, EntriesComeInTheOrderOfTheirRecordsWhateverTheOrderOfTheirData) {
    for (int n = 0; n < 40; ++n)
        testing::writeHostFile(files_ / ("F" + std::to_string(100 + n) + ".DAT"),
                               std::string(static_cast<size_t>(n) * 100, 'd'));
    std::string weights;
    for (int n = 0; n < 40; ++n)
        weights += (files_ / ("F" + std::to_string(100 + n) + ".DAT")).string() + " " +
                   std::to_string(n + 1) + "\n";
    testing::writeHostFile(tmp_.path() / "weights", weights);
    fs::path image = makeDisc(
        "reversed.iso", "genisoimage -quiet -sort " + testing::quoted(tmp_.path() / "weights"));
    ASSERT_FALSE(image.empty());
    std::vector<std::string> recorded;
    for (const testing::ListedMember& m : testing::isoinfoListing(image)) {
        if (m.path.find('/') == std::string::npos) recorded.push_back(m.path);
    }
    ASSERT_GE(recorded.size(), 45u);
    Dos dos = discDos(image);
    std::vector<std::string> listed;
    SearchState s;
    for (int rc = dos.findFirst("D:\\*.*", dosattr::kDirectory | dosattr::kHidden, s); rc == 0;
         rc = dos.findNext(s)) {
        listed.push_back(s.current.name);
        if (s.current.name.starts_with("F1")) {
            EXPECT_EQ(s.current.size, (std::stoul(s.current.name.substr(1, 3)) - 100) * 100);
        }
    }
    EXPECT_EQ(listed, recorded);
}

struct Write {
    const char* what;
    std::function<void(Dos&, const std::string&)> action;
};
const Write kWrites[] = {
    {"create",
     [](Dos& d, const std::string& at) { TextFile(d, at + "NEW.TXT", TextFile::Mode::Output); }},
    {"append",
     [](Dos& d, const std::string& at) { TextFile(d, at + "README.TXT", TextFile::Mode::Append); }},
    {"delete", [](Dos& d, const std::string& at) { deleteFile(d, at + "README.TXT"); }},
    {"rename",
     [](Dos& d, const std::string& at) { renameFile(d, at + "README.TXT", at + "X.TXT"); }},
};

TEST_F(DiscDriveTest, EveryWriteIsRefusedAndTheImageIsLeftAlone) {
    fs::path image = makeDisc("disc.iso", "genisoimage -quiet -J -R");
    ASSERT_FALSE(image.empty());
    const std::string before = testing::readHostFile(image);
    struct stat was {};
    ASSERT_EQ(stat(image.c_str(), &was), 0);
    Dos dos = discDos(image);
    for (const Write& w : kWrites)
        EXPECT_EQ(dosErrorOf([&] { w.action(dos, "D:\\"); }), doserr::kPermissionDenied) << w.what;
    EXPECT_FALSE(dos.makeDir("D:\\NEWDIR"));
    EXPECT_NE(dos.createVolumeLabel(kDriveD, "OTHER"), 0);
    EXPECT_EQ(dos.volumeLabel(kDriveD), "SIMTEL MSDO");
    struct stat now {};
    ASSERT_EQ(stat(image.c_str(), &now), 0);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(testing::readHostFile(image), before);
}

std::string patched(std::string image, size_t offset, std::string_view bytes) {
    image.replace(offset, bytes.size(), bytes);
    return image;
}

// An extent number as a directory record holds it: little-endian, then big-endian.
std::string bothEndian(uint32_t n) {
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(n >> (8 * i));
        out[7 - i] = static_cast<char>(n >> (8 * i));
    }
    return out;
}

TEST_F(DiscDriveTest, DamagedOrHostileDiscsAreNotReadyOrReadSafely) {
    fs::path made = makeDisc("good.iso", "genisoimage -quiet");
    ASSERT_FALSE(made.empty());
    const std::string good = testing::readHostFile(made);
    const size_t pvd = 16 * 2048;
    const auto rootExtent = static_cast<uint32_t>(static_cast<uint8_t>(good[pvd + 158]) |
                                                  static_cast<uint8_t>(good[pvd + 159]) << 8);
    // The records of SUB (in the root), DEEP (in SUB), README.TXT and NOEXT.
    auto record = [&](std::string_view name) {
        std::string key = std::string(1, static_cast<char>(name.size())) + std::string(name);
        size_t at = good.find(key, rootExtent * 2048);
        return at == std::string::npos ? at : at - 32;
    };
    const size_t sub = record("SUB"), deep = record("DEEP"), readme = record("README.TXT;1"),
                 noext = record("NOEXT.;1");
    ASSERT_NE(sub, std::string::npos);
    ASSERT_NE(deep, std::string::npos);
    ASSERT_NE(readme, std::string::npos);
    ASSERT_NE(noext, std::string::npos);
    const struct {
        const char* what;
        std::string image;
        bool rootReadable;
    } cases[] = {
        {"cut in its volume descriptor", good.substr(0, pvd + 100), false},
        {"cut before its directories", good.substr(0, rootExtent * 2048), false},
        {"a directory that is the root again (a cycle)",
         patched(good, deep + 2, bothEndian(rootExtent)), false},
        {"a directory outside the image", patched(good, sub + 2, bothEndian(0x7FFFFFF0)), false},
        {"a directory shorter than its records",
         patched(good, pvd + 156 + 10, std::string("\x64\0\0\0\0\0\0\x64", 8)), false},
        {"a file outside the image", patched(good, readme + 2, bothEndian(0x7FFFFFF0)), false},
        // libarchive would list the disc's entries again and again without end.
        {"a file at the start of the image", patched(good, readme + 2, bothEndian(0)), false},
        {"a file of 4 GiB past the end of the image",
         patched(good, readme + 10, bothEndian(0xFFFFFFFF)), false},
        {"a name with a slash", patched(good, readme + 33, "READ/E"), true},
        {"a name of control bytes and bytes above 127", patched(good, noext + 33, "\x01\xE9\x7F"),
         true},
        {"a name that climbs", patched(patched(good, noext + 32, "\x02"), noext + 33, ".."), false},
    };
    fs::path image = tmp_.path() / "damaged.iso";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::writeHostFile(image, c.image);
        Dos dos = discDos(image);
        SearchState s;
        EXPECT_EQ(dosErrorOf([&] { dos.findFirst("D:\\*.*", 0x3F, s); }),
                  c.rootReadable ? 0 : doserr::kDiskNotReady);
        if (!c.rootReadable) {
            EXPECT_FALSE(dos.driveReady(kDriveD));
            EXPECT_GT(testing::readEverything(dos, "D:\\"), 0);
        } else {
            testing::readEverything(dos, "D:\\");
            // Whatever the disc holds is shown by valid DOS names, inside the drive.
            for (const auto& [path, value] : testing::driveTree(dos, kDriveD, false)) {
                std::string name = path.substr(path.rfind('\\') + 1);
                EXPECT_TRUE(isValidDosName(name)) << path;
            }
        }
        EXPECT_EQ(testing::readHostFile(image), c.image);
    }
}

}  // namespace
}  // namespace zebdex
