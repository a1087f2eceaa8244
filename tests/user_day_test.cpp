// Users' days with the whole suite from ZEBDEX's main menu on the scripted machine: two
// folders and a diskette image read, the catalog sorted, browsed from a start letter, a
// comment edited, folders compared after files were added, a folder updated with F10, a
// volume deleted, the catalog printed to PRNTLIST.DAT; a diskette catalogued again and its
// comments merged back; records marked for deletion met by the compares and the update;
// two catalogs archived and restored. Each step is what a user types at the menu; the
// files the programs hand on to one another are checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/chain.h"
#include "core/library.h"
#include "core/machine/dosname.h"
#include "core/machine/process.h"
#include "support/catalog_records.h"
#include "support/config_records.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"
#include "support/zebcomp_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

struct HostFile {
    std::string name;
    size_t size;
};

// Files of the given sizes in a folder, all last written on 1990-03-04.
void folderFiles(const fs::path& dir, const std::vector<HostFile>& files) {
    fs::create_directories(dir);
    for (const HostFile& f : files) {
        writeHostFile(dir / f.name, std::string(f.size, 'x'));
        setWriteTime(dir / f.name, 1990, 3, 4);
    }
}

// Keys from the main menu that read C:\WORK as WORK1, C:\GAMES as GAMES and the diskette
// in A: (labelled ARCHIVE), then go back to the menu and sort the catalog.
const char kReadAndSort[] =
    "1<ENTER>C:\\WORK<ENTER>WORK1<ENTER><CTRL-END>C:\\GAMES<ENTER>GAMES<ENTER>"
    "<CTRL-END>A:<ENTER><ENTER><ESC><WAIT>2<WAIT>";

// The suite on a scripted machine: C:\WORK and C:\GAMES are folders of C:, A: is a FAT
// diskette image, the sort utility is GNU sort.
class UserDay {
  public:
    UserDay() {
        registerSuite(launcher_);
        launcher_.chain().colours = buildColourTable(3);
        sm_.write("ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0", "0"), "", "",
                                        cfgRecord4({"", "", "MYCAT", "sort", "<", ">"})));
        folderFiles(
            sm_.file("WORK"),
            {{"ZETA.TXT", 10}, {"ALPHA.DOC", 20}, {"BRAVO.EXE", 30}, {"Report 1990.txt", 15}});
        folderFiles(sm_.file("GAMES"), {{"CHESS.EXE", 40}, {"ZORK.DAT", 50}, {"BRAVO.EXE", 60}});
    }
    bool imageMade() const { return !image_.empty(); }

    // Runs the suite from the main menu with the keys until it ends or waits for more.
    void run(const std::string& keys) {
        sm_.keys(keys);
        sm_.run(launcher_, "ZEBDEX");
    }
    ScriptedMachine& m() { return sm_; }
    std::string text(int row, int col, int len) { return sm_.screen().text(row, col, len); }
    int beeps() { return sm_.console().beeps; }
    // The catalog's records (80 bytes each).
    std::vector<std::string> catalog() { return records("FILCAT.DTA", 80); }
    // NOBUP.DTA's records (48 bytes each): the names ZEBCOMP found in no volume, each with
    // its directory, and the end record.
    std::vector<std::string> notBackedUp() { return records("NOBUP.DTA", 48); }

  private:
    std::vector<std::string> records(const std::string& file, size_t length) {
        const std::string bytes = sm_.read(file);
        EXPECT_EQ(bytes.size() % length, 0u) << file;
        std::vector<std::string> out;
        for (size_t at = 0; at + length <= bytes.size(); at += length)
            out.push_back(bytes.substr(at, length));
        return out;
    }

    TempDir images_;
    fs::path image_ = makeDatedFatImage(
        images_.path(), "archive.img", "ARCHIVE",
        {{"ALPHA.DOC", "alpha on disk"}, {"MOVIE.AVI", std::string(5000, 'm')}, {"NOTES.TXT", "n"}},
        1995, 6, 7);
    ScriptedMachine sm_{"", {{0, {image_, {}}}}};
    Launcher launcher_{sm_.machine()};
};

std::string work(const std::string& name, const std::string& size) {
    return catalogRecord({.name = name, .label = "WORK1", .size = size, .date = "03/04/90"});
}
std::string games(const std::string& name, const std::string& size) {
    return catalogRecord({.name = name, .label = "GAMES", .size = size, .date = "03/04/90"});
}
std::string archive(const std::string& name, const std::string& size,
                    const std::string& comment = "") {
    return catalogRecord(
        {.name = name, .label = "ARCHIVE", .comment = comment, .size = size, .date = "06/07/95"});
}

// A start letter in ZEBLIST, typed at the search menu or after F10 in the browser: the
// record the browse opens at, and the beeps of a letter that is not in the index.
struct StartLetter {
    const char* keys;  // after "3" at the main menu
    const char* top;   // the name on the list's first line; empty: no list drawn
    const char* status;
    int beeps;
};

void expectStartLetters(UserDay& day, const std::vector<StartLetter>& cases) {
    for (const StartLetter& c : cases) {
        SCOPED_TRACE(c.keys);
        const int before = day.beeps();
        day.run(std::string("3<IDLE>") + c.keys);
        EXPECT_EQ(day.text(2, 4, 12), padRight(c.top, 12));
        EXPECT_EQ(day.text(16, 13, 12), padRight(c.status, 12));
        EXPECT_EQ(day.beeps() - before, c.beeps);
    }
}

// The page of PRNTLIST.DAT that lists the records.
std::string printList(const std::vector<std::string>& records) {
    const CatalogRecord first = CatalogRecord::fromBytes(records.front());
    const CatalogRecord last = CatalogRecord::fromBytes(records.back());
    std::string text = std::string(6, ' ') + first.name + std::string(41, ' ') + last.name +
                       "\r\n  \r\n  \r\n  \r\n" +
                       "               Cataloged Files of MYCAT             Page 1 of 1\r\n  \r\n";
    for (const std::string& bytes : records) {
        const CatalogRecord r = CatalogRecord::fromBytes(bytes);
        text += r.name + r.size + "  " + r.date + "  " + r.label + "  " + r.comment + "\r\n";
    }
    return text;
}

TEST(UserDay, ReadSortBrowseCommentCompareUpdateDeleteAndPrint) {
    UserDay day;
    ASSERT_TRUE(day.imageMade());

    // The long names of C:\WORK have their aliases; that of the first must stay when the
    // second joins it in the folder.
    const std::string report1990 = work(aliasOf("Report 1990.txt"), "     15");
    const std::string report1989 = work(aliasOf("Report 1989.txt"), "     16");
    ASSERT_NE(report1990.substr(0, 12), report1989.substr(0, 12));

    // Read and sort: records in name order, equal names in the order they were read.
    day.run(kReadAndSort);
    std::vector<std::string> catalog = {
        work("ALPHA   .DOC", "     20"),    archive("ALPHA   .DOC", "     13"),
        work("BRAVO   .EXE", "     30"),    games("BRAVO   .EXE", "     60"),
        games("CHESS   .EXE", "     40"),   archive("MOVIE   .AVI", "   5000"),
        archive("NOTES   .TXT", "      1"), report1990,
        work("ZETA    .TXT", "     10"),    games("ZORK    .DAT", "     50")};
    EXPECT_EQ(day.catalog(), catalog);
    EXPECT_EQ(day.m().read("VOLIST"),
              "VOLUMES\r\nWORK1          \r\nGAMES          \r\nARCHIVE     355K\r\n");
    EXPECT_EQ(day.m().read("SEARCH.PTR"),
              "A, 1\r\nB, 3\r\nC, 5\r\nM, 6\r\nN, 7\r\nR, 8\r\nZ, 9\r\n");
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 1), "0");

    // Browsing and searching from a start letter. A letter not in the index opens at the
    // first record of the letter before it, with a beep; one before every letter at the top.
    expectStartLetters(day, {
                                {"1<ENTER><ENTER>M", "MOVIE   .AVI", "", 0},
                                {"1<ENTER><ENTER>D", "CHESS   .EXE", "", 1},
                                {"1<ENTER><ENTER>Z", "ZETA    .TXT", "", 0},
                                {"1<ENTER><ENTER>0", "", "TOP of file.", 2},
                                {"1<ENTER><ENTER> <F10>N", "NOTES   .TXT", "", 0},
                                {"4GAMES<ENTER><ENTER>C", "CHESS   .EXE", "", 0},
                                {"4GAMES<ENTER><ENTER>C<DOWN>", "ZORK    .DAT", "", 0},
                                {"1ALPHA<ENTER><ENTER>B", "BRAVO   .EXE", "END of file.", 1},
                            });

    // A comment typed on the record found, kept in USER.DAT too.
    day.run("3<IDLE>1MOVIE<ENTER>YMHoliday film<ENTER>Y<ESC>");
    catalog[5] = archive("MOVIE   .AVI", "   5000", "Holiday film");
    EXPECT_EQ(day.catalog(), catalog);
    EXPECT_EQ(day.m().read("USER.DAT"), padRight("MOVIE   .AVI Holiday film", 53) + "\r\n");
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 2), "01");

    // Files added to C:\WORK: the compare lists those whose names are in no volume.
    folderFiles(day.m().file("WORK"),
                {{"NEW.TXT", 5}, {"NOTES.TXT", 7}, {"ALPHA.BAK", 8}, {"Report 1989.txt", 16}});
    const char kCompareWork[] = "5<IDLE>C:\\WORK<ENTER>END<ENTER>N<WAIT><ESC>";
    day.run(kCompareWork);
    EXPECT_EQ(day.notBackedUp(),
              (std::vector<std::string>{
                  nobupRecord("ALPHA   .BAK", "C:\\WORK"), nobupRecord("NEW     .TXT", "C:\\WORK"),
                  nobupRecord(report1989.substr(0, 12), "C:\\WORK"), kNobupEnd}));

    // C:\WORK read again as WORK1 and updated with F10: its new files are added, and after
    // the sort nothing of it is left to back up.
    day.run("1<ENTER>C:\\WORK<ENTER>WORK1<F10><WAIT><ESC><WAIT>");
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 1), "1");
    day.run("2<WAIT>");
    catalog = {work("ALPHA   .BAK", "      8"),
               work("ALPHA   .DOC", "     20"),
               archive("ALPHA   .DOC", "     13"),
               work("BRAVO   .EXE", "     30"),
               games("BRAVO   .EXE", "     60"),
               games("CHESS   .EXE", "     40"),
               archive("MOVIE   .AVI", "   5000", "Holiday film"),
               work("NEW     .TXT", "      5"),
               archive("NOTES   .TXT", "      1"),
               work("NOTES   .TXT", "      7"),
               std::min(report1989, report1990),
               std::max(report1989, report1990),
               work("ZETA    .TXT", "     10"),
               games("ZORK    .DAT", "     50")};
    EXPECT_EQ(day.catalog(), catalog);
    EXPECT_EQ(day.m().read("SEARCH.PTR"),
              "A, 1\r\nB, 4\r\nC, 6\r\nM, 7\r\nN, 8\r\nR, 11\r\nZ, 13\r\n");
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 1), "0");
    day.run(kCompareWork);
    EXPECT_EQ(day.notBackedUp(), std::vector<std::string>{kNobupEnd});

    // GAMES deleted (the second volume): its records and its line go, the index is that of
    // the records kept, and its files are now to be backed up unless another volume has
    // them.
    day.run("6<IDLE><DOWN><F1><F2><WAIT>");
    catalog.erase(catalog.begin() + 13);
    catalog.erase(catalog.begin() + 5);
    catalog.erase(catalog.begin() + 4);
    EXPECT_EQ(day.catalog(), catalog);
    EXPECT_EQ(day.m().read("VOLIST"),
              "VOLUMES         \r\nWORK1           \r\nARCHIVE     355K\r\n");
    EXPECT_EQ(day.m().read("SEARCH.PTR"), "A, 1\r\nB, 4\r\nM, 5\r\nN, 6\r\nR, 9\r\nZ, 11\r\n");
    day.run("5<IDLE>C:\\GAMES<ENTER>END<ENTER>N<WAIT><ESC>");
    EXPECT_EQ(day.notBackedUp(),
              (std::vector<std::string>{nobupRecord("CHESS   .EXE", "C:\\GAMES"),
                                        nobupRecord("ZORK    .DAT", "C:\\GAMES"), kNobupEnd}));
    expectStartLetters(day, {
                                {"1<ENTER><ENTER>C", "BRAVO   .EXE", "", 1},
                                {"1<ENTER><ENTER>Z", "ZETA    .TXT", "", 0},
                                {"1<ENTER><ENTER>N", "NEW     .TXT", "", 0},
                                {"4GAMES<ENTER><ENTER> ", "ALPHA   .BAK", "END of file.", 1},
                            });

    // The catalog printed to PRNTLIST.DAT as it stands at the end of the day.
    day.run("4<IDLE>C<WAIT><ESC>");
    EXPECT_EQ(day.m().read("PRNTLIST.DAT"), printList(catalog));
}

// A diskette catalogued again: its volume deleted and read anew, its files have lost their
// comments; the user's comments kept in USER.DAT come back with option Y (the user list
// sorted first with F9), the master list's with option X, and neither overwrites a comment.
TEST(UserDay, ARecataloguedDisketteGetsItsCommentsBack) {
    UserDay day;
    ASSERT_TRUE(day.imageMade());
    day.m().write("LISTA.DTA", "ALPHA   .DOC" + packText("Alpha document") + "\r\nMOVIE   .AVI" +
                                   packText("Master comment") + "\r\nNOTES   .TXT" +
                                   packText("Scratch notes") + "\r\n");
    day.run(kReadAndSort);
    day.run("3<IDLE>1ZORK<ENTER>YZLost game<ENTER>Y<ESC>");
    day.run("3<IDLE>1MOVIE<ENTER>YMHoliday film<ENTER>Y<ESC>");
    EXPECT_EQ(day.m().read("USER.DAT"), padRight("ZORK    .DAT Lost game", 53) + "\r\n" +
                                            padRight("MOVIE   .AVI Holiday film", 53) + "\r\n");

    // ARCHIVE (the third volume) deleted and the diskette read again, then sorted.
    day.run("6<IDLE><DOWN><DOWN><F1><F2><WAIT>");
    day.run("1<ENTER>A:<ENTER><ENTER><ESC><WAIT>2<WAIT>");
    std::vector<std::string> catalog = {work("ALPHA   .DOC", "     20"),
                                        archive("ALPHA   .DOC", "     13"),
                                        work("BRAVO   .EXE", "     30"),
                                        games("BRAVO   .EXE", "     60"),
                                        games("CHESS   .EXE", "     40"),
                                        archive("MOVIE   .AVI", "   5000"),
                                        archive("NOTES   .TXT", "      1"),
                                        work(aliasOf("Report 1990.txt"), "     15"),
                                        work("ZETA    .TXT", "     10"),
                                        catalogRecord({.name = "ZORK    .DAT",
                                                       .label = "GAMES",
                                                       .comment = "Lost game",
                                                       .size = "     50",
                                                       .date = "03/04/90"})};
    EXPECT_EQ(day.catalog(), catalog);
    // The volume line appended; the heading and the lines the delete padded stay as they
    // are.
    EXPECT_EQ(day.m().read("VOLIST"),
              "VOLUMES         \r\nWORK1           \r\nGAMES           \r\nARCHIVE     355K\r\n");

    // Y: the user list is unsorted, F9 sorts it into USER.DTA and the merge follows.
    day.run("Y<IDLE><F9><WAIT>");
    EXPECT_EQ(day.m().read("USER.DAT"), padRight("MOVIE   .AVI Holiday film", 53) + "\r\n" +
                                            padRight("ZORK    .DAT Lost game", 53) + "\r\n");
    EXPECT_EQ(day.m().read("USER.DTA"), padRight("MOVIE   .AVIHoliday film", 52) +
                                            padRight("ZORK    .DATLost game", 52) +
                                            padRight("END", 52));
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 2), "00");
    catalog[5] = archive("MOVIE   .AVI", "   5000", "Holiday film");
    EXPECT_EQ(day.catalog(), catalog);

    // X: the master list's comments go where there is none; of two records of one name
    // the first takes it.
    day.run("X<IDLE><WAIT>");
    catalog[0] = catalogRecord({.name = "ALPHA   .DOC",
                                .label = "WORK1",
                                .comment = "Alpha document",
                                .size = "     20",
                                .date = "03/04/90"});
    catalog[6] = archive("NOTES   .TXT", "      1", "Scratch notes");
    EXPECT_EQ(day.catalog(), catalog);

    // The comment found by a description search and printed with ALT/P.
    day.run("3<IDLE>3FILM<ENTER><ENTER> <ALT-P>");
    EXPECT_EQ(day.text(2, 4, 12), "MOVIE   .AVI");
    EXPECT_EQ(day.text(24, 5, 40), padRight("Holiday film", 40));
    EXPECT_EQ(day.m().read("LPT1.PRN"),
              " MOVIE   .AVI    5000 ARCHIVE     " + padRight("Holiday film", 40) + "\r\n");
}

// A record marked for deletion stands for a file its volume no longer holds: moved off
// the folder and found gone by an F10 update, or given up in ZEBLIST with ALT/D. The catalog
// still counts as sorted, and until the next sort drops the record the compare must not
// take it for a backup of the file where it lies now, nor may the BBS compare.
TEST(UserDay, AFileWhoseRecordIsMarkedForDeletionIsToBeBackedUp) {
    const struct {
        const char* what;
        const char* file;  // the file in C:\NEW
        const char* from;  // moved there from this folder of C:; empty: copied there
        const char* keys;  // marks its record
        size_t record;     // the marked record of the sorted catalog
    } cases[] = {
        {"moved off a folder", "ZETA.TXT", "WORK", "1<ENTER>C:\\WORK<ENTER>WORK1<F10><WAIT><ESC>",
         8},
        {"given up with ALT/D", "MOVIE.AVI", "", "3<IDLE>1MOVIE<ENTER>YM<ALT-D><ESC>", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserDay day;
        ASSERT_TRUE(day.imageMade());
        day.m().write("ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0", "0"), "C:\\BBSLISTS", "",
                                            cfgRecord4({"", "", "MYCAT", "sort", "<", ">"})));
        fs::create_directories(day.m().file("BBSLISTS"));
        day.run(kReadAndSort);
        const fs::path moved = day.m().file("NEW") / c.file;
        fs::create_directories(moved.parent_path());
        if (*c.from)
            fs::rename(day.m().file(c.from) / c.file, moved);
        else
            writeHostFile(moved, c.file);
        day.run(c.keys);
        const std::vector<std::string> catalog = day.catalog();
        ASSERT_EQ(catalog.size(), 10u);
        const CatalogRecord marked = CatalogRecord::fromBytes(catalog[c.record]);
        EXPECT_EQ(marked.comment, padRight(kDeletionMark, 40));
        EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 1), "0");

        day.run("5<IDLE>C:\\NEW<ENTER>END<ENTER>N<WAIT><ESC>");
        EXPECT_EQ(day.notBackedUp(),
                  (std::vector<std::string>{nobupRecord(marked.name, "C:\\NEW"), kNobupEnd}));
        // The BBS compare, too, has the file to get from a board that offers it.
        const std::string board = marked.name + " offered by the board\r\n";
        day.m().write("BBSLISTS/BOARD.DAT", board);
        day.run("7<IDLE><WAIT><ENTER><ENTER><WAIT>N");
        EXPECT_EQ(day.m().read("BBSLISTS/BOARD.GET"), board);
    }
}

// A file that leaves its folder and comes back before the catalog is sorted: the first F10
// update marks its record, the second finds the file again and adds it anew, so the sort
// keeps the volume's file, with the size and date it has now.
TEST(UserDay, AFileBackInItsFolderBeforeTheSortStaysCatalogued) {
    UserDay day;
    ASSERT_TRUE(day.imageMade());
    day.run(kReadAndSort);
    const std::vector<std::string> sorted = day.catalog();
    ASSERT_EQ(sorted.size(), 10u);
    ASSERT_EQ(sorted[8], work("ZETA    .TXT", "     10"));
    const char kUpdateWork[] = "1<ENTER>C:\\WORK<ENTER>WORK1<F10><WAIT><ESC><WAIT>";
    const fs::path away = day.m().file("ZETA.TXT");
    fs::rename(day.m().file("WORK") / "ZETA.TXT", away);
    day.run(kUpdateWork);
    fs::rename(away, day.m().file("WORK") / "ZETA.TXT");
    folderFiles(day.m().file("WORK"), {{"ZETA.TXT", 12}});
    day.run(kUpdateWork);
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(20, 1), "1");
    day.run("2<WAIT>");
    std::vector<std::string> expected = sorted;
    expected[8] = work("ZETA    .TXT", "     12");
    EXPECT_EQ(day.catalog(), expected);
}

// Two catalogs kept in turn: MYCAT archived, the current catalog deleted and OTHER begun
// through the configuration menu, OTHER archived, then each restored from its slot; the
// restored files are those of its day and ZEBLIST's start letter works on them.
TEST(UserDay, TwoCatalogsArchivedAndRestoredInTurn) {
    if (!findProgram("zip") || !findProgram("unzip")) GTEST_SKIP() << "zip is not installed";
    UserDay day;
    ASSERT_TRUE(day.imageMade());
    day.m().write("ZEBDEX.CFG",
                  cfgFile(cfgRecord1("", "", "0", "0"), "C:\\BBSLISTS", "C:\\CATARC",
                          cfgRecord4({"zip -j", "unzip -o", "MYCAT", "sort", "<", ">"})));
    fs::create_directories(day.m().file("BBSLISTS"));
    fs::create_directories(day.m().file("CATARC"));
    struct KeptCatalog {
        std::string name, catalog, volumes, index;
    };
    day.run(kReadAndSort);
    day.run("9<IDLE>A<WAIT>");
    const KeptCatalog mycat{"MYCAT", day.m().read("FILCAT.DTA"), day.m().read("VOLIST"),
                            day.m().read("SEARCH.PTR")};
    ASSERT_EQ(mycat.catalog.size(), 10u * 80);

    // D and F1: the configuration menu follows, where the new catalog is named.
    std::string keys = "D<IDLE><F1>";
    for (int field = 1; field <= 9; ++field) keys += "<ENTER>";
    day.run(keys + "OTHER<ENTER><WAIT>");
    EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(0, 7), "NOT YET");
    EXPECT_EQ(day.m().read("VOLIST"), "VOLUMES\r\n");
    EXPECT_EQ(day.m().read("FILCAT.DTA"), "");
    day.run("1<ENTER>C:\\GAMES<ENTER>GAMES<ENTER><ESC><WAIT>2<WAIT>9<IDLE>A<WAIT>");
    const KeptCatalog other{"OTHER",
                            games("BRAVO   .EXE", "     60") + games("CHESS   .EXE", "     40") +
                                games("ZORK    .DAT", "     50"),
                            "VOLUMES\r\nGAMES          \r\n", "B, 1\r\nC, 2\r\nZ, 3\r\n"};
    EXPECT_EQ(day.m().read("FILCAT.DTA"), other.catalog);
    std::string slots = padRight("MYCAT", 19) + "\r\n" + padRight("OTHER", 19) + "\r\n";
    for (int free = 3; free <= 10; ++free) slots += std::string(19, ' ') + "\r\n";
    EXPECT_EQ(day.m().read("ZEBLIB.DAT"), slots);

    const struct {
        const char* slot;
        const KeptCatalog& restored;
        const char* atZ;  // where start letter Z opens
    } cases[] = {{"1", mycat, "ZETA    .TXT"}, {"2", other, "ZORK    .DAT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restored.name);
        day.run(std::string("9<IDLE>U") + c.slot + "<ENTER>x<WAIT>");
        EXPECT_EQ(day.m().read("FILCAT.DTA"), c.restored.catalog);
        EXPECT_EQ(day.m().read("VOLIST"), c.restored.volumes);
        EXPECT_EQ(day.m().read("SEARCH.PTR"), c.restored.index);
        EXPECT_EQ(day.m().read("ZEBDEX.CFG").substr(224, 8), padRight(c.restored.name, 8));
        day.run("3<IDLE>1<ENTER><ENTER>Z");
        EXPECT_EQ(day.text(2, 4, 12), c.atZ);
    }
}

}  // namespace
}  // namespace zebdex::testing
