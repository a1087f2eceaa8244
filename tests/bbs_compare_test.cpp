// ZEBDEX02's BBS compare: the path screen, its help and its refusals, the list chooser, the
// compare into NAME.GET and NAME.SND, ESC during it, the archive prompt with real archivers,
// and the board's real lists converted and compared.
//
// Every script starts with <WAIT>: the function discards pending keys first. A <WAIT> before
// the key that answers the archive prompt keeps it from the compare's keyboard polls.
#include <gtest/gtest.h>

#include <optional>

#include "app/commands/list_convert.h"
#include "core/catalog.h"
#include "core/machine/process.h"
#include "support/host_files.h"
#include "support/read_only_dir.h"
#include "support/screen_expect.h"
#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// A catalog record of a DOS name (padded here) on a volume.
std::string entry(const std::string& name, const std::string& label = "DISK1",
                  const std::string& comment = "") {
    return catalogRecord(paddedFileName(name), label, comment);
}
// Its .SND line: name, size, date, label, comment with a blank before the last three.
std::string sendLine(const std::string& name, const std::string& label = "DISK1",
                     const std::string& comment = "") {
    return paddedFileName(name) + "   1234 01/02/88 " + padRight(label, 11) + " " +
           padRight(comment, 40) + "\r\n";
}

class BbsRun : public Zebdex02Run {
  public:
    explicit BbsRun(const std::string& bbsPath = "C:\\BBS", const std::string& archiver = "")
        : Zebdex02Run("DO.ZEBBBS") {
        fs::create_directories(m().dir() / "BBS");
        Config config;
        std::string marker;
        for (int r = 1; r <= 4; ++r)
            configFile(m().machine().dos(), config, kConfigRead, r, marker);
        config.bbsPath = bbsPath;
        config.archiver = archiver;
        for (int r = 2; r <= 4; r += 2)
            configFile(m().machine().dos(), config, kConfigWrite, r, marker);
    }
    void list(const std::string& name, const std::string& text) { m().write("BBS/" + name, text); }
    std::string result(const std::string& name) { return m().read("BBS/" + name); }
};

struct CompareCase {
    const char* what;
    std::string catalog, list, get, send;
};

// 3000 names, each on three volumes, so that wherever the catalog is cut into blocks for
// reading, some name has records on both sides of a cut; the board lists every other name
// and a name of its own after each of those it shares.
CompareCase manyVolumesCase() {
    CompareCase c{"names on three volumes across a long catalog", "", "", "", ""};
    for (int n = 1; n <= 3000; ++n) {
        const std::string name = "F" + std::to_string(10000 + n) + ".TXT";
        for (const char* label : {"V1", "V2", "V3"}) c.catalog += entry(name, label);
        if (n % 2 == 0) {
            c.send += sendLine(name, "V1");
            continue;
        }
        const std::string extra =
            paddedFileName("F" + std::to_string(10000 + n) + ".UPD") + " new version\r\n";
        c.list += paddedFileName(name) + " held\r\n" + extra;
        c.get += extra;
    }
    return c;
}

TEST(BbsCompare, GetAndSendFilesByteForByte) {
    using Case = CompareCase;
    const Case cases[] = {
        {"lower-case names match; a name on three volumes, equal names and skipped lines",
         entry("A.COM") + entry("B.TXT", "DISK1") + entry("B.TXT", "DISK2") +
             entry("B.TXT", "DISK3") + entry("D.EXE") + entry("E.DOC", "V1", "three") +
             entry("E.DOC", "V2") + entry("E.DOC", "V3") + entry("Z.ZIP"),
         " Files of the week\r\n\f\r\na       .com Lower case\r\nb       .txt Three\r\n"
         "C       .DOC Not held\r\n           continued\r\nC       .DOC Again\r\n\r\n"
         "\fD       .EXE Form feed led\r\nD       .EXE Held\r\n",
         "C       .DOC Not held\r\n", sendLine("E.DOC", "V1", "three") + sendLine("Z.ZIP")},
        {"entries past the last catalog name", entry("A.COM"),
         "A       .COM\r\nM       .ZIP m\r\nN       .ZIP n\r\n",
         "M       .ZIP m\r\nN       .ZIP n\r\n", ""},
        {"catalog names past the last entry", entry("A.COM") + entry("X.ARC") + entry("Y.ARC"),
         "A       .COM\r\n", "", sendLine("X.ARC") + sendLine("Y.ARC")},
        {"one entry, an empty catalog", "", "SOLO    .ARC The only one\r\n",
         "SOLO    .ARC The only one\r\n", ""},
        {"records marked for deletion are neither sent nor held",
         entry("A.COM", "DISK1", "{~DEL~}") + entry("B.COM") + entry("C.COM", "V1", "{~DEL~}") +
             entry("C.COM", "V2", "kept") + entry("G.ZIP", "V1", "{~DEL~}") +
             entry("X.ARC", "V1", "{~DEL~}"),
         "B       .COM\r\nG       .ZIP gone from its volume\r\n",
         "G       .ZIP gone from its volume\r\n", sendLine("C.COM", "V2", "kept")},
        {"a last line without its CR LF", entry("A.COM"), "A       .COM\r\nM       .ZIP m",
         "M       .ZIP m\r\n", ""},
        manyVolumesCase(),
    };
    for (const Case& c : cases) {
        BbsRun run;
        run.m().write("FILCAT.DTA", c.catalog);
        run.list("BOARD.DAT", c.list);
        EXPECT_TRUE(run.run("<WAIT><ENTER><ENTER><WAIT>N")) << c.what;
        EXPECT_EQ(run.reached(), "ZEBDEX") << c.what;
        EXPECT_EQ(run.result("BOARD.GET"), c.get) << c.what;
        EXPECT_EQ(run.result("BOARD.SND"), c.send) << c.what;
    }
}

// The compare screen while it works: a long catalog that the run stops in (the script has
// ended, so the keyboard polls run out), each line at its place in its colour.
TEST(BbsCompare, TheCompareScreenShowsEachLine) {
    BbsRun run;
    std::string catalog;
    auto name = [](long n) { return "F" + std::to_string(100000 + n) + ".TXT"; };
    for (long n = 1; n <= 30000; ++n) catalog += entry(name(n), "VOLUME1", "note");
    run.m().write("FILCAT.DTA", catalog);
    run.list("BOARD.DAT", "A.COM        first entry, a description\r\n");
    EXPECT_FALSE(run.run("<WAIT><ENTER><ENTER>"));
    const Screen& s = run.screen();
    expectText(s, 1, 29, "Press ESC to abort...", 2);
    expectText(s, 8, 30, "BBS Files list:", 15);
    expectText(s, 12, 30, "ZEBDEX Files list:", 15);
    expectText(s, 16, 30, "GETFROM list:", 15);
    expectText(s, 19, 30, "SENDTO list:", 15);
    expectText(s, 9, 34, "A.COM       ", 9);
    expectText(s, 10, 3, " first entry, a description" + std::string(51, ' '), 9);
    expectText(s, 17, 1, "A.COM        first entry, a description" + std::string(41, ' '), 13);
    // The catalog entry shown last, and the .SND line of the one before it.
    const long shown = std::stol(s.text(13, 35, 6)) - 100000;
    ASSERT_GT(shown, 1);
    const std::string record = entry(name(shown), "VOLUME1", "note");
    expectText(s, 13, 34, record.substr(0, 12), 14);
    expectText(s, 14, 3, record.substr(12, 7), 14);
    expectText(s, 14, 12, record.substr(19, 8), 14);
    expectText(s, 14, 22, record.substr(27, 11), 14);
    expectText(s, 14, 35, record.substr(38, 40), 14);
    const std::string send = sendLine(name(shown - 1), "VOLUME1", "note");
    expectText(s, 20, 1, send.substr(0, 80), 2);
}

TEST(BbsCompare, EscDuringTheCompareLeadsToTheArchivePrompt) {
    BbsRun run;
    run.m().write("FILCAT.DTA", entry("A.COM") + entry("B.COM") + entry("C.COM"));
    run.list("BOARD.DAT", "M       .ZIP m\r\n");
    EXPECT_FALSE(run.run("<WAIT><ENTER><ENTER><ESC>"));
    // ESC is seen at the first poll, after the first catalog line was written.
    EXPECT_EQ(run.result("BOARD.SND"), sendLine("A.COM"));
    EXPECT_EQ(run.result("BOARD.GET"), "");
    expectText(run.screen(), 5, 5,
               "Do you want to archive these new files along with the original? (Y/N)", 14);
}

TEST(BbsCompare, PathScreenAndItsHelpWindow) {
    BbsRun run;
    EXPECT_FALSE(run.run("<WAIT>"));
    const Screen& s = run.screen();
    expectText(s, 1, 2, "\xD5" + std::string(74, '\xCD') + "\xB8", 9);
    for (int row = 2; row <= 5; ++row) {
        expectText(s, row, 2, "\xB3", 9);
        expectText(s, row, 77, "\xB3", 9);
    }
    expectText(s, 6, 2, "\xD4" + std::string(74, '\xCD') + "\xBE", 9);
    expectText(s, 2, 5, "Enter path to the BBS file you want to compare with:", 4);
    expectText(s, 5, 25, "Press ESC to abort to Main Menu.", 14);
    EXPECT_EQ(s.text(3, 5, 6), "C:\\BBS");  // the configured path offered

    BbsRun help;
    EXPECT_FALSE(help.run("<WAIT><ALT-H>"));
    const Screen& h = help.screen();
    EXPECT_EQ(h.text(1, 7, 36), "\xC9[COMPARING CATALOG TO BBS LISTING]\xCD");
    expectText(h, 2, 8, "  HOME => Goto beginning of line                                 ", 15);
    expectText(h, 7, 8, std::string(65, ' '), 15);
    expectText(h, 14, 8, "  ESC   => Aborts program back to main menu.                     ", 15);
    expectText(h, 17, 8, " is not required, (the program will delete it anyway).           ", 15);
    expectText(h, 20, 8, "            Press any key to return to program:                  ", 4);

    BbsRun back;
    EXPECT_FALSE(back.run("<WAIT><ALT-H>x"));
    EXPECT_EQ(back.screen().text(2, 5, 20), "Enter path to the BB");
    EXPECT_EQ(back.screen().text(10, 8, 20), std::string(20, ' '));
    EXPECT_EQ(back.screen().cursor().row, 3);
    EXPECT_EQ(back.screen().cursor().col, 5);
}

TEST(BbsCompare, APathThatIsNoDirectoryIsRefused) {
    for (const char* path : {"C:\\NOPE", "C:\\BBS\\BOARD.DAT"}) {
        BbsRun run(path);
        run.list("BOARD.DAT", "A.COM\r\n");
        EXPECT_TRUE(run.run("<WAIT><ENTER><ESC>")) << path;
        EXPECT_EQ(run.reached(), "ZEBDEX") << path;
        const Screen& s = run.screen();
        expectText(s, 10, 20, "Identified SubDirectory does not exist!", 4);
        expectText(s, 11, 20, "Either change the SubDirectory above or", 4);
        expectText(s, 12, 20, "exit this function/create the SubDirectory", 4);
        expectText(s, 13, 20, "and move in the .DAT files.", 4);
    }
}

// Typed in lower case with a trailing backslash, the path is used in upper case without it.
TEST(BbsCompare, ATrailingBackslashIsDropped) {
    BbsRun run("");
    run.list("BOARD.DAT", "A.COM        x\r\n");
    EXPECT_TRUE(run.run("<WAIT>c:\\bbs\\<ENTER><ENTER><WAIT>N"));
    EXPECT_EQ(run.result("BOARD.GET"), "A.COM        x\r\n");
}

TEST(BbsCompare, NoListFileScreen) {
    BbsRun run;
    run.list("NOTES.TXT", "A.COM\r\n");
    EXPECT_FALSE(run.run("<WAIT><ENTER>"));
    const Screen& s = run.screen();
    expectText(s, 10, 12, "No BBS list files with an extension of '.DAT' were found.", 14);
    expectText(s, 12, 12, "Check subdirectory and availability of files.", 14);
    expectText(s, 15, 32, "Press ESC to continue.", 4);

    BbsRun again;
    EXPECT_FALSE(again.run("<WAIT><ENTER>x<ESC>"));
    EXPECT_EQ(again.beeps(), 2);
    EXPECT_EQ(again.screen().text(2, 5, 20), "Enter path to the BB");
    EXPECT_EQ(again.screen().text(10, 12, 20), std::string(20, ' '));
    EXPECT_EQ(again.screen().text(3, 5, 6), "C:\\BBS");
}

// The list names in the order the directory search gives them.
std::vector<std::string> listNames(BbsRun& run) {
    std::vector<std::string> names;
    SearchState search;
    for (int r = run.m().machine().dos().findFirst("C:\\BBS\\*.DAT", 30, search); r == 0;
         r = run.m().machine().dos().findNext(search))
        names.push_back(search.current.name.substr(0, search.current.name.find('.')));
    return names;
}

class BbsChooser : public ::testing::Test {
  protected:
    void makeLists(BbsRun& run, int count) {
        for (int n = 1; n <= count; ++n)
            run.list("L" + std::to_string(n) + ".DAT", "A.COM        list " + std::to_string(n));
    }
    int highlight() {
        return makeAttr(4, 7);  // colour-table entries 4 and 7 of the colour table in use
    }
    static int rowOf(int n) { return (n - 1) % 35 / 7 + 1; }
    static int colOf(int n) { return (n - 1) % 7 * 12 + 1; }
};

TEST_F(BbsChooser, NamesInRowsOfSevenAndTheHighlight) {
    BbsRun run;
    makeLists(run, 9);
    EXPECT_FALSE(run.run("<WAIT><ENTER><RIGHT><DOWN>"));
    const std::vector<std::string> names = listNames(run);
    ASSERT_EQ(names.size(), 9u);
    for (int n = 1; n <= 9; ++n)
        expectText(run.screen(), rowOf(n), colOf(n), names[n - 1], n == 9 ? highlight() : 4);
    EXPECT_EQ(rowOf(9), 2);
    EXPECT_EQ(colOf(9), 13);
}

TEST_F(BbsChooser, KeysMoveWithinTheNamesAndEnterChooses) {
    struct Case {
        const char* keys;
        int chosen;  // 0: none, the run ends at ZEBDEX or by itself
        const char* reached;
        bool ended;
    };
    const Case cases[] = {
        {"<RIGHT><DOWN><UP><RIGHT><RIGHT>x<RIGHT><F5><ENTER><WAIT>N", 2, "ZEBDEX", true},
        {"<LEFT><UP><ENTER><WAIT>N", 1, "ZEBDEX", true},
        {"<DOWN><DOWN><RIGHT><ENTER><WAIT>N", 9, "ZEBDEX", true},
        {"<RIGHT><F10>", 0, "ZEBDEX", true},
        {"<RIGHT>q", 0, "", true},
    };
    for (const Case& c : cases) {
        BbsRun run;
        makeLists(run, 9);
        EXPECT_EQ(run.run(std::string("<WAIT><ENTER>") + c.keys), c.ended) << c.keys;
        EXPECT_EQ(run.reached(), c.reached) << c.keys;
        const std::vector<std::string> names = listNames(run);
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(run.m().exists("BBS/" + names[n - 1] + ".GET"), n == c.chosen)
                << c.keys << " " << n;
    }
}

// More lists than the 35 a screen holds: pages of 35, the arrows lead from one to the next.
TEST_F(BbsChooser, MoreThanThirtyFiveListsArePaged) {
    BbsRun run;
    makeLists(run, 40);
    EXPECT_FALSE(run.run("<WAIT><ENTER><DOWN><DOWN><DOWN><DOWN><DOWN>"));
    const std::vector<std::string> names = listNames(run);
    const Screen& s = run.screen();
    for (int n = 36; n <= 40; ++n)
        expectText(s, 1, colOf(n), names[n - 1], n == 36 ? highlight() : 4);
    EXPECT_EQ(s.text(2, 1, 20), std::string(20, ' '));
    expectText(s, 7, 1, "Lists 36 to 40 of 40: the arrows lead to the others.", 14);

    BbsRun back;
    makeLists(back, 40);
    EXPECT_TRUE(
        back.run("<WAIT><ENTER><DOWN><DOWN><DOWN><DOWN><DOWN><RIGHT><RIGHT><UP><ENTER>"
                 "<WAIT>N"));
    expectText(back.screen(), 5, 5, "Do you", 14);
    EXPECT_TRUE(back.m().exists("BBS/" + names[31 - 1] + ".GET"));  // 38 - 7
    BbsRun first;
    makeLists(first, 40);
    EXPECT_FALSE(first.run("<WAIT><ENTER><DOWN><DOWN><DOWN><DOWN><DOWN><UP>"));
    expectText(first.screen(), 5, 1, names[29 - 1], highlight());
    expectText(first.screen(), 7, 1, "Lists 1 to 35 of 40: the arrows lead to the others.", 14);
}

// A failure during the compare (no drive that is not ready): a key leads to the path screen
// again.
TEST(BbsCompare, AFailureLeadsBackToThePathScreen) {
    BbsRun run;
    run.list("BOARD.DAT", "A.COM        x\r\n");
    ReadOnlyDir locked(run.m().dir() / "BBS");
    if (!locked.effective()) GTEST_SKIP() << "no way to make a directory read-only here";
    EXPECT_TRUE(run.run("<WAIT><ENTER><ENTER>x<ESC>"));
    EXPECT_EQ(run.reached(), "ZEBDEX");
    EXPECT_FALSE(run.m().exists("BBS/BOARD.GET"));
    EXPECT_EQ(run.screen().text(12, 41, 5), std::string(5, ' '));
    EXPECT_EQ(run.screen().text(2, 5, 20), "Enter path to the BB");
}

// A result that cannot be made (a directory in its place, a write that fails midway as on a
// full disk): the failure is named on a screen of its own, the results begun are removed
// (what is not the compare's stays), and a key leads to the path screen on a clear screen.
TEST(BbsCompare, AResultThatCannotBeMadeIsNamedAndTheBegunResultsRemoved) {
    struct Case {
        const char* what;
        const char* directory;  // the result with a directory in its place, or none
        const char* error;
    };
    for (const Case& c : {Case{"GET a directory", "BOARD.GET", "ERROR 75 C:\\BBS\\BOARD.GET"},
                          Case{"SND a directory", "BOARD.SND", "ERROR 75 C:\\BBS\\BOARD.SND"},
                          Case{"SND cut short", nullptr, "ERROR 75 C:\\BBS\\BOARD.SN$"}}) {
        SCOPED_TRACE(c.what);
        std::string catalog = entry("A.COM");
        for (int n = 1; n <= 5; ++n) catalog += entry("Z" + std::to_string(n) + ".ZIP");
        auto prepare = [&](BbsRun& run) {
            run.m().write("FILCAT.DTA", catalog);
            run.list("BOARD.DAT", "M.ARC        fetch\r\n");
            if (c.directory) fs::create_directory(run.m().dir() / "BBS" / c.directory);
        };
        BbsRun run, on;
        prepare(run);
        prepare(on);
        {
            std::optional<FileSizeLimit> limit;
            if (!c.directory) limit.emplace();
            EXPECT_FALSE(run.run("<WAIT><ENTER><ENTER>"));
            EXPECT_TRUE(on.run("<WAIT><ENTER><ENTER><WAIT>x<ESC>"));
        }
        const Screen& s = run.screen();
        expectText(s, 10, 5, "The BBS compare stopped on this failure:", 14);
        expectText(s, 11, 1, c.error, 4);
        expectText(s, 13, 5, "The .GET and .SND files it had begun were removed.", 14);
        expectText(s, 15, 5, "Press any key to enter the path again.", 4);
        EXPECT_EQ(s.text(1, 1, 12), std::string(12, ' '));  // the chooser's names are gone
        for (const char* result : {"BOARD.GET", "BOARD.SND"}) {
            const fs::path path = run.m().dir() / "BBS" / result;
            const bool directory = c.directory && result == std::string(c.directory);
            EXPECT_EQ(fs::exists(path), directory) << result;
            EXPECT_EQ(fs::is_directory(path), directory) << result;
        }

        EXPECT_EQ(on.reached(), "ZEBDEX");
        EXPECT_EQ(on.screen().text(2, 5, 20), "Enter path to the BB");
        EXPECT_EQ(on.screen().text(10, 5, 20), std::string(20, ' '));
    }
}

// Y at the archive prompt packs the list and both results with the archiver typed there.
TEST(BbsCompare, TheArchiverPacksTheListAndItsResults) {
    struct Case {
        const char* archiver;
        const char* lister;  // a command that lists the archive's members
    };
    for (const Case& c : {Case{"ARC A", "arc l"}, Case{"zip -j", "unzip -l"}}) {
        const std::string program = std::string(c.archiver).substr(0, 3);
        if (!findProgram(program == "ARC" ? "arc" : "zip")) GTEST_SKIP() << c.archiver;
        BbsRun run("C:\\BBS", c.archiver);
        run.m().write("FILCAT.DTA", entry("A.COM") + entry("Z.ZIP"));
        run.list("BOARD.DAT", "B.ARC        fetch\r\n");
        EXPECT_TRUE(run.run("<WAIT><ENTER><ENTER><WAIT>Y<ENTER>")) << c.archiver;
        EXPECT_EQ(run.reached(), "ZEBDEX");
        const Screen& s = run.screen();
        expectText(s, 7, 15, "Please enter the name/argument of your 'ARCHIVE' utility program.",
                   14);
        expectText(s, 8, 22, "(I.E. 'ARC A' , 'PKARC A' etc.)", 9);
        EXPECT_EQ(s.text(9, 35, 16), padRight(c.archiver, 16));  // the configured one offered
        std::string command =
            "cd '" + (run.m().dir() / "BBS").string() + "' && " + c.lister + " BOARD.ARC 2>&1";
        const std::string listing = commandOutput(command);
        for (const char* member : {"BOARD.DAT", "BOARD.GET", "BOARD.SND"})
            EXPECT_NE(listing.find(member), std::string::npos) << c.archiver << "\n" << listing;
    }
}

TEST(BbsCompare, AMissingArchiverSaysSo) {
    BbsRun run("C:\\BBS", "NOSUCHARC A");
    run.list("BOARD.DAT", "B.ARC        fetch\r\n");
    EXPECT_TRUE(run.run("<WAIT><ENTER><ENTER><WAIT>Y<ENTER>"));
    EXPECT_EQ(run.reached(), "ZEBDEX");
    EXPECT_EQ(run.screen().text(20, 5, 24), "Bad command or file name");
}

// The board's own lists, converted, against a small catalog that holds every name of them
// but two, and one the board has not.
TEST(BbsCompare, ConvertedRealListsComparedWithACatalog) {
    const fs::path fixtures = fs::path(ZEBDEX_FIXTURES) / "bbs";
    for (const char* file : {"BEEHIVE-00-INDEX.TXT", "BEEHIVE-FILES.BBS"}) {
        const std::string list = convertFileList(readHostFile(fixtures / file)).text;
        std::string catalog, expectedGet;
        for (size_t at = 0; at < list.size();) {
            const size_t end = list.find("\r\n", at) + 2;
            const std::string line = list.substr(at, end - at), name = line.substr(0, 12);
            at = end;
            if (name == "CP409DOC.ARK" || name == "SZRZ100 .LBR")
                expectedGet += line;
            else
                catalog += catalogRecord(name);
        }
        catalog += entry("ZZTOP.ZIP");
        BbsRun run;
        run.m().write("FILCAT.DTA", catalog);
        run.list("BEEHIVE.DAT", list);
        EXPECT_TRUE(run.run("<WAIT><ENTER><ENTER><WAIT>N")) << file;
        EXPECT_EQ(run.result("BEEHIVE.GET"), expectedGet) << file;
        EXPECT_NE(expectedGet.find("CP409DOC.ARK"), std::string::npos) << file;
        EXPECT_NE(expectedGet.find("SZRZ100 .LBR"), std::string::npos) << file;
        EXPECT_EQ(run.result("BEEHIVE.SND"), sendLine("ZZTOP.ZIP")) << file;
    }
}

}  // namespace
}  // namespace zebdex::testing
