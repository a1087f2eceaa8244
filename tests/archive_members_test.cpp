// The members of archives made by Debian's own tools, listed by the suite and compared with
// what each tool lists; archives that are not, or cannot be, listed; and the member index
// ZEBREAD keeps of a volume's archives.
#include "core/archive_members.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "core/member_index.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/zebread_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// What a listing tells of a member, compared between the suite and the tools.
struct Listed {
    std::string path;
    bool directory;
    uint64_t size;
    std::string minute;  // "YYYY-MM-DD HH:MM", empty where the tool shows no time
    bool operator==(const Listed&) const = default;
    bool operator<(const Listed& o) const { return path < o.path; }
};

std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << l.path << (l.directory ? "/" : "") << " " << l.size << " " << l.minute;
}

std::vector<Listed> sorted(std::vector<Listed> list) {
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<Listed> fromTool(const std::vector<ListedMember>& members) {
    std::vector<Listed> out;
    for (const ListedMember& m : members)
        out.push_back({m.path, m.directory, m.directory ? 0 : m.size,
                       m.time.empty() ? "" : m.date + " " + m.time.substr(0, 5)});
    return sorted(out);
}

ArchiveListing listFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    char head[kArchiveHeadBytes];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    return listArchive(fd, archiveKindOf({head, n > 0 ? static_cast<size_t>(n) : 0}));
}

std::vector<Listed> fromSuite(const ArchiveListing& listing, bool withTime) {
    std::vector<Listed> out;
    for (const ArchiveMember& m : listing.members)
        out.push_back({m.path, m.directory, m.size.value_or(0), withTime ? m.date : ""});
    return sorted(out);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// arc l:  README.TXT          15   3 Feb 01
std::vector<ListedMember> arcListing(const fs::path& archive) {
    static const std::regex row(R"(^(\S+)\s+(\d+)\s+\d+ \w{3} \d\d$)");
    std::vector<ListedMember> out;
    for (const std::string& line : linesOf(commandOutput("arc l " + quoted(archive)))) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ListedMember e;
        e.path = m[1];
        e.size = std::stoull(m[2]);
        out.push_back(e);
    }
    return out;
}

// lha l:  [generic]                   15 100.0% Feb  3  2001 README.TXT
std::vector<ListedMember> lhaListing(const fs::path& archive) {
    static const std::regex row(
        R"(^\S+\s+(?:\d+/\d+\s+)?(\d+)\s+\S+\s+\w{3} [ \d]\d\s+[\d:]+\s(.*)$)");
    std::vector<ListedMember> out;
    for (const std::string& line : linesOf(commandOutput("lha l " + quoted(archive)))) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ListedMember e;
        e.path = m[2];
        e.size = std::stoull(m[1]);
        e.directory = !e.path.empty() && e.path.back() == '/';
        if (e.directory) e.path.pop_back();
        out.push_back(e);
    }
    return out;
}

class ArchiveMembers : public ::testing::Test {
  protected:
    void SetUp() override {
        utcForTheTest();
        tree_ = makeMediaFiles(tmp_.path(), "T");
    }
    fs::path made(const std::string& name, const std::string& command) {
        EXPECT_TRUE(runIn(tree_, command)) << command;
        return tmp_.path() / name;
    }
    TempDir tmp_;
    fs::path tree_;
};

TEST_F(ArchiveMembers, EachListIsTheToolsOwn) {
    const struct {
        const char* name;
        const char* command;  // run in the tree
        std::function<std::vector<ListedMember>(const fs::path&)> listing;
        bool withTime;  // the tool shows the minute
    } cases[] = {
        {"A.ZIP", "zip -qr ../A.ZIP .", zipinfoListing, true},
        {"A.7Z", "7z a -bd -bso0 ../A.7Z README.TXT NOEXT SUB 'Long File Name.txt'",
         sevenZipListing, true},
        // Data encrypted, names in the clear: the members are listed as the tools list them.
        {"LOCKED.ZIP", "zip -qr -P secret ../LOCKED.ZIP README.TXT SUB", zipinfoListing, true},
        {"LOCKED.7Z", "7z a -bd -bso0 -psecret ../LOCKED.7Z README.TXT SUB", sevenZipListing, true},
        {"A.TAR", "tar cf ../A.TAR README.TXT SUB mixed.txt", tarListing, true},
        {"A.TGZ", "tar czf ../A.TGZ README.TXT SUB", tarListing, true},
        {"A.LZH", "lha aq ../A.LZH README.TXT NOEXT SUB", lhaListing, false},
        {"A.ARC", "arc a ../A.ARC README.TXT HIDDEN.TXT NOEXT >/dev/null", arcListing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = made(c.name, c.command);
        const std::vector<Listed> expected = fromTool(c.listing(archive));
        ASSERT_FALSE(expected.empty());
        const ArchiveListing listing = listFile(archive);
        EXPECT_EQ(listing.failure, ListingFailure::None);
        EXPECT_EQ(fromSuite(listing, c.withTime), expected);
    }
}

TEST_F(ArchiveMembers, FilesThatAreNoArchiveOrCannotBeListed) {
    writeHostFile(tmp_.path() / "TEXT.ZIP", "not an archive, whatever its name says\r\n");
    const fs::path zip = made("GOOD.ZIP", "zip -q ../GOOD.ZIP README.TXT SUB/INNER.DAT");
    std::string damaged = readHostFile(zip);
    damaged.resize(damaged.size() - 30);  // the end of the central directory cut off
    damaged.replace(30, 20, std::string(20, '\xFF'));
    writeHostFile(tmp_.path() / "BAD.ZIP", damaged);
    made("SECRET.7Z", "7z a -bd -bso0 -psecret -mhe=on ../SECRET.7Z README.TXT");
    // An encrypted ZIP cut short after its first member: that member was listed, so what
    // fails after it is damage, not encryption.
    const fs::path locked =
        made("LOCKED.ZIP", "zip -q -P secret ../LOCKED.ZIP README.TXT SUB/INNER.DAT");
    std::string cut = readHostFile(locked);
    cut.resize(cut.size() / 2);
    writeHostFile(tmp_.path() / "CUT.ZIP", cut);
    made("SECRET.ARC", "arc a ../SECRET.ARC README.TXT >/dev/null");
    std::string arc = readHostFile(tmp_.path() / "SECRET.ARC");
    arc.resize(40);  // a header whose member runs past the end
    writeHostFile(tmp_.path() / "CUT.ARC", arc);
    const struct {
        const char* name;
        ArchiveKind kind;
        ListingFailure failure;
    } cases[] = {
        {"TEXT.ZIP", ArchiveKind::None, ListingFailure::None},
        {"BAD.ZIP", ArchiveKind::Libarchive, ListingFailure::Damaged},
        {"SECRET.7Z", ArchiveKind::Libarchive, ListingFailure::Encrypted},
        {"CUT.ZIP", ArchiveKind::Libarchive, ListingFailure::Damaged},
        {"CUT.ARC", ArchiveKind::Unar, ListingFailure::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = readHostFile(tmp_.path() / c.name);
        EXPECT_EQ(archiveKindOf(std::string_view(bytes).substr(0, kArchiveHeadBytes)), c.kind);
        const ArchiveListing listing = listFile(tmp_.path() / c.name);
        EXPECT_EQ(listing.failure, c.failure);
        EXPECT_TRUE(listing.members.empty());
    }
}

// ---- The member index ZEBREAD keeps ----

const char kDiskMembers[] =
    "\tMYDISK\tA.ZIP\r\n"
    "README.TXT\t15\t2001-02-03 15:04\tF\r\n"
    "SUB/INNER.DAT\t7000\t2001-02-03 15:04\tF\r\n";

TEST_F(ArchiveMembers, ZebreadFilesTheMembersOfANewVolumeAndF10ReplacesThem) {
    ZebreadRun run;
    const fs::path disk = run.m().dir() / "DISK";
    fs::create_directories(disk);
    ASSERT_TRUE(runIn(tree_, "zip -q " + quoted(disk / "A.ZIP") + " README.TXT SUB/INNER.DAT"));
    ASSERT_TRUE(runIn(tree_, "zip -q " + quoted(disk / "OTHER.DAT") + " NOEXT"));  // any name
    writeHostFile(disk / "NOTE.ZIP", "a text file\r\n");
    std::string damaged = readHostFile(disk / "A.ZIP");
    damaged.resize(damaged.size() / 2);
    writeHostFile(disk / "BAD.ZIP", damaged);
    EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>"));
    EXPECT_EQ(run.screenText(25, 41, 40), padRight("UNLISTED ARCHIVES: 1 DAMAGED", 40));
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>mydisk<ENTER><ESC>"));
    const std::string other = "\tMYDISK\tOTHER.DAT\r\nNOEXT\t12\t2001-02-03 15:04\tF\r\n";
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), kDiskMembers + other);
    EXPECT_EQ(run.m().read("FILCAT.DTA").size(), 4u * 80);  // every file catalogued

    // A second volume keeps the first's members; F10 replaces only its own.
    fs::path disk2 = run.m().dir() / "DISK2";
    fs::create_directories(disk2);
    ASSERT_TRUE(runIn(tree_, "tar cf " + quoted(disk2 / "T.TAR") + " NOEXT"));
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK2<ENTER>two<ENTER><ESC>"));
    const std::string two = "\tTWO\tT.TAR\r\nNOEXT\t12\t2001-02-03 15:04\tF\r\n";
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), kDiskMembers + other + two);
    fs::remove(disk / "A.ZIP");
    fs::remove(disk / "OTHER.DAT");
    ASSERT_TRUE(runIn(tree_, "zip -q " + quoted(disk / "A.ZIP") + " mixed.txt"));
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>MYDISK<F10><ESC>"));
    EXPECT_EQ(run.m().read("MEMBERS.DTA"),
              two + "\tMYDISK\tA.ZIP\r\nmixed.txt\t10\t2001-02-03 15:04\tF\r\n");
}

// A new volume's members, and those of a catalogued volume the index has none of, are
// appended to the index in place (the file the same, its bytes before unchanged); F10 of a
// volume that has members writes the index anew. An index whose last line lost its line end
// gets one before the new lines.
TEST_F(ArchiveMembers, MembersAreAppendedUnlessAVolumesOldMembersMustGo) {
    ZebreadRun run;
    const fs::path index = run.m().dir() / "MEMBERS.DTA";
    const std::string cut = "\tOLD\tO.ZIP\r\nX.TXT\t1\t\tF";
    writeHostFile(index, cut);
    const auto inode = [&] {
        struct stat st {};
        return ::stat(index.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    for (const char* disk : {"DISK", "PLAIN"}) fs::create_directories(run.m().dir() / disk);
    ASSERT_TRUE(runIn(
        tree_, "zip -q " + quoted(run.m().dir() / "DISK" / "A.ZIP") + " README.TXT SUB/INNER.DAT"));
    makeFile(run.m().dir() / "PLAIN" / "README", 10);
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>mydisk<ENTER><ESC>"));
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), cut + "\r\n" + kDiskMembers);
    EXPECT_EQ(inode(), first);
    // A volume read without archives, then updated with one.
    EXPECT_TRUE(run.run("<ENTER>C:\\PLAIN<ENTER>plain<ENTER><ESC>"));
    fs::copy_file(run.m().dir() / "DISK" / "A.ZIP", run.m().dir() / "PLAIN" / "A.ZIP");
    EXPECT_TRUE(run.run("<ENTER>C:\\PLAIN<ENTER>PLAIN<F10><ESC>"));
    const std::string plain = "\tPLAIN\tA.ZIP" + std::string(kDiskMembers).substr(13);
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), cut + "\r\n" + kDiskMembers + plain);
    EXPECT_EQ(inode(), first);
    // F10 of a volume with members.
    fs::remove(run.m().dir() / "DISK" / "A.ZIP");
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>MYDISK<F10><ESC>"));
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), cut + "\r\n" + plain);
    EXPECT_NE(inode(), first);
}

// A reader of the index sees a new volume's members only once their set is ready.
TEST_F(ArchiveMembers, TheIndexReadsWithoutWhatASetNotReadyAppended) {
    TempDir data;
    Dos dos({{2, {data.path(), {}}}}, 2, data.path());
    writeHostFile(data.path() / "MEMBERS.DTA", std::string(kDiskMembers) + "\tNEW\tN.ZIP\r\n");
    const std::string marker = "VOLIST1 VOLIST\r\nMEMBERS.DTA " +
                               std::to_string(std::string(kDiskMembers).size()) + "\r\n";
    writeHostFile(data.path() / "CATALOG.SET", "PLANNED\r\n" + marker);
    EXPECT_EQ(MemberIndexView(dos).bytes(), kDiskMembers);
    writeHostFile(data.path() / "CATALOG.SET", "READY\r\n" + marker);
    EXPECT_EQ(MemberIndexView(dos).bytes(), std::string(kDiskMembers) + "\tNEW\tN.ZIP\r\n");
}

// An archive whose headers are encrypted is counted and files no members; one whose data
// alone is encrypted files its members as listed.
TEST_F(ArchiveMembers, ZebreadCountsEncryptedHeadersAndFilesEncryptedData) {
    ZebreadRun run;
    const fs::path disk = run.m().dir() / "DISK";
    fs::create_directories(disk);
    ASSERT_TRUE(
        runIn(tree_, "zip -q -P secret " + quoted(disk / "A.ZIP") + " README.TXT SUB/INNER.DAT"));
    ASSERT_TRUE(runIn(
        tree_, "7z a -bd -bso0 -psecret -mhe=on " + quoted(disk / "SECRET.7Z") + " README.TXT"));
    EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>"));
    EXPECT_EQ(run.screenText(25, 41, 40), padRight("UNLISTED ARCHIVES: 1 ENCRYPTED", 40));
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>mydisk<ENTER><ESC>"));
    EXPECT_EQ(run.m().read("MEMBERS.DTA"), kDiskMembers);
    EXPECT_EQ(run.m().read("FILCAT.DTA").size(), 2u * 80);
}

TEST_F(ArchiveMembers, AReadWithoutArchivesLeavesNoIndex) {
    ZebreadRun run;
    makeFile(run.m().dir() / "DISK" / "README", 100);
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>mydisk<ENTER><ESC>"));
    EXPECT_FALSE(fs::exists(run.m().dir() / "MEMBERS.DTA"));
    EXPECT_EQ(run.screenText(25, 41, 40), std::string(40, ' '));
}

// A ZIP on a FAT diskette image and on a CD-ROM image: read through the drive as any file.
TEST_F(ArchiveMembers, ArchivesOnImagesAreListed) {
    const fs::path zip = made("A.ZIP", "zip -q ../A.ZIP README.TXT SUB/INNER.DAT");
    const fs::path image = makeFatImage(tmp_.path(), "disk.img", 1440, "");
    ASSERT_TRUE(runTool("mcopy -i " + quoted(image) + " " + quoted(zip) + " ::A.ZIP"));
    const fs::path cd = tmp_.path() / "CD";
    fs::create_directories(cd);
    fs::copy_file(zip, cd / "A.ZIP");
    const fs::path disc = tmp_.path() / "disc.iso";
    ASSERT_TRUE(runTool("genisoimage -quiet -V DISC -o " + quoted(disc) + " " + quoted(cd)));
    const struct {
        fs::path image;
        const char* script;
    } cases[] = {
        {image, "<ENTER>A:<ENTER>MYDISK<ENTER><ESC>"},
        {disc, "<ENTER>A:<ENTER>MYDISK<ENTER><ESC>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.string());
        ZebreadRun run(DriveMap{{0, {c.image, {}}}});
        EXPECT_TRUE(run.run(c.script));
        EXPECT_EQ(run.m().read("MEMBERS.DTA"), kDiskMembers);
    }
}

// A disc of more files than ZEBREAD reads the heads of at once, its archives first and last
// in its records but lying on it the other way round; then the same disc cut short, so that
// the extent of the archive that lies last is past the disc's end, or holds only its head:
// a file that cannot be read is no archive, and is catalogued as any file is.
TEST_F(ArchiveMembers, ArchivesOnADiscListedWhereverTheirDataLies) {
    const fs::path zip = made("A.ZIP", "zip -q ../A.ZIP README.TXT SUB/INNER.DAT");
    const fs::path cd = tmp_.path() / "CD";
    fs::create_directories(cd);
    fs::copy_file(zip, cd / "A.ZIP");
    fs::copy_file(zip, cd / "Z.ZIP");
    constexpr int kFiles = 1100;
    for (int i = 0; i < kFiles; ++i) writeHostFile(cd / ("F" + std::to_string(i) + ".TXT"), "text");
    writeHostFile(tmp_.path() / "order",
                  (cd / "Z.ZIP").string() + " 100\n" + (cd / "A.ZIP").string() + " -100\n");
    const fs::path disc = tmp_.path() / "disc.iso";
    ASSERT_TRUE(runTool("genisoimage -quiet -V DISC -sort " + quoted(tmp_.path() / "order") +
                        " -o " + quoted(disc) + " " + quoted(cd)));
    uint64_t zipAt = 0, lastZipAt = 0;  // where Z.ZIP and A.ZIP lie
    std::istringstream listing(commandOutput("isoinfo -l -i " + quoted(disc)));
    static const std::regex record(R"(\[\s*(\d+) \d+\]\s+([AZ])\.ZIP;1)");
    for (std::string line; std::getline(listing, line);) {
        std::smatch m;
        if (std::regex_search(line, m, record))
            (m[2] == "Z" ? zipAt : lastZipAt) = std::stoull(m[1]) * 2048;
    }
    ASSERT_GT(lastZipAt, zipAt) << "the disc does not hold A.ZIP after Z.ZIP";
    ASSERT_GT(fs::file_size(zip), kArchiveHeadBytes + 2);  // cut past its head, before its end

    const std::string zMembers = std::regex_replace(kDiskMembers, std::regex("A\\.ZIP"), "Z.ZIP");
    const struct {
        uint64_t cutAt;  // 0: the whole disc
        std::string members;
    } cases[] = {
        {0, kDiskMembers + zMembers},
        {lastZipAt, zMembers},
        {lastZipAt + (kArchiveHeadBytes + fs::file_size(zip)) / 2, zMembers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutAt);
        const fs::path cut = tmp_.path() / "cut.iso";
        fs::copy_file(disc, cut, fs::copy_options::overwrite_existing);
        if (c.cutAt) fs::resize_file(cut, c.cutAt);
        ZebreadRun run(DriveMap{{0, {cut, {}}}});
        EXPECT_FALSE(run.run("<ENTER>A:<ENTER>"));
        EXPECT_EQ(run.screenText(25, 41, 40), std::string(40, ' '));  // nothing unlisted
        EXPECT_TRUE(run.run("<ENTER>A:<ENTER>MYDISK<ENTER><ESC>"));
        EXPECT_EQ(run.m().read("MEMBERS.DTA"), c.members);
        EXPECT_EQ(run.m().read("FILCAT.DTA").size(), (kFiles + 2u) * 80);
    }
}

}  // namespace
}  // namespace zebdex::testing
