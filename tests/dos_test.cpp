/*
 * Drives the emulated DOS file layer against real host directories and checks what a DOS program
 * would see of them. The first tests take the pure name functions alone: aliases, wildcards,
 * labels and packed dates. The next ones check the directory cache and the drive map text, and the
 * fixture then builds a host tree of awkward names and links, maps it as D: and looks at it
 * through searches, opens, directory changes and labels. Failures come back in two ways, as DOS
 * codes returned by calls such as findFirst and as DosError exceptions, and the tests keep the two
 * apart. Host files mostly hold their own name as content, so reading one shows which file a DOS
 * name led to.
 */
#include "core/machine/dos.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/drives/dirlist.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "support/host_files.h"
#include "support/read_only_dir.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::ReadOnlyDir;
using testing::TempDir;

// Drive numbers count from 0 for A:, so D: is 3 and Z: is 25. The free space call takes another
// numbering, with 0 for the current drive and 1 for A:.
constexpr int kDriveA = 0;
constexpr int kDriveD = 3;

using testing::dosErrorOf;
constexpr auto writeHost = testing::writeHostFile;

// ---- Names ----

TEST(DosNameTest, AliasesOfOneDirectory) {
    // host names -> DOS names, one directory per row
    struct Case {
        std::vector<std::string> host;
        std::vector<std::string> dos;
    };
    // A name that already fits 8.3 is only put in upper case. A space, a second dot, a leading or
    // trailing dot, a plus sign, a byte above 0x7F or a four-letter extension makes it take an
    // alias instead.
    const Case cases[] = {
        {{"README.TXT", "notes.txt", "MixedCase.Doc"},
         {"README.TXT", "NOTES.TXT", aliasOf("MixedCase.Doc")}},
        // Names that upper-case alike: the name as it stands keeps it, else the name in
        // lower case, else the first in byte order.
        {{"Same.txt", "SAME.TXT"}, {aliasOf("Same.txt"), "SAME.TXT"}},
        {{"ReadMe.txt", "readme.txt"}, {aliasOf("ReadMe.txt"), "README.TXT"}},
        {{"ReadMe.txt", "READme.txt"}, {aliasOf("ReadMe.txt"), "README.TXT"}},
        {{"README.TXT", "ReadMe.txt", "readme.txt"},
         {"README.TXT", aliasOf("ReadMe.txt"), aliasOf("readme.txt")}},
        {{"my file.txt", "MYFILE~1.TXT"}, {aliasOf("my file.txt"), "MYFILE~1.TXT"}},
        {{"archive.tar.gz", ".profile", "a.b.c.d"},
         {aliasOf("archive.tar.gz"), aliasOf(".profile"), aliasOf("a.b.c.d")}},
        {{"FOO.", "+++", "x.html"}, {aliasOf("FOO."), aliasOf("+++"), aliasOf("x.html")}},
        {{"caf\xc3\xa9.txt", "ok"}, {aliasOf("caf\xc3\xa9.txt"), "OK"}},
    };
    // The result runs parallel to the input: dos[i] is the name given to host[i], whatever order
    // the names were settled in.
    for (const Case& c : cases) EXPECT_EQ(dosNamesFor(c.host), c.dos) << c.host[0];
}

// The expected values are written out here, because the other tests compare with aliasOf itself
// and would still pass if its results changed.
TEST(DosNameTest, AnAliasIsMadeFromItsHostNameAlone) {
    // The aliases stay the same from one version to the next: catalogs hold them.
    const std::pair<const char*, const char*> pinned[] = {
        {"Long Name One.txt", "LOQSQW~1.TXT"},
        {"Long Name Aaa.txt", "LON3O1~1.TXT"},
        {"archive.tar.gz", "ARIBY7~1.GZ"},
        {".profile", "PR8W6A~1"},
        {"+++", "_7NZC~1"},
        {"a.b.c.d", "ABQKDH~1.D"},
        {"caf\xc3\xa9.txt", "CAVVF3~1.TXT"},
    };
    for (const auto& [host, alias] : pinned) {
        EXPECT_EQ(aliasOf(host), alias) << host;
        EXPECT_TRUE(isValidDosName(alias)) << alias;
    }
    EXPECT_NE(aliasOf("ReadMe.txt"), aliasOf("readme.txt"));  // the case counts
    EXPECT_EQ(aliasOf("Long Name One.txt", 2), "LOQSQW~2.TXT");
    // The part before the dot holds eight characters with the number included. "~2" leaves six for
    // LOQSQW, while "~10" leaves five, so the W is dropped.
    EXPECT_EQ(aliasOf("Long Name One.txt", 10), "LOQSQ~10.TXT");  // the number takes room
}

// A program may have stored a DOS name, so a host file that arrives later must not take it over.
// The cases add names that upper-case like an old one, and names that look like a numbered alias.
TEST(DosNameTest, AddingNamesToAFolderLeavesTheOldNamesTheirs) {
    struct Case {
        std::vector<std::string> before, added;
    };
    std::vector<std::string> many, more;
    // The two loops give 100 to 399 and 1000 to 1299, so the 600 names are distinct and differ
    // only in their digits.
    for (int i = 0; i < 300; ++i) many.push_back("Long name " + std::to_string(100 + i) + ".dat");
    for (int i = 0; i < 300; ++i) more.push_back("Long name " + std::to_string(1000 + i) + ".dat");
    const Case cases[] = {
        {{"Long Name One.txt"}, {"Long Name Aaa.txt"}},
        {{"README.TXT", "ReadMe.txt", "readme.txt"}, {"README.txt", "Readme.TXT"}},
        {{"readme.txt", "Notes.TXT"}, {"ReadMe.txt", "notes.Txt"}},
        {{"my file.txt", "x.html"}, {"MYFILE~1.TXT", "X~1.HTM", "My File.txt"}},
        {many, more},
    };
    for (const Case& c : cases) {
        std::vector<std::string> after = c.before;
        // The new names go in front, so old name i moves to added.size() + i. Handing out names by
        // position in the vector would show up as a changed old name.
        after.insert(after.begin(), c.added.begin(), c.added.end());
        const std::vector<std::string> first = dosNamesFor(c.before);
        const std::vector<std::string> second = dosNamesFor(after);
        for (size_t i = 0; i < c.before.size(); ++i)
            EXPECT_EQ(second[c.added.size() + i], first[i]) << c.before[i];
        // A set drops duplicates, so equal sizes mean that no two host names share a DOS name.
        std::set<std::string> distinct(second.begin(), second.end());
        EXPECT_EQ(distinct.size(), second.size()) << c.before[0];
    }
}

TEST(DosNameTest, NamesThatMeetOnAnAliasTakeNumbersInByteOrder) {
    // Two host names of one stem whose aliases meet.
    std::map<std::string, std::string> seen;
    std::string first, second;
    // The colliding pair is searched for rather than written down, so the test does not depend on
    // which names happen to meet. The loop ends because 8.3 names are finite in number while the
    // counter keeps making new ones.
    for (int i = 0; first.empty(); ++i) {
        std::string name = "Long name " + std::to_string(i) + ".dat";
        // When the alias is already in the map, emplace inserts nothing and returns the entry of
        // the earlier name, which is the other half of the pair.
        auto [it, fresh] = seen.emplace(aliasOf(name), name);
        // minmax returns references to the two strings, both still alive here, and tie copies
        // them, so first is the lower one in byte order.
        if (!fresh) std::tie(first, second) = std::minmax(it->second, name);
    }
    const std::string alias = aliasOf(first);
    ASSERT_EQ(aliasOf(second), alias);
    // The stem up to the tilde stays and only the number changes. The extension is DAT because the
    // names tried all end in .dat.
    const std::string next = alias.substr(0, alias.find('~')) + "~2.DAT";
    const std::vector<std::string> both = {first, second};
    const std::vector<std::string> reversed = {second, first};
    EXPECT_EQ(dosNamesFor(both), (std::vector<std::string>{alias, next}));
    EXPECT_EQ(dosNamesFor(reversed), (std::vector<std::string>{next, alias}));
    // A host name that is that alias as it stands keeps it; the two go on to 2 and 3.
    const std::vector<std::string> three = {alias, second, first};
    // The results follow the input order {alias, second, first}. The literal name keeps number 1,
    // first takes ~2 as the lower in byte order, and second takes ~3, so ~3 stands before ~2 here.
    EXPECT_EQ(dosNamesFor(three),
              (std::vector<std::string>{alias, alias.substr(0, alias.find('~')) + "~3.DAT", next}));
}

// A directory's names are given their DOS names in the order the directory lists them:
// every order of the same names gives each name the same DOS name.
TEST(DosNameTest, DosNamesDoNotDependOnTheOrderOfTheNames) {
    std::vector<std::string> names = {"Same.txt", "SAME.TXT", "same.txt", "my file.txt",
                                      "MYFILE~1.TXT"};
    // next_permutation returns false once it wraps round from the last order to the sorted one.
    // Starting from the sorted order is what makes the loop pass through all of them.
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> first;
    const std::vector<std::string> dos = dosNamesFor(names);
    // Keyed by host name, since the positions change with each permutation.
    for (size_t i = 0; i < names.size(); ++i) first[names[i]] = dos[i];
    int orders = 0;
    do {
        const std::vector<std::string> again = dosNamesFor(names);
        for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(again[i], first[names[i]]) << i;
        ++orders;
    } while (std::next_permutation(names.begin(), names.end()));
    // Five distinct names have 5! = 120 orders. The count proves that the loop did not stop early.
    EXPECT_EQ(orders, 120);
}

TEST(DosNameTest, WildcardsAsDosMatchesThem) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README.TXT", true}, {"*.*", "README", true},      {"*.*", ".", true},
        {"*", "README", true},       {"*", "README.TXT", false},   {"*.DAT", "BBS.DAT", true},
        {"*.DAT", "BBS.DTA", false}, {"FILIST*", "FILIST2", true}, {"FILIST*", "FILIS", false},
        {"F?LE.*", "FILE.C", true},  {"F?LE.*", "FLE.C", false},   {"a*.txt", "ABC.TXT", true},
        {"??.*", "A.X", true},       {"FOO", "FOO", true},         {"FOO", "FOOD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(applyRenameTemplate("FILIST1", "*.BAK"), "FILIST1.BAK");
    // B replaces the A, the question mark asks for a second character that the old stem does not
    // have and adds nothing, and the star keeps TXT.
    EXPECT_EQ(applyRenameTemplate("A.TXT", "B?.*"), "B.TXT");
}

TEST(DosNameTest, LabelsAndDates) {
    // A label has up to 11 characters and is split after the eighth: "CATALOGD" and "ISK". Spaces
    // and case are kept, so "Mixed Case!" splits into "Mixed Ca" and "se!".
    EXPECT_EQ(labelToDosName("CATALOGDISK"), "CATALOGD.ISK");
    EXPECT_EQ(labelToDosName("mydisk"), "mydisk");  // as stored
    EXPECT_EQ(labelToDosName("Mixed Case!"), "Mixed Ca.se!");
    EXPECT_EQ(dosNameToLabel("NEWLABEL.ABC"), "NEWLABELABC");
    EXPECT_EQ(dosNameToLabel("SHORT"), "SHORT");

    struct Case {
        int year, month, day;
        uint16_t date;
    };
    // A packed date is the years since 1980 shifted by 9, the month shifted by 5, and the day.
    // 1988-12-21 gives 4096 + 384 + 21 = 4501. Seven bits hold the year, which is why 2107 is the
    // last one.
    const Case cases[] = {
        {1988, 12, 21, (8 << 9) | (12 << 5) | 21},
        {1975, 6, 1, (0 << 9) | (1 << 5) | 1},      // before 1980: held at 1980-01-01
        {2150, 6, 1, (127 << 9) | (12 << 5) | 31},  // after 2107: held at 2107-12-31
    };
    for (const Case& c : cases) {
        std::tm tm{};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        // Noon with tm_isdst at -1 lets mktime work out daylight saving itself, and an hour's
        // shift cannot move the time to another day.
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        EXPECT_EQ(packDosDate(mktime(&tm)), c.date) << c.year;
    }
}

TEST(DirectoryCacheTest, NamesFoundByDosNameExactNameOrTheOneNameOfAnyCase) {
    TempDir dir;
    for (const char* name : {"Dup.txt", "dup.TXT", "Long Name.text", "README.TXT", "notes.txt"})
        testing::writeHostFile(dir.path() / name, name);
    // The DOS name is tried first, then the exact host name, then a match in any case. Dup.txt and
    // dup.TXT both upper-case to DUP.TXT. Dup.txt wins it, because D sorts before d, and so its
    // own alias is not in use and finds nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"DUP.TXT", "Dup.txt"},  // the first in byte order of the names that meet
        {aliasOf("dup.TXT"), "dup.TXT"},
        {"dup.TXT", "Dup.txt"},                // the DOS name DUP.TXT comes first
        {"Long Name.text", "Long Name.text"},  // the exact host name
        {aliasOf("Dup.txt"), std::nullopt},
        {"long name.TEXT", "Long Name.text"},
        {"readme.txt", "README.TXT"},
        {"NOTES.TXT", "notes.txt"},
        {"NOTES", std::nullopt},
    };
    DirectoryCache cache;
    for (const auto& [name, host] : cases) EXPECT_EQ(cache.find(dir.path(), name), host) << name;
    EXPECT_EQ(cache.dosNameOf(dir.path(), "Long Name.text"), aliasOf("Long Name.text"));
    EXPECT_EQ(cache.dosNameOf(dir.path(), "notes.txt"), "NOTES.TXT");
}

TEST(DirectoryCacheTest, ListingInByteOrderOfNamesAlikeForEightBytesAndMore) {
    TempDir dir;
    // Names that differ first past eight or sixteen bytes, that end there, that are the
    // start of others, and bytes above 0x7F (which order after every ASCII byte); made in
    // no order, so that the listing must order them whichever order the directory keeps.
    const std::vector<std::string> files = {
        "ABCDEFGH",         "ABCDEFGH.TXT",      "ABCDEFGHIJKLMNOP",  "ABCDEFGHIJKLMNOPQ",
        "ABCDEFGHIJKLMNOO", "ABCDEFGH0",         "ABCDEFG",           "ABC",
        "abcdefgh",         "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA8", "~tilde~~tilde~~x",
        "~tilde~~tilde~~",  "Z0000001.TXT",      "A0000002.TXT",      "A0000001.TXT",
    };
    // Directories are ordered among the files and not listed apart: ABCDEFGHIJ comes between
    // ABCDEFGH0 and ABCDEFGHIJKLMNOO.
    const std::set<std::string> dirs = {"ABCDEFGHIJ", "ABCDEFGHIJKLMNOP.D", "B"};
    for (const std::string& name : files) testing::writeHostFile(dir.path() / name, name);
    for (const std::string& name : dirs) fs::create_directory(dir.path() / name);
    // std::string compares its characters as unsigned bytes, so the set gives the expected order,
    // with 0xC3 after the tilde.
    std::set<std::string> all(files.begin(), files.end());
    all.insert(dirs.begin(), dirs.end());

    DirectoryCache cache;
    std::shared_ptr<const DirListing> listing = cache.listing(dir.path());
    // An assertion and not an expectation, because the loop below dereferences the pointer.
    ASSERT_TRUE(listing);
    std::vector<std::string> listed;
    for (size_t i = 0; i < listing->size(); ++i) {
        listed.emplace_back(listing->host(i));
        EXPECT_EQ(listing->type(i), dirs.count(listed.back()) ? DT_DIR : DT_REG) << listed.back();
    }
    EXPECT_EQ(listed, std::vector<std::string>(all.begin(), all.end()));
}

// ---- Drive map ----

TEST(DosTest, DriveMapFromTheEnvironmentText) {
    // The text names three drives and C: is added with the host root, which makes four. Blanks
    // around an entry are dropped, a small drive letter is accepted and the label is put in upper
    // case.
    DriveMap map = Dos::parseDriveMap("A=/srv/a;D=/home/me:MYDISK; e=/x/y:cat disk ");
    // Checked before the lookups, since operator[] on a map would insert a missing drive and
    // change the size.
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[kDriveC].host, "/");
    EXPECT_EQ(map[kDriveA].host, "/srv/a");
    EXPECT_FALSE(map[kDriveA].label);
    EXPECT_EQ(map[kDriveD].host, "/home/me");
    EXPECT_EQ(map[kDriveD].label, "MYDISK");
    EXPECT_EQ(map[4].label, "CAT DISK");
    // An entry for C: replaces the default one.
    EXPECT_EQ(Dos::parseDriveMap("C=/srv/c")[kDriveC].host, "/srv/c");
    // In turn: no equals sign, a colon in its place, a digit as the drive letter, an empty path, a
    // wildcard in the label, and a label of 12 characters where 11 is the limit.
    for (const char* bad : {"A", "A:/x", "1=/x", "A=", "A=/x:BAD*LABEL", "A=/x:TWELVECHARSX"})
        EXPECT_THROW(Dos::parseDriveMap(bad), std::invalid_argument) << bad;
}

// ---- A host tree with every kind of name ----

class DosTreeTest : public ::testing::Test {
  protected:
    // Each file of kFiles holds its own name, so README.TXT is 10 bytes long. The links cover one
    // case each: link.txt and inlink stay on the drive, outlink leads to a second temporary
    // directory, and the target of broken does not exist. notes.txt loses its write bits to show
    // the read-only attribute.
    void SetUp() override {
        root_ = tmp_.path() / "disk";
        fs::create_directories(root_ / "SubDir");
        fs::create_directories(outside_.path() / "elsewhere");
        for (const char* name : kFiles) writeHost(root_ / name, name);
        writeHost(root_ / "SubDir" / "inner.dat", "inner");
        fs::create_symlink("README.TXT", root_ / "link.txt");
        fs::create_symlink("nowhere", root_ / "broken");
        fs::create_symlink(outside_.path() / "elsewhere", root_ / "outlink");
        fs::create_symlink("SubDir", root_ / "inlink");
        chmod((root_ / "notes.txt").c_str(), 0444);
    }

    // C: is the parent of the D: directory, and the machine starts on C:. Passing nullopt maps D:
    // without a label.
    Dos makeDos(std::optional<std::string> label = "CATALOGDISK") {
        return Dos({{kDriveC, {tmp_.path(), {}}}, {kDriveD, {root_, label}}}, kDriveC, tmp_.path());
    }

    // DOS name -> attribute of every entry a search returns.
    std::map<std::string, int> search(Dos& dos, const std::string& pattern, int mask) {
        std::map<std::string, int> found;
        SearchState s;
        // 0 means that an entry is in s.current. Another result ends the loop, whether nothing
        // matched or the names ran out, so a failed search gives an empty map.
        for (int r = dos.findFirst(pattern, mask, s); r == 0; r = dos.findNext(s)) {
            // A name found twice would vanish silently in the map, so it is reported before it is
            // stored.
            EXPECT_FALSE(found.count(s.current.name)) << s.current.name;
            found[s.current.name] = s.current.attr;
        }
        return found;
    }

    static constexpr const char* kFiles[] = {
        "README.TXT",  "notes.txt",    "MixedCase.Doc",  "Long File Name.text",
        "my file.txt", "MYFILE~1.TXT", "archive.tar.gz", "Same.txt",
        "SAME.TXT",    ".hidden"};
    TempDir tmp_, outside_;
    fs::path root_;
};

TEST_F(DosTreeTest, SearchNamesAndAttributesPerMask) {
    // The attributes are sums of bits: 32 archive, 16 directory, 8 label, 2 hidden, 1 read-only.
    // NOTES.TXT is therefore 33 and the hidden file 34. BROKEN and OUTLINK count as plain files,
    // because neither link can be followed within the drive.
    const std::map<std::string, int> files = {
        {"README.TXT", 32},
        {"NOTES.TXT", 33},
        {aliasOf("MixedCase.Doc"), 32},
        {aliasOf("Long File Name.text"), 32},
        {aliasOf("my file.txt"), 32},
        {"MYFILE~1.TXT", 32},
        {aliasOf("archive.tar.gz"), 32},
        {"SAME.TXT", 32},
        {aliasOf("Same.txt"), 32},
        {"LINK.TXT", 32},
        {"BROKEN", 32},
        {"OUTLINK", 32},
    };
    std::map<std::string, int> withDirs = files;
    withDirs.insert({{"SUBDIR", 16}, {"INLINK", 16}});
    std::map<std::string, int> everything = withDirs;
    everything.insert({{aliasOf(".hidden"), 34}, {"CATALOGD.ISK", 8}});

    Dos dos = makeDos();
    EXPECT_EQ(search(dos, "D:\\*.*", 0), files);
    EXPECT_EQ(search(dos, "D:\\*.*", 16), withDirs);
    // 30 is 2 + 4 + 8 + 16: hidden, system, label and directory. These bits add entries to the
    // plain files, while 8 alone, as below, gives the label and nothing else.
    EXPECT_EQ(search(dos, "D:\\*.*", 30), everything);
    EXPECT_EQ(search(dos, "D:\\*.*", 8), (std::map<std::string, int>{{"CATALOGD.ISK", 8}}));
    // The seven are README, NOTES, LINK, SAME, MYFILE~1 and the aliases of "Same.txt" and "my
    // file.txt".
    EXPECT_EQ(search(dos, "D:\\*.TXT", 0).size(), 7u);
    // A sub-directory has . and .. but no label.
    EXPECT_EQ(search(dos, "D:\\SUBDIR\\*.*", 30),
              (std::map<std::string, int>{{".", 16}, {"..", 16}, {"INNER.DAT", 32}}));
    // Without a label in the map, the root has none.
    Dos plain = makeDos(std::nullopt);
    EXPECT_EQ(search(plain, "D:\\*.*", 30).count("CATALOGD.ISK"), 0u);
}

// A search that asks for names and kinds alone finds what a full search finds, with the
// same directory and hidden bits; regular files and directories are taken from the listing
// without their status (no size), links are looked at as a full search looks at them.
TEST_F(DosTreeTest, NamesAndKindsSearchFindsTheSameEntriesWithoutTheirStatus) {
    // Archive and read-only bits are masked away before the comparison, since the short search
    // does not read the status that tells whether a file may be written. The map is taken by
    // value, so the caller's copy stays as it was.
    auto kinds = [](std::map<std::string, int> found) {
        for (auto& [name, attr] : found) attr &= dosattr::kDirectory | dosattr::kHidden;
        return found;
    };
    Dos dos = makeDos();
    for (int mask : {0, 16, 30}) {
        const auto full = search(dos, "D:\\*.*", mask);
        EXPECT_EQ(kinds(search(dos, "D:\\*.*", mask | kSearchNamesAndKinds)), kinds(full)) << mask;
    }
    // README.TXT is 10 bytes long but shows 0, because its status is not read. LINK.TXT shows the
    // 10 bytes of its target, because a link has to be looked at to learn its kind.
    const std::pair<const char*, uint32_t> sizes[] = {
        {"D:\\README.TXT", 0}, {"D:\\LINK.TXT", 10}, {"D:\\SUBDIR", 0}};
    for (const auto& [path, size] : sizes) {
        SearchState s;
        ASSERT_EQ(dos.findFirst(path, 16 | kSearchNamesAndKinds, s), 0) << path;
        EXPECT_EQ(s.current.size, size) << path;
        ASSERT_EQ(dos.findFirst(path, 16, s), 0) << path;
        EXPECT_EQ(s.current.size, std::string(path) == "D:\\SUBDIR" ? 0u : 10u) << path;
    }
}

TEST_F(DosTreeTest, AliasesAreStableAndOpenTheirOwnFiles) {
    Dos dos = makeDos();
    std::map<std::string, int> first = search(dos, "D:\\*.*", 0);
    EXPECT_EQ(search(dos, "D:\\*.*", 0), first);
    // A second machine has no state from the first, so equal results show that the names come from
    // the directory alone.
    Dos again = makeDos();
    EXPECT_EQ(search(again, "D:\\*.*", 0), first);

    const std::map<std::string, std::string> contents = {
        {"SAME.TXT", "SAME.TXT"},
        {aliasOf("Same.txt"), "Same.txt"},
        {"MYFILE~1.TXT", "MYFILE~1.TXT"},
        {aliasOf("my file.txt"), "my file.txt"},
        {aliasOf("Long File Name.text"), "Long File Name.text"},
        {"notes.TXT", "notes.txt"},
        {"link.txt", "README.TXT"},
        {aliasOf(".hidden"), ".hidden"},
        {"MixedCase.Doc", "MixedCase.Doc"},
        {"long file name.TEXT", "Long File Name.text"},  // the one host name of any case
    };
    // The content is the host name, so a DOS name that opened its neighbour, such as SAME.TXT for
    // Same.txt, would read the wrong text.
    for (const auto& [dosName, content] : contents) {
        TextFile f(dos, "D:\\" + dosName, TextFile::Mode::Input);
        EXPECT_EQ(f.lineInput(), content) << dosName;
    }
    // The path comes back in DOS form: each part in upper case, or as its alias where the host
    // name does not fit.
    EXPECT_EQ(dos.fullDosPath("d:\\subdir\\Inner.DAT"), "D:\\SUBDIR\\INNER.DAT");
    EXPECT_EQ(dos.fullDosPath("D:\\my file.txt"), "D:\\" + aliasOf("my file.txt"));
}

TEST_F(DosTreeTest, EntrySizesAndDates) {
    Dos dos = makeDos();
    fs::path big = root_ / "big.bin";
    writeHost(big, "");
    // 5,000,000,000 is more than 32 bits can hold, so the size is expected to stop at 0xFFFFFFFF
    // and not to wrap round to a small number.
    fs::resize_file(big, 5'000'000'000ULL);  // sparse
    std::tm tm{};
    tm.tm_year = 88;
    tm.tm_mon = 11;
    tm.tm_mday = 21;
    tm.tm_hour = 14;
    tm.tm_min = 2;
    tm.tm_sec = 34;
    tm.tm_isdst = -1;
    utimbuf times{mktime(&tm), mktime(&tm)};
    utime((root_ / "README.TXT").c_str(), &times);

    struct Case {
        const char* pattern;
        uint32_t size;
    };
    for (const Case& c : {Case{"D:\\BIG.BIN", 0xFFFFFFFFu}, Case{"D:\\README.TXT", 10},
                          Case{"D:\\LINK.TXT", 10}, Case{"D:\\BROKEN", 0}}) {
        SearchState s;
        ASSERT_EQ(dos.findFirst(c.pattern, 0, s), 0) << c.pattern;
        EXPECT_EQ(s.current.size, c.size) << c.pattern;
    }
    SearchState s;
    ASSERT_EQ(dos.findFirst("D:\\SUBDIR", 16, s), 0);
    EXPECT_EQ(s.current.size, 0u);
    EXPECT_EQ(s.current.attr, dosattr::kDirectory);
    ASSERT_EQ(dos.findFirst("D:\\README.TXT", 0, s), 0);
    EXPECT_EQ(s.current.date, (8 << 9) | (12 << 5) | 21);
    // The hour is shifted by 11 and the minute by 5, and the seconds are stored in steps of two,
    // so 34 becomes 17.
    EXPECT_EQ(s.current.time, (14 << 11) | (2 << 5) | 17);
}

TEST_F(DosTreeTest, SearchResults) {
    Dos dos = makeDos();
    SearchState s;
    // The codes returned are DOS's own: 2 when nothing matches, 3 when the directory cannot be
    // reached, and 18 when a search that found something has run out.
    EXPECT_EQ(dos.findFirst("D:\\*.XYZ", 0, s), 2);
    EXPECT_EQ(dos.findFirst("D:\\NOSUCH\\*.*", 0, s), 3);
    EXPECT_EQ(dos.findFirst("D:\\OUTLINK\\*.*", 30, s), 3);  // leads out of the drive
    EXPECT_EQ(dos.findFirst("D:\\INLINK\\*.DAT", 0, s), 0);
    EXPECT_EQ(s.current.name, "INNER.DAT");
    EXPECT_EQ(dos.findNext(s), 18);
    // Run out, the search holds its entries no longer, the last one found stays current,
    // and it keeps answering "no more files".
    EXPECT_EQ(s.rest, nullptr);
    EXPECT_EQ(s.current.name, "INNER.DAT");
    EXPECT_EQ(dos.findNext(s), 18);
    // A letter that is not mapped answers "invalid drive"; a mapped drive that is not ready
    // (its floppy taken out) is the critical error.
    for (const char* pattern : {"A:\\*.*", "Q:\\*.*", "Q:*.*", "Q:\\SUB\\*.*"}) {
        EXPECT_EQ(dos.findFirst(pattern, 30, s), Dos::kInvalidDrive) << pattern;
        EXPECT_EQ(s.rest, nullptr);
    }
    // A: is mapped here, but its host directory does not exist. That raises a DosError, where an
    // unmapped letter only returns a code.
    Dos withEmptyA({{0, {tmp_.path() / "no-floppy", {}}}, {kDriveC, {tmp_.path(), {}}}}, kDriveC,
                   tmp_.path());
    EXPECT_EQ(dosErrorOf([&] { withEmptyA.findFirst("A:\\*.*", 30, s); }), doserr::kDiskNotReady);

    // A file made after a listing is found at once, by name and by a search.
    EXPECT_EQ(dos.findFirst("D:\\*.NEW", 0, s), 2);
    writeHost(root_ / "fresh.new", "x");
    EXPECT_EQ(dos.findFirst("D:\\*.NEW", 0, s), 0);
    EXPECT_TRUE(fileExists(dos, "D:\\FRESH.NEW"));
}

// A search goes through the names its directory had at its start, each looked at as the
// search reaches it: a file removed before it is reached is not found, one made meanwhile
// is not either, and a new listing of the directory (the cache's) leaves the search whole.
TEST_F(DosTreeTest, ASearchGoesOnThroughTheNamesItStartedWith) {
    Dos dos = makeDos();
    std::map<std::string, int> expected = search(dos, "D:\\*.*", 0);
    SearchState s;
    ASSERT_EQ(dos.findFirst("D:\\*.*", 0, s), 0);
    std::map<std::string, int> found = {{s.current.name, s.current.attr}};
    // The test needs notes.txt to lie still ahead. Upper-case names sort before it, so the first
    // entry found is another one.
    ASSERT_NE(s.current.name, "NOTES.TXT");  // in byte order of the host names: not first
    fs::remove(root_ / "notes.txt");
    // "zz new.txt" sorts after every name in the tree, so a search reading the live directory
    // would still come to it.
    writeHost(root_ / "zz new.txt", "new");
    // No file answers to this name, so the path is made from the drive's directory and the name as
    // given.
    EXPECT_EQ(dos.hostPath("D:\\ZZNEWX.TXT"), root_ / "ZZNEWX.TXT");  // the folder listed anew
    EXPECT_EQ(dos.hostPath("D:\\" + aliasOf("zz new.txt")), root_ / "zz new.txt");
    while (dos.findNext(s) == 0) found[s.current.name] = s.current.attr;
    expected.erase("NOTES.TXT");
    EXPECT_EQ(found, expected);
}

TEST_F(DosTreeTest, CurrentDirectoryChangesStayOnTheDrive) {
    Dos dos = makeDos();
    dos.selectDrive(kDriveD);
    EXPECT_EQ(dos.currentDir(), "");
    // path -> accepted, current directory afterwards
    struct Case {
        const char* path;
        bool ok;
        const char* dir;
    };
    // The rows run in order, each from where the one before it ended. A refused change leaves the
    // directory alone. The directory is written without drive or leading backslash, so the root is
    // empty, and INLINK keeps its own name instead of that of SubDir.
    const Case cases[] = {
        {"subdir", true, "SUBDIR"}, {"..", true, ""},
        {"..\\..\\..", true, ""},   {"\\SUBDIR\\.", true, "SUBDIR"},
        {"\\", true, ""},           {"NOSUCH", false, ""},
        {"README.TXT", false, ""},  {"OUTLINK", false, ""},
        {"INLINK", true, "INLINK"}, {"D:\\", true, ""},
        {"..\\OUTLINK", false, ""}, {"A:\\", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos.changeDir(c.path), c.ok) << c.path;
        EXPECT_EQ(dos.currentDir(), c.dir) << c.path;
    }
    // .. never climbs above the drive's host directory.
    EXPECT_EQ(dos.hostPath("..\\..\\README.TXT"), root_ / "README.TXT");
    EXPECT_EQ(dos.hostDir(), root_);
    // Each drive keeps its own directory; C: still is where the machine started.
    EXPECT_TRUE(dos.changeDir("D:SUBDIR"));
    EXPECT_EQ(dos.currentDir(kDriveC), "");
    EXPECT_EQ(dos.hostPath("C:X.DAT"), tmp_.path() / "X.DAT");
    EXPECT_TRUE(dos.makeDir("NEWDIR"));
    EXPECT_FALSE(dos.makeDir("NEWDIR"));
    EXPECT_FALSE(dos.makeDir("NOSUCH\\X"));
    EXPECT_TRUE(fs::is_directory(root_ / "SubDir" / "NEWDIR"));
}

// A start directory deeper than DOS can hold is reached through a drive of its own, the
// last free letter, where the programs' paths from the current directory fit.
TEST(DosTest, ADeepStartDirectoryGetsADriveOfItsOwn) {
    struct Case {
        int levels;        // of 7-character names: 8 characters each in the DOS path
        bool zMapped;      // Z: is taken
        int currentDrive;  // afterwards
    };
    const Case cases[] = {
        {8, false, kDriveC},  // 63 characters: as DOS allows
        {9, false, 25},       // 71 characters: Z:
        {9, true, 24},        // Y:
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        TempDir tmp;
        fs::path start = tmp.path();
        std::string dosDir;
        for (int i = 0; i < c.levels; ++i) {
            start /= "fffffff";
            // The backslash goes between names only, so n levels take 8n - 1 characters: 63 for
            // eight and 71 for nine.
            dosDir += (i ? "\\" : "") + std::string("FFFFFFF");
        }
        fs::create_directories(start);
        DriveMap drives{{kDriveC, {tmp.path(), {}}}};
        if (c.zMapped) drives[25] = {tmp.path(), {}};
        Dos dos(drives, kDriveC, start);
        EXPECT_EQ(dos.currentDrive(), c.currentDrive);
        // C: keeps the full directory even where it is too long for DOS; the extra drive is one
        // more way to the same place.
        EXPECT_EQ(dos.currentDir(kDriveC), dosDir);
        // The start path is made canonical for the comparison, because the temporary directory may
        // itself be reached through a link.
        EXPECT_EQ(dos.hostDir(), fs::canonical(start));
        const std::string letter(1, static_cast<char>('A' + c.currentDrive));
        // On the extra drive the start directory is the root, so the path is just Z:\BBSLISTS or
        // Y:\BBSLISTS. On C: the 63 characters come in between.
        EXPECT_EQ(dos.fullDosPath("BBSLISTS"),
                  letter + ":\\" + (c.currentDrive == kDriveC ? dosDir + "\\" : "") + "BBSLISTS");
        EXPECT_TRUE(dos.makeDir("BBSLISTS"));
        EXPECT_TRUE(fs::is_directory(start / "BBSLISTS"));
    }
}

TEST_F(DosTreeTest, ErrorNumbersWhereTheyBelong) {
    Dos dos = makeDos();
    struct Case {
        const char* what;
        std::function<void()> action;
        int code;
    };
    // These are BASIC's run-time error numbers carried by DosError, not the DOS codes that
    // findFirst returns. An unmapped drive is 71 here, while a search on it returns kInvalidDrive.
    const Case cases[] = {
        {"missing file", [&] { TextFile(dos, "D:\\MISSING.TXT", TextFile::Mode::Input); }, 53},
        {"missing dir", [&] { TextFile(dos, "D:\\NODIR\\X.TXT", TextFile::Mode::Output); }, 76},
        {"file as dir", [&] { dos.hostPath("D:\\README.TXT\\X"); }, 76},
        {"unmapped", [&] { TextFile(dos, "A:\\X.TXT", TextFile::Mode::Output); }, 71},
        {"bad name", [&] { dos.hostPath("D:\\BAD*NAME.TXT"); }, 64},
        {"past end",
         [&] {
             TextFile f(dos, "D:\\README.TXT", TextFile::Mode::Input);
             f.lineInput();
             // README.TXT is a single line without a line end. The first read returns it whole and
             // the second has nothing left.
             f.lineInput();
         },
         62},
        {"delete missing", [&] { deleteFile(dos, "D:\\MISSING.TXT"); }, 53},
    };
    for (const Case& c : cases) EXPECT_EQ(dosErrorOf(c.action), c.code) << c.what;
    // The first case above has shown that this open throws, so only the name is checked here: the
    // error carries the DOS path and not the host path.
    try {
        TextFile(dos, "D:\\MISSING.TXT", TextFile::Mode::Input);
    } catch (const DosError& e) {
        EXPECT_EQ(e.name(), "D:\\MISSING.TXT");
    }
}

TEST_F(DosTreeTest, FileLinksLeadingOutOfTheDriveAreRefused) {
    const fs::path secret = outside_.path() / "secret.txt";
    writeHost(secret, std::string(1221, 's'));
    // 400 days after the start of 1980 falls in February 1981. The links are made now, so a
    // listing that took its date from the target would be seen at once.
    utimbuf old{315532800 + 86400 * 400, 315532800 + 86400 * 400};  // 1981
    utime(secret.c_str(), &old);
    fs::create_symlink(secret, root_ / "outfile");
    // The same target written with "..", so looking at absolute targets alone would not catch it.
    fs::create_symlink(fs::relative(secret, root_), root_ / "outrel");
    // An append creates a file that is missing. Following this link would therefore make a file
    // outside the drive, which the check after the loop looks for.
    fs::create_symlink(outside_.path() / "made.txt", root_ / "outnew");  // not there yet
    // This link and the next have targets that look local. They leave the drive only through
    // outfile, so the whole chain has to be followed.
    fs::create_symlink("outfile", root_ / "chain");
    fs::create_symlink("SubDir/../outfile", root_ / "viadir");
    fs::create_symlink("SubDir/inner.dat", root_ / "infile");
    Dos dos = makeDos();
    // name -> whether it may be opened
    const std::pair<const char*, bool> cases[] = {
        {"OUTFILE", false}, {"OUTREL", false}, {"OUTNEW", false},
        {"CHAIN", false},   {"VIADIR", false}, {"INFILE", true},
    };
    for (const auto& [name, allowed] : cases) {
        std::string path = std::string("D:\\") + name;
        // dosErrorOf gives 0 when the action throws nothing, so one expected value serves both
        // kinds of link.
        int refused = allowed ? 0 : doserr::kPermissionDenied;
        EXPECT_EQ(fileExists(dos, path), allowed) << name;
        EXPECT_EQ(dosErrorOf([&] { TextFile(dos, path, TextFile::Mode::Input); }), refused) << name;
        EXPECT_EQ(dosErrorOf([&] { TextFile(dos, path, TextFile::Mode::Append); }), refused)
            << name;
        EXPECT_EQ(dosErrorOf([&] { RandomFile(dos, path, 8); }), refused) << name;
        // Listed as the link itself, never with its target's size and date.
        SearchState s;
        ASSERT_EQ(dos.findFirst(path, 0, s), 0) << name;
        std::string host = name;
        // tolower needs a value in the range of unsigned char, hence the cast before the call.
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        struct stat link {};
        ASSERT_EQ(lstat((root_ / host).c_str(), &link), 0) << name;
        // 5 is the length of "inner". It also shows that opening INFILE for append and as a random
        // file left its content alone.
        EXPECT_EQ(s.current.size, allowed ? 5u : 0u) << name;
        EXPECT_EQ(s.current.date, packDosDate(allowed ? time(nullptr) : link.st_mtime)) << name;
    }
    EXPECT_FALSE(fs::exists(outside_.path() / "made.txt"));
    // Read back through the host, to show that none of the refused opens changed the target.
    std::ifstream in(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(1221, 's'));
}

TEST_F(DosTreeTest, ReadOnlyAttributeSaysWhetherTheUserMayWriteTheFile) {
    const bool root = getuid() == 0;  // root may write any file that has a write bit
    struct Case {
        const char* name;
        mode_t mode;
        int attr;
    };
    // A file without any write bit is read-only whoever runs the test. In OTHERS.W the owner's own
    // bits decide, though group and others may write, so a check for just any write bit would give
    // the wrong answer.
    const Case cases[] = {
        {"OWN.RW", 0644, 32},
        {"OWN.W", 0200, 32},
        {"NOBODY.W", 0444, 33},
        {"OTHERS.W", 0466, root ? 32 : 33},  // others may write it, its owner may not
    };
    for (const Case& c : cases) {
        writeHost(root_ / "SubDir" / c.name, "x");
        // The mode is set after the content is written, since a file of mode 0444 could not be
        // opened for writing by an ordinary user. chmod also is not cut down by the umask.
        chmod((root_ / "SubDir" / c.name).c_str(), c.mode);
    }
    Dos dos = makeDos();
    const std::map<std::string, int> found = search(dos, "D:\\SUBDIR\\*.*", 0);
    for (const Case& c : cases) EXPECT_EQ(found.at(c.name), c.attr) << c.name;
}

TEST_F(DosTreeTest, ReadOnlyDirectoryRefusesWrites) {
    Dos dos = makeDos();
    ReadOnlyDir readOnly(root_ / "SubDir");
    if (!readOnly.effective()) GTEST_SKIP() << "no way to make a directory read-only here";
    EXPECT_EQ(dosErrorOf([&] { TextFile(dos, "D:\\SUBDIR\\NEW.TXT", TextFile::Mode::Output); }),
              doserr::kPermissionDenied);
    // Removing a file needs write permission on its directory, not on the file, so this fails
    // although INNER.DAT itself can be written.
    EXPECT_EQ(dosErrorOf([&] { deleteFile(dos, "D:\\SUBDIR\\INNER.DAT"); }),
              doserr::kPermissionDenied);
    // makeDir reports a refusal by returning false, unlike the open and the delete above, which
    // throw.
    EXPECT_FALSE(dos.makeDir("D:\\SUBDIR\\X"));
    // The directory can still be read.
    TextFile in(dos, "D:\\SUBDIR\\INNER.DAT", TextFile::Mode::Input);
    EXPECT_EQ(in.lineInput(), "inner");
}

TEST_F(DosTreeTest, VolumeLabels) {
    TempDir other;
    fs::create_directories(other.path() / "ro");
    // E: (4) is an ordinary directory without a label, F: (5) is made read-only further down, and
    // the host directory of G: (6) does not exist.
    Dos dos({{kDriveC, {tmp_.path(), {}}},
             {kDriveD, {root_, "OLDLABELXY"}},
             {4, {other.path(), {}}},
             {5, {other.path() / "ro", {}}},
             {6, {other.path() / "gone", {}}}},
            kDriveC, tmp_.path());
    // Creating a label never replaces one. The call returns a nonzero code and the old label
    // stays, as the next line checks.
    EXPECT_NE(dos.createVolumeLabel(kDriveD, "NEWLABEL.ABC"), 0);  // has one already
    EXPECT_EQ(dos.volumeLabel(kDriveD), "OLDLABELXY");
    EXPECT_NE(dos.createVolumeLabel(4, "BAD*ONE"), 0);
    EXPECT_FALSE(dos.volumeLabel(4));
    EXPECT_EQ(dos.createVolumeLabel(4, "NEWLABEL.ABC"), 0);  // a plain host directory
    EXPECT_EQ(dos.volumeLabel(4), "NEWLABELABC");
    EXPECT_EQ(dosErrorOf([&] { dos.createVolumeLabel(kDriveA, "X"); }), doserr::kDiskNotReady);
    EXPECT_EQ(dosErrorOf([&] { dos.createVolumeLabel(6, "X"); }), doserr::kDiskNotReady);
    {
        ReadOnlyDir readOnly(other.path() / "ro");
        if (readOnly.effective()) {
            EXPECT_EQ(dosErrorOf([&] { dos.createVolumeLabel(5, "X"); }),
                      doserr::kPermissionDenied);
        }
    }
    // The old label has to be given in its dotted form, so OLDLABELXY answers to OLDLABEL.XY. A
    // wrong old name or a bad new one changes nothing.
    EXPECT_NE(dos.renameVolumeLabel(kDriveD, "WRONG", "NEWLABEL.ABC"), 0);
    EXPECT_NE(dos.renameVolumeLabel(kDriveD, "OLDLABEL.XY", "BAD*ONE"), 0);
    // The missing drive gives a returned code here, where createVolumeLabel throws for the same
    // drive.
    EXPECT_NE(dos.renameVolumeLabel(6, "X", "Y"), 0);
    EXPECT_EQ(dos.renameVolumeLabel(kDriveD, "OLDLABEL.XY", "NEWLABEL.ABC"), 0);
    EXPECT_EQ(dos.volumeLabel(kDriveD), "NEWLABELABC");
    SearchState s;
    // Mask 8 asks for the label alone, and the search shows the new one with the dot put back
    // after the eighth character.
    ASSERT_EQ(dos.findFirst("D:\\*.*", 8, s), 0);
    EXPECT_EQ(s.current.name, "NEWLABEL.ABC");
}

TEST_F(DosTreeTest, FreeSpaceInDosTerms) {
    Dos dos = makeDos();
    dos.selectDrive(kDriveD);
    // 0 stands for the current drive, which is D:, and 4 names D: directly, so both ask about the
    // same one.
    for (int number : {0, kDriveD + 1}) {
        std::optional<FreeSpace> fs = dos.freeSpace(number);
        ASSERT_TRUE(fs) << number;
        EXPECT_EQ(fs->bytesPerSector, 512);
        // Widened to 64 bits first, so that the product is not worked out in a narrower type.
        uint64_t bytes = uint64_t{fs->sectorsPerCluster} * fs->freeClusters * fs->bytesPerSector;
        EXPECT_GT(bytes, 0u);
        // The largest product is 64 sectors * 65535 clusters * 512 bytes = 2,147,450,880, just
        // under 2 GB.
        EXPECT_LE(bytes, 2147450880u);
    }
    EXPECT_FALSE(dos.freeSpace(kDriveA + 1));
    // Z: is 26, so 27 is past the last drive and gives no value, as the unmapped A: does.
    EXPECT_FALSE(dos.freeSpace(27));
}

// The factors hold 2 GB at most and whole clusters; the bytes themselves are kept whole.
TEST(FreeSpace, FactorsAndTheWholeCount) {
    struct Case {
        uint64_t free;
        uint16_t sectorsPerCluster, clusters;
        uint64_t factorBytes;
    } cases[] = {
        {0, 1, 0, 0},
        {1000, 1, 1, 512},
        {33'553'920, 1, 65535, 33'553'920},
        {33'554'944, 2, 32768, 33'554'432},
        {104'857'700, 4, 51200, 104'857'600},
        {68'719'476'736, 64, 65535, 2'147'450'880},
    };
    // The cluster grows when the count would pass 65535. 33,554,944 bytes are 65537 sectors, so
    // two go to a cluster, and the 32768.5 clusters are cut to 32768, which makes 33,554,432
    // bytes. At 64 sectors the cluster stops growing and the count is held at 65535.
    for (const Case& c : cases) {
        const FreeSpace space = dosFreeSpace(c.free);
        EXPECT_EQ(space.sectorsPerCluster, c.sectorsPerCluster) << c.free;
        EXPECT_EQ(space.freeClusters, c.clusters) << c.free;
        EXPECT_EQ(space.bytesPerSector, 512) << c.free;
        EXPECT_EQ(space.factorBytes(), c.factorBytes) << c.free;
        EXPECT_EQ(space.bytes(), c.free) << c.free;
    }
    // Without a count of its own (a FAT12 or FAT16 disk), the factors are the free space.
    const FreeSpace floppy{2, 354, 512};
    EXPECT_EQ(floppy.bytes(), 362'496u);
    EXPECT_EQ(floppy.factorBytes(), 362'496u);
}

}  // namespace
}  // namespace zebdex
