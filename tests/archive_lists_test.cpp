// ZEBDEX02's archive lists: ZEBLIB.DAT and the slot screen, the catalog archived and
// restored with the real arc and with zip/unzip through the command interpreter (ARC X's
// questions answered at the keyboard), the file set, slot descriptions and deletion, the
// full list and the file-number prompt.
#include <gtest/gtest.h>

#include "core/archive_job.h"
#include "core/catalog.h"
#include "core/machine/process.h"
#include "support/host_files.h"
#include "support/screen_expect.h"
#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

std::string lines(const std::vector<std::string>& each) {
    std::string text;
    for (const auto& line : each) text += line + "\r\n";
    return text;
}
const std::string kNewSlotFile = lines(std::vector<std::string>(10, std::string(9, ' ')));

class ArchiveRun : public Zebdex02Run {
  public:
    explicit ArchiveRun(const std::string& archiver = "ARC A",
                        const std::string& unarchiver = "ARC X")
        : Zebdex02Run("") {
        fs::create_directories(m().dir() / "ARCS");
        Config config;
        std::string marker;
        Dos& dos = m().machine().dos();
        for (int r = 1; r <= 4; ++r) configFile(dos, config, kConfigRead, r, marker);
        config.archivePath = "C:\\ARCS";
        config.archiver = archiver;
        config.unarchiver = unarchiver;
        for (int r = 3; r <= 4; ++r) configFile(dos, config, kConfigWrite, r, marker);
        m().write("FILCAT.DTA", catalogRecord("A       .COM") + catalogRecord("B       .TXT"));
        m().write("VOLIST", "VOLUMES\r\nDISK1          \r\n");
        m().write("SEARCH.PTR", "A, 1\r\nB, 2\r\n");
    }
    std::string slotFile() { return m().read("ZEBLIB.DAT"); }
};

// A slot line as saved: name padded to 8, volume to 11, then the description.
std::string slot(const std::string& name, const std::string& volume = "",
                 const std::string& description = "") {
    return padRight(name, 8) + padRight(volume, 11) + description;
}

TEST(ArchiveLists, FirstVisitCreatesTheListAndShowsTheCurrentCatalog) {
    ArchiveRun run;
    run.m().write("ARCS/MYCAT.ARC", "x");
    EXPECT_FALSE(run.run(""));
    EXPECT_EQ(run.slotFile(), kNewSlotFile);
    const Screen& s = run.screen();
    expectText(s, 1, 2, "\xC9" + std::string(76, '\xCD') + "\xBB", 9);
    expectText(s, 2, 2, "\xBA", 9);
    expectText(s, 2, 15, "Archive list utility--will maintain up to 10 lists.", 15);
    expectText(s, 3, 2, "\xCC" + std::string(76, '\xCD') + "\xB9", 9);
    expectText(s, 23, 79, "\xBA", 9);
    expectText(s, 24, 2, "\xC8" + std::string(76, '\xCD') + "\xBC", 9);
    expectText(s, 4, 9, "ARC-NAME  CUR  VOLUME       Description of archive.", 2);
    expectText(s, 5, 4, " 1", 14);
    expectText(s, 14, 4, " 10", 14);
    expectText(s, 16, 9, "A => Archive Current Catalog        U => Unarchive a Catalog", 15);
    expectText(s, 17, 9, "D => Modify Catalog Descriptions    X => Delete an Archive", 15);
    expectText(s, 23, 22, "Select ESC to return to main menu.", 15);
    expectText(s, 5, 9, "MYCAT", 13);
    expectText(s, 5, 20, "X", 0x8E);
    expectText(s, 5, 24, "ONLINE     ", 14);
    EXPECT_EQ(s.text(6, 9, 5), std::string(5, ' '));
}

TEST(ArchiveLists, SlotsAsStoredAndTheFullList) {
    std::vector<std::string> others;
    for (int n = 1; n <= 10; ++n) others.push_back(slot("CAT" + std::to_string(n), "VOL", "d"));
    ArchiveRun full;
    full.m().write("ZEBLIB.DAT", lines(others));
    EXPECT_TRUE(full.run("x"));
    EXPECT_EQ(full.reached(), "ZEBDEX");
    expectText(full.screen(), 5, 10,
               "You already have 10 catalog's defined in your list.  ZEBDEX is", 7);
    expectText(full.screen(), 12, 10, "into the Archive function to make your required entries.",
               7);

    // A slot cleared earlier (20 blanks) is free; the current catalog takes the first free.
    others[3] = std::string(20, ' ');
    others[6] = "";
    ArchiveRun run;
    run.m().write("ZEBLIB.DAT", lines(others));
    run.m().write("ARCS/CAT3.ARC", "x");
    EXPECT_FALSE(run.run(""));
    const Screen& s = run.screen();
    expectText(s, 5, 9, "CAT1", 13);
    expectText(s, 5, 24, "VOL", 13);
    expectText(s, 5, 37, "d", 13);
    expectText(s, 7, 24, "ONLINE     ", 14);
    expectText(s, 8, 9, "MYCAT", 13);
    expectText(s, 8, 20, "X", 0x8E);
    EXPECT_EQ(s.at(5, 20).ch, ' ');
}

// A ZEBLIB.DAT cut short by hand: the lines it lacks are free slots, a name without its
// padding is still that catalog, and the list is saved whole again.
TEST(ArchiveLists, AShortListFileCountsItsMissingLinesAsFree) {
    ArchiveRun run;
    run.m().write("ZEBLIB.DAT", "CAT1\r\nMYCAT\r\n");
    EXPECT_FALSE(run.run("D<F1>"));
    expectText(run.screen(), 6, 20, "X", 0x8E);
    std::vector<std::string> expected(10, slot(""));
    expected[0] = slot("CAT1");
    expected[1] = slot("MYCAT");
    EXPECT_EQ(run.slotFile(), lines(expected));
}

// Archive, change the catalog, restore it: with arc, whose X asks before it overwrites a
// file (answered at the keyboard), and with zip -j / unzip -o.
TEST(ArchiveLists, ArchiveAndRestoreWithRealArchivers) {
    struct Case {
        const char* archiver;
        const char* unarchiver;
        const char* answers;  // typed while the un-archiver runs
        bool restored;
    };
    const Case cases[] = {
        {"ARC A", "ARC X", "y<ENTER>y<ENTER>y<ENTER>y<ENTER>", true},
        {"ARC A", "ARC X", "n<ENTER>n<ENTER>n<ENTER>n<ENTER>", false},
        {"ARC A", "ARC XO", "", true},  // o: overwrite without asking
        {"zip -j", "unzip -o", "", true},
    };
    for (const Case& c : cases) {
        if (!findProgram(std::string(c.archiver).substr(0, 3))) GTEST_SKIP() << c.archiver;
        ArchiveRun archive(c.archiver, c.unarchiver);
        const std::string catalog = archive.m().read("FILCAT.DTA");
        const std::string members = "\tDISK1\tA.ZIP\r\nX.TXT\t1\t\tF\r\n";
        archive.m().write("MEMBERS.DTA", members);
        EXPECT_TRUE(archive.run("A")) << c.archiver;
        EXPECT_EQ(archive.reached(), "ZEBDEX");
        ASSERT_TRUE(archive.m().exists("ARCS/MYCAT.ARC")) << c.archiver;
        EXPECT_EQ(archive.slotFile(), lines({slot("MYCAT"), slot(""), slot(""), slot(""), slot(""),
                                             slot(""), slot(""), slot(""), slot(""), slot("")}));
        // The archived configuration carries the date and time of the archive.
        const std::string archivedConfig = archive.m().read("ZEBDEX.CFG");
        EXPECT_EQ(archivedConfig.substr(0, 20), "12-21-1988  14:02:33");

        archive.m().write("FILCAT.DTA", catalogRecord("NEW     .TXT"));
        archive.m().write("VOLIST", "VOLUMES\r\n");
        archive.m().write("MEMBERS.DTA", "\tNEW\tB.ZIP\r\n");
        // ZEBDEX02 started again on the same files: U restores slot 1.
        EXPECT_TRUE(archive.run(std::string("U1<ENTER>x") + c.answers)) << c.archiver;
        EXPECT_EQ(archive.reached(), "ZEBDEX");
        EXPECT_EQ(archive.m().read("FILCAT.DTA"),
                  c.restored ? catalog : catalogRecord("NEW     .TXT"))
            << c.archiver << " " << c.answers;
        EXPECT_EQ(archive.m().read("VOLIST"),
                  c.restored ? "VOLUMES\r\nDISK1          \r\n" : "VOLUMES\r\n");
        // The member index is the archived one, never the other catalog's: the current one
        // goes first, so the un-archiver restores it without asking.
        EXPECT_EQ(archive.m().read("MEMBERS.DTA"), members) << c.archiver << " " << c.answers;
        EXPECT_EQ(archive.m().console().keysLeft(), 0u) << c.archiver;
    }
}

// The archive command names QUALIFY.DAT only when there is one: the command line as the
// archiver gets it, and the members of a real arc archive.
TEST(ArchiveLists, TheFileSetHoldsQualifyOnlyWhenPresent) {
    FakePrograms fake;
    fake.add("fakearc", "echo \"$@\" > ARGS; echo archived > \"$2\"");
    for (bool qualify : {true, false}) {
        ArchiveRun run("FAKEARC A");
        if (qualify) run.m().write("QUALIFY.DAT", "COMMAND .COM\r\n");
        EXPECT_TRUE(run.run("A"));
        const std::string archive = (run.m().dir() / "ARCS" / "MYCAT.ARC").string();
        EXPECT_EQ(run.m().read("ARGS"),
                  "A " + archive +
                      (qualify ? " FILCAT.DTA QUALIFY.DAT VOLIST SEARCH.PTR ZEBDEX.CFG\n"
                               : " FILCAT.DTA VOLIST SEARCH.PTR ZEBDEX.CFG\n"));
    }
    if (!findProgram("arc")) GTEST_SKIP() << "arc is not installed";
    for (bool qualify : {true, false}) {
        ArchiveRun run;
        if (qualify) run.m().write("QUALIFY.DAT", "COMMAND .COM\r\n");
        EXPECT_TRUE(run.run("A"));
        const std::string command =
            "arc l '" + (run.m().dir() / "ARCS" / "MYCAT.ARC").string() + "'";
        const std::string listing = commandOutput(command);
        for (const char* member : {"FILCAT.DTA", "VOLIST", "SEARCH.PTR", "ZEBDEX.CFG"})
            EXPECT_NE(listing.find(member), std::string::npos) << member << "\n" << listing;
        EXPECT_EQ(listing.find("QUALIFY.DAT") != std::string::npos, qualify) << listing;
    }
}

TEST(ArchiveLists, AnExistingArchiveIsOverwrittenOnlyAfterF1) {
    FakePrograms fake;
    fake.add("fakearc", "echo archived > ARGS; echo new > \"$2\"");
    ArchiveRun warned("FAKEARC A");
    warned.m().write("ARCS/MYCAT.ARC", "old");
    EXPECT_FALSE(warned.run("A"));
    const Screen& s = warned.screen();
    expectText(s, 4, 5, "WARNING:  Archive file already exists!", 4);
    expectText(s, 6, 5, "Press F10 to abort if you don't want to over-write it.", 4);
    expectText(s, 7, 5, "Press F1 to over-write the current file.", 4);

    ArchiveRun run("FAKEARC A");
    run.m().write("ARCS/MYCAT.ARC", "old");
    EXPECT_FALSE(run.run("Ax<F2><F10>"));
    EXPECT_EQ(run.beeps(), 4);
    EXPECT_FALSE(run.m().exists("ARGS"));
    expectText(run.screen(), 2, 15, "Archive list utility", 15);  // the list screen again
    EXPECT_TRUE(run.run("A<F1>"));
    EXPECT_EQ(run.m().read("ARGS"), "archived\n");
    EXPECT_EQ(run.m().read("ARCS/MYCAT.ARC"), "new\n");
    for (const char* left : {"ARCS/MYCAT.AR$", "ARCHIVE.SET"}) EXPECT_FALSE(run.m().exists(left));
}

// An archiver that fails over the archive there was, leaving it as it was or none, made no
// new one: the last archive is there again, as it was, and so is its date.
TEST(ArchiveLists, AnArchiverThatFailsOverTheLastArchivePutsItBack) {
    FakePrograms fake;
    fake.add("failarc", "exit 2");
    fake.add("droparc", "rm -f \"$2\"; exit 1");
    for (const char* archiver : {"FAILARC A", "DROPARC A"}) {
        SCOPED_TRACE(archiver);
        ArchiveRun run(archiver);
        run.m().write("ARCS/MYCAT.ARC", "the last archive");
        const std::string config = run.m().read("ZEBDEX.CFG");
        EXPECT_FALSE(run.run("A<F1>"));
        expectText(run.screen(), 22, 1,
                   "No archive was made: check the archiving program (option 8).", 12);
        EXPECT_TRUE(run.run("A<F1>x"));
        EXPECT_EQ(run.m().read("ARCS/MYCAT.ARC"), "the last archive");
        EXPECT_EQ(run.m().read("ZEBDEX.CFG"), config);
        for (const char* left : {"ARCS/MYCAT.AR$", "ARCHIVE.SET"})
            EXPECT_FALSE(run.m().exists(left)) << left;
    }
}

// A start after an archive job a kill cut short: its marker puts the last archive (kept
// beside the new one) or none, and the last date, back; a marker the suite did not write
// is removed and touches nothing; an archive kept by a job that was done goes.
TEST(ArchiveLists, TheStartUndoesAnArchiveJobCutShort) {
    const struct {
        const char* marker;  // none: no marker
        bool kept;           // the last archive kept as MYCAT.AR$
        bool refused;
        const char* archive;  // MYCAT.ARC after the start; none: no file
        const char* date;
    } cases[] = {
        {"KEPT\r\n01-02-1990\r\n10:11:12\r\n", true, false, "last", "01-02-1990  10:11:12"},
        {"KEPT\r\n01-02-1990\r\n10:11:12\r\n", false, false, "new", "01-02-1990  10:11:12"},
        {"NEW\r\n\r\n\r\n", false, false, nullptr, ""},
        {"NEW\r\n..\\VICTIM\r\n\r\n", false, true, "new", "12-31-2000  23:59:59"},
        {"\x01\x02garbage", true, true, "new", "12-31-2000  23:59:59"},
        {nullptr, true, false, "new", "12-31-2000  23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "no marker");
        ArchiveRun run;
        Dos& dos = run.m().machine().dos();
        Config config;
        std::string routine;
        configFile(dos, config, kConfigRead, 1, routine);
        config.archiveDate = "12-31-2000";
        config.archiveTime = "23:59:59";
        configFile(dos, config, kConfigWrite, 1, routine);
        run.m().write("ARCS/MYCAT.ARC", "new");
        if (c.kept) run.m().write("ARCS/MYCAT.AR$", "last");
        if (c.marker) run.m().write("ARCHIVE.SET", c.marker);
        EXPECT_EQ(undoCutArchiveJob(dos), c.refused);
        EXPECT_EQ(run.m().exists("ARCS/MYCAT.ARC") ? run.m().read("ARCS/MYCAT.ARC") : "(none)",
                  c.archive ? c.archive : "(none)");
        EXPECT_EQ(run.m().read("ZEBDEX.CFG").substr(0, 20), padRight(c.date, 20));
        for (const char* left : {"ARCS/MYCAT.AR$", "ARCHIVE.SET"})
            EXPECT_FALSE(run.m().exists(left)) << left;
    }
}

// An archiver that leaves no archive (missing, or failing) is reported, and the archive
// date and time stay as they were, so the main menu does not say the catalog was archived.
TEST(ArchiveLists, AnArchiverThatMakesNoArchiveIsReported) {
    FakePrograms fake;
    fake.add("failarc", "exit 2");
    // An archiver that says it is done but leaves an empty archive (as on a full disk).
    fake.add("emptyarc", ": > \"$2\"");
    for (const char* archiver : {"NOSUCHARC A", "FAILARC A", "EMPTYARC A"}) {
        SCOPED_TRACE(archiver);
        ArchiveRun run(archiver);
        Config config;
        std::string marker;
        Dos& dos = run.m().machine().dos();
        configFile(dos, config, kConfigRead, 1, marker);
        config.archiveDate = "NOT YET";
        configFile(dos, config, kConfigWrite, 1, marker);
        EXPECT_FALSE(run.run("A"));
        expectText(run.screen(), 22, 1,
                   "No archive was made: check the archiving program (option 8).", 12);
        expectText(run.screen(), 23, 1, "Press any key.", 12);
        EXPECT_EQ(run.m().read("ZEBDEX.CFG").substr(0, 20), padRight("NOT YET", 20));
        EXPECT_FALSE(run.m().exists("ARCS/MYCAT.ARC"));  // not shown as an archive
        EXPECT_TRUE(run.run("Ax"));
        EXPECT_EQ(run.reached(), "ZEBDEX");
        EXPECT_EQ(run.m().read("ZEBDEX.CFG").substr(0, 20), padRight("NOT YET", 20));
        EXPECT_EQ(run.slotFile().substr(0, 21), slot("MYCAT") + "\r\n");
    }
}

// A start after a restore a kill cut short: the catalog's files kept before it are put
// back, those it added go, and so does any marker it brought; a marker the suite did not
// write is removed and touches nothing but the copies.
TEST(ArchiveLists, TheStartUndoesARestoreCutShort) {
    const struct {
        const char* marker;
        const char* catalog;  // FILCAT.DTA after the start
        bool qualify;         // QUALIFY.DAT after the start
        bool refused;
    } cases[] = {
        {"101111\r\n", "kept", false, false},
        {"111111\r\n", "kept", true, false},
        {"2x\r\n", "restored", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        ArchiveRun run;
        run.m().write("FILCAT.DTA", "restored");
        run.m().write("QUALIFY.DAT", "restored");
        run.m().write("CATALOG.SET", "READY\r\nFILCAT.BAK FILCAT.DTA\r\n");
        run.m().write("FILCAT.BAK", "brought");
        run.m().write("FILCAT.RS$", "kept");
        run.m().write("QUALIFY.RS$", "kept");
        run.m().write("RESTORE.SET", c.marker);
        EXPECT_EQ(undoCutRestoreJob(run.m().machine().dos()), c.refused);
        EXPECT_EQ(run.m().read("FILCAT.DTA"), c.catalog);
        EXPECT_EQ(run.m().exists("QUALIFY.DAT"), c.qualify);
        EXPECT_EQ(run.m().exists("CATALOG.SET"), c.refused);
        for (const char* left : {"RESTORE.SET", "FILCAT.RS$", "QUALIFY.RS$"})
            EXPECT_FALSE(run.m().exists(left)) << left;
    }
}

// An archive restored never brings the marker of a set of catalog files with it: one in
// the archive is removed with the restore, and no file it names is touched.
TEST(ArchiveLists, ARestoredMarkerOfASetIsRemoved) {
    FakePrograms fake;
    fake.add("setarc",
             "printf 'READY\\r\\nFILCAT.BAK FILCAT.DTA\\r\\n' > CATALOG.SET; "
             "echo restored > FILCAT.BAK");
    ArchiveRun run("ARC A", "SETARC X");
    run.m().write("ARCS/MYCAT.ARC", "x");
    const std::string catalog = run.m().read("FILCAT.DTA");
    EXPECT_TRUE(run.run("U1<ENTER>x"));
    EXPECT_EQ(run.reached(), "ZEBDEX");
    EXPECT_TRUE(run.m().exists("FILCAT.BAK"));  // the un-archiver ran
    EXPECT_FALSE(run.m().exists("CATALOG.SET"));
    EXPECT_EQ(run.m().read("FILCAT.DTA"), catalog);
}

// Names read back from a file go into the command lines only as the configuration menu
// would take them when typed: a catalog name from ZEBDEX.CFG (an archive restored with U
// brings its own) and the slot names of ZEBLIB.DAT.
const char* const kHostileNames[] = {"X>\\TMP\\Q", "A B", "..\\UP", "*", "X|Y"};

TEST(ArchiveLists, ACatalogNameFromTheConfigurationThatIsNoDosNameIsRefused) {
    FakePrograms fake;
    fake.add("fakearc", "echo \"$@\" > ARGS");
    for (const char* name : kHostileNames) {
        SCOPED_TRACE(name);
        ArchiveRun run("FAKEARC A");
        Config config;
        std::string marker;
        Dos& dos = run.m().machine().dos();
        configFile(dos, config, kConfigRead, 4, marker);
        config.catalogName = name;
        configFile(dos, config, kConfigWrite, 4, marker);
        EXPECT_FALSE(run.run(""));
        expectText(
            run.screen(), 12, 1,
            "The catalog name in ZEBDEX.CFG, " + std::string(name) + ", is no DOS file name.", 12);
        expectText(run.screen(), 13, 1,
                   "Set it in the configuration menu (option 8).  Press any key.", 12);
        EXPECT_EQ(run.beeps(), 2);
        EXPECT_TRUE(run.run("A"));  // the key leads to the main menu, not to the archiver
        EXPECT_EQ(run.reached(), "ZEBDEX");
        EXPECT_FALSE(run.m().exists("ARGS"));
        EXPECT_FALSE(run.m().exists("ZEBLIB.DAT"));
    }
}

TEST(ArchiveLists, ASlotNameFromTheListFileThatIsNoDosNameIsRefused) {
    FakePrograms fake;
    fake.add("fakex", "echo \"$@\" > ARGS");
    for (const char* name : kHostileNames) {
        for (const char* command : {"U", "X"}) {
            SCOPED_TRACE(std::string(command) + " " + name);
            ArchiveRun run("ARC A", "FAKEX X");
            const std::string slots =
                lines({slot("MYCAT"), slot(name)}) + lines(std::vector<std::string>(8, slot("")));
            run.m().write("ZEBLIB.DAT", slots);
            EXPECT_FALSE(run.run(std::string(command) + "2<ENTER>"));
            expectText(run.screen(), 21, 9,
                       "ZEBLIB.DAT holds " + std::string(name) + ", no DOS file name: refused.",
                       12);
            expectText(run.screen(), 2, 15, "Archive list utility", 15);
            EXPECT_EQ(run.beeps(), 2);
            EXPECT_FALSE(run.m().exists("ARGS"));
            EXPECT_EQ(run.slotFile(), slots);
        }
    }
}

TEST(ArchiveLists, FileNumbersOutsideOneToTenAreRefused) {
    for (const char* command : {"U", "X"}) {
        ArchiveRun run;
        EXPECT_FALSE(run.run(std::string(command) + "0<ENTER>11<ENTER>ab<ENTER><ENTER>"))
            << command;
        EXPECT_EQ(run.beeps(), 8) << command;
        expectText(run.screen(), 20, 28, "Enter file number ==>", 14);
        ArchiveRun back;
        EXPECT_FALSE(back.run(std::string(command) + "<ESC>"));  // the list screen again
        EXPECT_EQ(back.screen().text(20, 28, 21), std::string(21, ' '));
        EXPECT_EQ(back.beeps(), 0);
    }
}

TEST(ArchiveLists, UnarchiveWarningAndItsWayBack) {
    FakePrograms fake;
    fake.add("fakex", "echo \"$@\" > ARGS");
    ArchiveRun run("ARC A", "FAKEX X");
    run.m().write("ARCS/MYCAT.ARC", "x");
    EXPECT_FALSE(run.run("U1<ENTER>"));
    expectText(run.screen(), 4, 5, "WARNING:  This function will destroy your current catalog!", 4);
    expectText(run.screen(), 6, 5, "Press F10 if you need to return and back-up your catalog!", 2);
    ArchiveRun back("ARC A", "FAKEX X");
    back.m().write("ARCS/MYCAT.ARC", "x");
    EXPECT_FALSE(back.run("U1<ENTER><F10>U 1<ENTER>D"));  // F10, and a D too, lead back
    EXPECT_FALSE(back.m().exists("ARGS"));
    expectText(back.screen(), 2, 15, "Archive list utility", 15);
    EXPECT_TRUE(back.run("U1<ENTER><ENTER>"));
    EXPECT_EQ(back.m().read("ARGS"),
              "X " + (back.m().dir() / "ARCS" / "MYCAT.ARC").string() + "\n");
}

// A slot with no archive, free or named, is not restored: the prompt line says so with two
// beeps, the un-archiver is not run, and the slot screen waits for the next command.
TEST(ArchiveLists, UnarchiveOfASlotWithoutArchiveIsRefused) {
    FakePrograms fake;
    fake.add("fakex", "echo \"$@\" > ARGS");
    for (const char* keys : {"U1<ENTER>", "U2<ENTER>"}) {
        SCOPED_TRACE(keys);
        ArchiveRun run("ARC A", "FAKEX X");
        EXPECT_FALSE(run.run(keys));
        EXPECT_FALSE(run.m().exists("ARGS"));
        EXPECT_EQ(run.beeps(), 2);
        expectText(run.screen(), 2, 15, "Archive list utility", 15);
        expectText(run.screen(), 20, 28, "No archive of that catalog!", 14);
    }
}

TEST(ArchiveLists, DeleteASlotWithOrWithoutItsArchive) {
    const std::string slots = lines({slot("MYCAT"), slot(""), slot("OLD", "DISK7", "gone")}) +
                              lines(std::vector<std::string>(7, slot("")));
    struct Case {
        const char* answer;
        bool archiveKept;
    };
    for (const Case& c : {Case{"Y", false}, Case{"n", true}}) {
        ArchiveRun run;
        run.m().write("ZEBLIB.DAT", slots);
        run.m().write("ARCS/OLD.ARC", "x");
        EXPECT_FALSE(run.run(std::string("X3<ENTER>q") + c.answer));
        EXPECT_EQ(run.beeps(), 2) << c.answer;  // q is no answer
        EXPECT_EQ(run.m().exists("ARCS/OLD.ARC"), c.archiveKept) << c.answer;
        EXPECT_EQ(run.slotFile(), lines({slot("MYCAT"), slot(""), std::string(20, ' ')}) +
                                      lines(std::vector<std::string>(7, slot(""))));
        expectText(run.screen(), 2, 15, "Archive list utility", 15);
        EXPECT_EQ(run.screen().text(7, 9, 3), "   ");
    }
    ArchiveRun shown;
    shown.m().write("ZEBLIB.DAT", slots);
    EXPECT_FALSE(shown.run("X3<ENTER>"));
    const Screen& s = shown.screen();
    expectText(s, 8, 12, "You selected the following:", 13);
    expectText(s, 14, 9, "OLD", 13);
    expectText(s, 14, 24, "DISK7      ", 13);
    expectText(s, 14, 37, "gone", 13);
    expectText(s, 16, 12, "Do you want the archived catalog deleted also (if found)?", 4);
    expectText(s, 17, 36, "(Y/N)", 13);
    ArchiveRun escaped;
    escaped.m().write("ZEBLIB.DAT", slots);
    EXPECT_FALSE(escaped.run("X3<ENTER><ESC>"));
    EXPECT_EQ(escaped.slotFile(), slots);
    expectText(escaped.screen(), 7, 9, "OLD", 13);

    ArchiveRun free;
    EXPECT_FALSE(free.run("X4<ENTER>"));
    EXPECT_EQ(free.beeps(), 2);
    EXPECT_EQ(free.slotFile(), kNewSlotFile);  // nothing saved
    expectText(free.screen(), 2, 15, "Archive list utility", 15);
}

// A save of the list that fails on the way (as on a full disk) leaves ZEBLIB.DAT as it was
// and no work file.
TEST(ArchiveLists, AFailedSaveLeavesTheListAndNoWorkFile) {
    const std::string slots =
        lines(std::vector<std::string>(10, slot("", "", std::string(40, 'd'))));
    ArchiveRun run;
    run.m().write("ZEBLIB.DAT", slots);
    {
        FileSizeLimit limit;  // the list is longer than a file may grow now
        run.run("DDISK9<F1>");
    }
    EXPECT_EQ(run.slotFile(), slots);
    EXPECT_FALSE(run.m().exists("ZEBLIB.$$$"));
}

TEST(ArchiveLists, VolumesAndDescriptionsEditedRoundTheSlots) {
    ArchiveRun prompt;
    EXPECT_FALSE(prompt.run("D"));
    expectText(prompt.screen(), 20, 28, "Press F1 when done editing.", 14);
    // Slot 1: volume, DN to slot 2, UP back, Enter to the description, UP wraps to slot 10.
    ArchiveRun run;
    EXPECT_FALSE(run.run("DDISK9<DOWN><UP><ENTER>Mine<UP>TEN<F1>"));
    EXPECT_EQ(run.beeps(), 2);
    std::vector<std::string> expected(10, slot(""));
    expected[0] = slot("MYCAT", "DISK9", "Mine");
    expected[9] = slot("", "TEN");
    EXPECT_EQ(run.slotFile(), lines(expected));
    EXPECT_EQ(run.screen().text(20, 28, 27), std::string(27, ' '));
}

}  // namespace
}  // namespace zebdex::testing
