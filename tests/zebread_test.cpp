/*
 * Plays scripts of keystrokes to ZEBREAD on a scratch machine and checks what it leaves behind:
 * the screen, the beeps, and the files FILCAT.DTA, VOLIST and FILIST. run() returns true when the
 * program has ended and false when the script ran out while it still waited for a key, so a test
 * stops a script at the very prompt it wants to look at. Folders, data files and drive states have
 * to be in place before run(), because ZEBREAD opens some files before the first key. A typical
 * script answers the toggle question, gives a path, then a label, and ends with ESC at the next
 * path prompt. Where one test needs two stopping points, it usually replays the steps on a second
 * machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <regex>
#include <tuple>
#include <vector>

#include "support/screen_expect.h"
#include "support/zebread_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// Fills the 40 columns that follow an entry in a FILIST line, and doubles as the picture of an
// empty path field, which is 40 columns wide too.
const std::string k40(40, ' ');

// C:\DISK: three files of different dates and sizes and a sub-directory.
void makeDisk(const fs::path& dir) {
    // No folder is created first: makeFile has to make the missing parents, DISK here and SUB
    // below.
    makeFile(dir / "README", 100, 1987, 6, 5);
    makeFile(dir / "COMMAND.COM", 25307, 2003, 12, 31);
    makeFile(dir / "A.B", 0, 1975, 3, 1);  // before 1980: DOS dates start in 1980
    makeFile(dir / "SUB" / "INNER.TXT", 1);
    // Has to come after INNER.TXT is made, since creating a file in a folder moves that folder's
    // write time to the present.
    setWriteTime(dir / "SUB", 1991, 2, 3);
}

// The 27 characters an entry takes in FILIST and at the head of a catalog record: name and
// extension in 12, size right-aligned in 7, date in 8. With no blank between size and date, 100
// bytes on 06/05/87 reads "10006/05/87". SUB counts as an entry of size 0, and INNER.TXT is absent
// because sub-directories are not descended into.
const char* const kDiskEntries[] = {
    "A       .B        001/01/80",
    "COMMAND .COM  2530712/31/03",
    "README          10006/05/87",
    "SUB               002/03/91",
};

// One complete session, checked through every file it writes. FILIST holds the scan of the last
// disk without a label; FILCAT.DTA holds the same entries with the label added, so both
// expectations are built from one table.
TEST(Zebread, NewVolumeWritesCatalogVolumeListFlagAndLeavesFilist) {
    ZebreadRun run;
    makeDisk(run.m().dir() / "DISK");
    // ENTER passes the toggle question, then come the path and the label, and ESC at the next path
    // prompt ends the program. The label is typed in lower case with trailing blanks to show that
    // it is filed in upper case and without regard to the blanks.
    EXPECT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>mydisk   <ENTER><ESC>"));
    EXPECT_EQ(run.launcher().current(), "ZEBDEX");

    std::string catalog, filist;
    for (const char* entry : kDiskEntries) {
        catalog += listEntryRecord(entry, "MYDISK");
        filist += std::string(entry) + k40 + "\r\n";
    }
    EXPECT_EQ(run.m().read("FILCAT.DTA"), catalog);
    // The name is padded to 15 columns and no free space follows, as the path is on the hard disk;
    // a diskette's line ends in a figure with K.
    EXPECT_EQ(run.m().read("VOLIST"), "VOLUMES\r\nMYDISK         \r\n");
    EXPECT_EQ(run.m().read("FILIST"), filist);
    EXPECT_EQ(run.catalogFlag(), "1");
}

// The current text colour after an input field: 15 on 0.
constexpr int kCurrentColour = 15;

// Each case plays its script on a new machine and stops at the screen to be checked, which is why
// run() is expected to return false throughout. A case lists just the texts of interest, not the
// whole screen.
TEST(Zebread, ScreensShowTheirTextsInTheirColours) {
    const struct {
        const char* floppies;
        const char* volist;
        const char* script;
        int beeps;
        std::vector<std::tuple<int, int, std::string, int>> texts;  // row, column, text, attr
    } cases[] = {
        {"A", nullptr, "", 0, {{4, 5, "DO YOU WANT TO TOGGLE A AND B DRIVES?", tint(14)}}},
        {"A", nullptr, "X", 1, {{4, 5, "DO YOU WANT TO TOGGLE A AND B DRIVES?", tint(14)}}},
        {"A",
         nullptr,
         "<ENTER>",
         0,
         {{4, 5, "ENTER DRIVE/PATH INFO:", tint(4)},
          {6, 5, "PRESS ", tint(2)},
          {6, 11, "'ESC'", tint(4)},
          {6, 16, " TO TERMINATE.", tint(2)}}},
        {"A",
         nullptr,
         "<ENTER>C:\\DISK<ENTER>",
         2,
         {{1, 41, "         ZEBDEX3.0:", tint(9)},
          {2, 1, "\xB3  ", tint(9)},
          {2, 4, "A       .B         0 01/01/80", tint(14)},
          {18, 41, "NO VOL/LABEL ON THIS DISK", kCurrentColour},
          {19, 41, "Press ESC to cancel saving disk info.", tint(15)},
          {21, 41, "Enter VOLUME/LABEL and press F9 to ", tint(15)},
          {22, 41, "write the VOLUME/LABEL to the disk.", tint(15)},
          {24, 41, "LAST VOLUME/LABEL", tint(2)},
          {16, 41, "VOLUME/LABEL", tint(2)}}},
        {"A",
         nullptr,
         "<ENTER>C:\\DISK<ENTER>a*  <ENTER>",
         3,
         {{12, 41, "INVALID CHARACTER IN VOL/LABEL", tint(4)}, {24, 60, "A*", tint(15)}}},
        {"A",
         nullptr,
         "<ENTER>C:\\DISK<ENTER>HD<F9>",
         4,
         {{24, 41, "Not allowed on hard-disk.", tint(4)}}},
        {"A",
         "VOLUMES\r\nUSED           \r\n",
         "<ENTER>C:\\DISK<ENTER>USED<ENTER>",
         3,
         {{8, 41, "THIS VOL/LABEL HAS ALREADY BEEN USED.", tint(15)},
          {9, 44, "Press F10 to update the catalog.", tint(15)}}},
        {"A", nullptr, "<ENTER>A:<ENTER>", 2, {{14, 45, "FREE SPACE", tint(15)}}},
        {"",
         nullptr,
         "<ENTER>A:<ENTER>",
         0,
         {{12, 41, "Ready drive:  A: then press any key.", kCurrentColour}}},
        {"A",
         nullptr,
         "<ALT-H>",
         0,
         {{5, 8, "  END  => Goto end of line   CTRL/END => Delete to end of line", tint(15)},
          {10, 8, "       Special keys for input fields in this program:", tint(15)},
          {16, 8, " DOS error message, program should recover.", tint(15)},
          {18, 8, "   When selecting a (sub)directory to catalog, the trailing '\\'", tint(15)},
          {22, 8, "            Press any key to return to program:", tint(4)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ZebreadRun run(c.floppies);
        makeDisk(run.m().dir() / "DISK");
        if (c.volist) run.m().write("VOLIST", c.volist);
        // Set before the run so that the first screen is already drawn with it. Texts that follow
        // the palette are expected in tint(n), while those printed in the current colour stay at
        // plain 15; under the default colours the two could not be told apart.
        run.launcher().chain().colours = tintedColours();
        EXPECT_FALSE(run.run(c.script));
        for (const auto& [row, col, text, attr] : c.texts)
            expectText(run.screen(), row, col, text, attr);
        // Beeps add up over the whole script. A disk without a label costs 2, a refused label 1
        // more (3 in all), F9 on the hard disk 2 more (4 in all), and a wrong answer to the toggle
        // question 1.
        EXPECT_EQ(run.beeps(), c.beeps);
    }
}

// Pins the layout of the list panel: frame in rows 1 and 25, entries from row 2, column 4. The
// right half of the screen holds the prompts for the label.
TEST(Zebread, PanelListsEntriesWithoutDotEntriesAndAsksForTheMissingLabel) {
    ZebreadRun run;
    makeDisk(run.m().dir() / "DISK");
    EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>"));
    EXPECT_EQ(run.screenText(1, 41, 19), "         ZEBDEX3.0:");
    EXPECT_EQ(run.attr(1, 41), 9);
    EXPECT_EQ(run.screenText(1, 1, 35), "\xD5" + std::string(33, '\xCD') + "\xB8");
    EXPECT_EQ(run.screenText(25, 1, 35), "\xD4" + std::string(33, '\xCD') + "\xBE");
    EXPECT_EQ(run.attr(25, 35), 9);
    // Wider than the 27 characters on file: the size gets 8 columns and a blank separates it from
    // the date, which makes 12 + 8 + 1 + 8 = 29.
    const char* const shown[] = {
        "A       .B         0 01/01/80",
        "COMMAND .COM   25307 12/31/03",
        "README           100 06/05/87",
        "SUB                0 02/03/91",
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.screenText(2 + i, 4, 29), shown[i]);
        EXPECT_EQ(run.attr(2 + i, 4), 14);
    }
    // The row after the fourth entry is blank, so neither "." nor ".." was listed after the real
    // names; the rows above rule out their coming first.
    EXPECT_EQ(run.screenText(6, 2, 33), std::string(33, ' '));
    EXPECT_EQ(run.screenText(14, 45, 10), std::string(10, ' '));  // no free space on C:
    EXPECT_EQ(run.screenText(18, 41, 25), "NO VOL/LABEL ON THIS DISK");
    EXPECT_EQ(run.beeps(), 2);
    EXPECT_EQ(run.screenText(19, 41, 37), "Press ESC to cancel saving disk info.");
    EXPECT_EQ(run.attr(19, 41), 15);
    EXPECT_EQ(run.screenText(16, 41, 12), "VOLUME/LABEL");
    EXPECT_EQ(run.attr(16, 41), 2);
    EXPECT_EQ(run.screenText(24, 41, 17), "LAST VOLUME/LABEL");
}

// The volume line and the catalog flag do not depend on there being entries: a disk with nothing
// on it is still a known volume, while the catalog gains no record.
TEST(Zebread, FolderWithoutFilesStillGetsItsVolumeLine) {
    ZebreadRun run;
    fs::create_directory(run.m().dir() / "EMPTY");
    EXPECT_TRUE(run.run("<ENTER>C:\\EMPTY<ENTER>EMPTY<ENTER><ESC>"));
    EXPECT_EQ(run.m().read("VOLIST"), "VOLUMES\r\nEMPTY          \r\n");
    EXPECT_EQ(run.m().read("FILCAT.DTA"), "");
    EXPECT_EQ(run.m().read("FILIST"), "");
    EXPECT_EQ(run.catalogFlag(), "1");
}

// The set of refused characters depends on the path. A backslash is refused for a label on A: but
// accepted for a folder on C:, which is why the table has A\B twice with opposite results.
TEST(Zebread, InvalidCharactersInTheLabel) {
    const struct {
        const char* path;
        const char* label;
        bool refused;
    } cases[] = {
        {"C:\\DISK", "AB*C", true},  {"C:\\DISK", "A/B", true},  {"C:\\DISK", "A?B", true},
        {"C:\\DISK", "A,B", true},   {"C:\\DISK", "A\"B", true}, {"A:", "A\\B", true},
        {"C:\\DISK", "A\\B", false}, {"A:", "A-B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.label);
        ZebreadRun run;
        makeDisk(run.m().dir() / "DISK");
        run.run(std::string("<ENTER>") + c.path + "<ENTER>" + c.label + "<ENTER>");
        if (c.refused) {
            EXPECT_EQ(run.screenText(12, 41, 30), "INVALID CHARACTER IN VOL/LABEL");
            EXPECT_EQ(run.attr(12, 41), 4);
            EXPECT_EQ(run.beeps(), 3);
            // A refused label is still shown as the last one typed, and it stays out of the files.
            EXPECT_EQ(run.screenText(24, 60, 11), padRight(c.label, 11));
            EXPECT_FALSE(run.m().exists("VOLIST"));
        } else {
            // The heading "VOLUMES" with its CR LF takes 9 bytes, so the first label starts at
            // offset 9. This offset is used again in the tests below.
            EXPECT_EQ(run.m().read("VOLIST").substr(9, 3), c.label);
        }
    }
}

// The comparison is made on the upper-cased label, so "mydisk" meets MYDISK. The heading line
// counts as a used name as well, which keeps a volume from being called VOLUMES.
TEST(Zebread, LabelAlreadyInTheVolumeListIsRefused) {
    const struct {
        const char* volist;
        const char* typed;
    } cases[] = {
        {"VOLUMES\r\nMYDISK         \r\n", "mydisk"},
        {"VOLUMES\r\n", "VOLUMES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ZebreadRun run;
        makeDisk(run.m().dir() / "DISK");
        run.m().write("VOLIST", c.volist);
        EXPECT_FALSE(run.run(std::string("<ENTER>C:\\DISK<ENTER>") + c.typed + "<ENTER>"));
        EXPECT_EQ(run.screenText(8, 41, 37), "THIS VOL/LABEL HAS ALREADY BEEN USED.");
        EXPECT_EQ(run.attr(8, 41), 15);
        EXPECT_EQ(run.screenText(9, 44, 32), "Press F10 to update the catalog.");
        EXPECT_EQ(run.beeps(), 3);
        // The refusal comes before anything is written: the list is byte for byte what it was, and
        // no catalog has been created.
        EXPECT_EQ(run.m().read("VOLIST"), c.volist);
        EXPECT_FALSE(run.m().exists("FILCAT.DTA"));
    }
}

// VOLUMES heads VOLIST: F10 refuses it as the uniqueness check does, and nothing is written.
// Shown after the uniqueness check's longer message, it leaves nothing of that one behind.
TEST(Zebread, VolumesIsRefusedForAnUpdateToo) {
    // The first script goes straight to F10; the second draws the uniqueness message first, so
    // that the shorter text has something to cover.
    for (const std::string keys : {"volumes<F10>", "volumes<ENTER><F10>"}) {
        SCOPED_TRACE(keys);
        ZebreadRun run;
        makeDisk(run.m().dir() / "DISK");
        run.m().write("VOLIST", "VOLUMES\r\n");
        EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>" + keys));
        // The message has 30 characters and the earlier one 37, so 7 blanks must follow it to wipe
        // the rest.
        expectText(run.screen(), 8, 41, padRight("VOLUMES CANNOT BE A VOL/LABEL.", 37), 15);
        EXPECT_EQ(run.screenText(9, 44, 32), std::string(32, ' '));
        // Two beeps for the missing label and one for the refusal make 3; an ENTER refused
        // beforehand adds the fourth.
        EXPECT_EQ(run.beeps(), keys.find("<ENTER>") == std::string::npos ? 3 : 4);
        EXPECT_EQ(run.screenText(16, 55, 11), "VOLUMES    ");  // the field is open again
        EXPECT_EQ(run.m().read("VOLIST"), "VOLUMES\r\n");
        EXPECT_FALSE(run.m().exists("FILCAT.DTA"));
    }
}

// A path that cannot be searched is reported, and after a key asked for again; no disk is
// read: FILIST keeps what it held and nothing else is written. setUp prepares C:, tidy
// undoes what would keep its folder from being removed.
void expectPathRefused(const std::string& path, const std::string& message,
                       const std::function<void(const fs::path&)>& setUp = {},
                       const std::function<void(const fs::path&)>& tidy = {}) {
    // Two runs for each path: one stops at the message, the other presses a key and must be back
    // at the path prompt. The message is gone by then, so one run could not show both.
    for (bool key : {false, true}) {
        // Both diskette drives are mapped, so a bad path on B: fails because of its folder and not
        // because the drive is not ready.
        ZebreadRun run("AB");
        makeDisk(run.m().dir() / "DISK");
        // Seeded with old content, because an emptied FILIST would otherwise look the same as one
        // never touched.
        run.m().write("FILIST", "earlier disk\r\n");
        if (setUp) setUp(run.m().dir());
        EXPECT_FALSE(run.run("<ENTER>" + path + "<ENTER>" + (key ? "x" : "")));
        if (key) {
            EXPECT_EQ(run.screenText(4, 5, 22), "ENTER DRIVE/PATH INFO:");
        } else {
            EXPECT_EQ(run.screenText(12, 41, 40), padRight(message, 40));
            EXPECT_EQ(run.screenText(13, 41, 36), "Press any key to enter another path.");
            EXPECT_EQ(run.beeps(), 2);
        }
        EXPECT_EQ(run.m().read("FILIST"), "earlier disk\r\n");
        EXPECT_FALSE(run.m().exists("VOLIST"));
        EXPECT_FALSE(run.m().exists("FILCAT.DTA"));
        // Done while run still exists, since its folder is removed when it goes out of scope at
        // the end of this pass.
        if (tidy) tidy(run.m().dir());
    }
}

// Three ways to miss: no such folder on C:, a file standing where a folder is needed, and no such
// folder on a diskette.
TEST(Zebread, APathThatDoesNotExistIsReported) {
    for (const char* path : {"C:\\NOSUCHDIR", "C:\\DISK\\README\\SUB", "B:\\NOSUCHDIR"}) {
        SCOPED_TRACE(path);
        expectPathRefused(path, "ERROR  76 : Path not found");
    }
}

// The program runs as another user where the tests run as root (whom permission bits do
// not stop), so that the directory cannot be read.
TEST(Zebread, ADirectoryThatCannotBeReadIsReported) {
    // Runs in a child process because root cannot take back a setuid: the tests that follow would
    // otherwise run as the other user. Failed expectations in the child do not reach the parent by
    // themselves, so the exit status carries them: 0 for a pass, 1 for a failed expectation, 2
    // when the user could not be changed.
    EXPECT_EXIT(
        {
            if (getuid() == 0 && setuid(65534) != 0) std::_Exit(2);
            expectPathRefused(
                "C:\\LOCKED", "ERROR  70 : Access denied",
                [](const fs::path& c) {
                    makeDisk(c / "LOCKED");
                    // Without the read bit the folder can be entered but not listed. The folder is
                    // made after the change of user, so that user owns it and the owner's bits are
                    // the ones that count.
                    fs::permissions(c / "LOCKED", fs::perms::owner_write | fs::perms::owner_exec);
                },
                [](const fs::path& c) { fs::permissions(c / "LOCKED", fs::perms::owner_all); });
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A data file that is a FIFO is an error reported at once (75), never a wait for a writer.
TEST(Zebread, ADataFileThatIsAFifoIsReported) {
    // The two files are opened at different times: QUALIFY.DAT before any key is asked for, hence
    // the empty script, and VOLIST once a label has been entered. The marker names the place in
    // the program that the message reports.
    const struct {
        const char* file;
        const char* keys;
        const char* marker;
    } cases[] = {
        {"QUALIFY.DAT", "", "CHECK.QUALIFY"},
        {"VOLIST", "<ENTER>C:\\DISK<ENTER>NEW<ENTER>", "READEM.IN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ZebreadRun run;
        makeDisk(run.m().dir() / "DISK");
        ASSERT_EQ(mkfifo(run.m().file(c.file).c_str(), 0600), 0);
        EXPECT_FALSE(run.run(c.keys));
        EXPECT_EQ(run.screenText(12, 41, 40),
                  padRight(std::string("ERROR  75 at ") + c.marker, 40));
    }
}

// 5 GiB is 5368709120 bytes, ten digits for a field of seven. It is written in millions with an M,
// cut and not rounded: 5368.7 million gives "  5368M". The size is also beyond 32 bits, so a count
// kept in 32 bits would wrap to 1 GiB.
TEST(Zebread, AFileOfFourGigabytesAndMoreKeepsItsMagnitude) {
    ZebreadRun run;
    fs::create_directory(run.m().dir() / "BIG");
    std::ofstream(run.m().dir() / "BIG" / "HUGE.BIN");
    fs::resize_file(run.m().dir() / "BIG" / "HUGE.BIN", 5ULL << 30);  // sparse, 5 GiB
    EXPECT_TRUE(run.run("<ENTER>C:\\BIG<ENTER>big<ENTER><ESC>"));
    EXPECT_EQ(run.m().read("FILCAT.DTA").substr(0, 19), "HUGE    .BIN  5368M");
}

// A catalog cut inside a record by an interrupted append is mended when ZEBREAD starts.
TEST(Zebread, APartialLastRecordIsCutOffAtTheStart) {
    ZebreadRun run;
    const std::string whole =
        listEntryRecord(kDiskEntries[0], "ONE") + listEntryRecord(kDiskEntries[1], "ONE");
    // Two whole records of 80 bytes and 37 bytes of a third make 197; the start must bring the
    // file back to 160. The session then ends at the path prompt, so no disk is read that could
    // hide the result.
    run.m().write("FILCAT.DTA", whole + listEntryRecord(kDiskEntries[2], "ONE").substr(0, 37));
    EXPECT_TRUE(run.run("<ENTER><ESC>"));
    EXPECT_EQ(run.m().read("FILCAT.DTA"), whole);
}

TEST(Zebread, F9IsRefusedOnAHardDiskPath) {
    ZebreadRun run;
    makeDisk(run.m().dir() / "DISK");
    EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>MYDISK<F9>"));
    EXPECT_EQ(run.screenText(24, 41, 25), "Not allowed on hard-disk.");
    EXPECT_EQ(run.attr(24, 41), 4);
    // Two for the missing label and two for the refused key.
    EXPECT_EQ(run.beeps(), 4);
    EXPECT_EQ(run.screenText(16, 55, 11), "MYDISK     ");  // the field is open again
    EXPECT_FALSE(run.m().exists("VOLIST"));
}

// A lower-case letter, a backslash and a trailing blank must still be taken as the root of drive
// A:. The free space is matched by pattern because it depends on the host's disk.
TEST(Zebread, LowerCaseFloppyPathWithBackslashReadsTheDriveAndItsFreeSpace) {
    ZebreadRun run;
    makeFile(run.floppy() / "X.TXT", 5, 1999, 9, 9);
    EXPECT_FALSE(run.run("<ENTER>a:\\ <ENTER>"));
    EXPECT_EQ(run.screenText(2, 4, 29), "X       .TXT       5 09/09/99");
    EXPECT_EQ(run.screenText(14, 45, 10), "FREE SPACE");
    EXPECT_EQ(run.attr(14, 57), 15);
    EXPECT_TRUE(std::regex_match(trimmed(run.screenText(14, 57, 12), 2), std::regex(" +[0-9]+K")));

    ZebreadRun again;
    makeFile(again.floppy() / "X.TXT", 5, 1999, 9, 9);
    EXPECT_FALSE(again.run("<ENTER>a:\\ <ENTER>FLOP<ENTER>"));
    // The next path prompt offers the drive in its plain form, without the backslash and blank
    // that were typed.
    EXPECT_EQ(again.screenText(4, 29, 40), padRight("A:", 40));
    EXPECT_TRUE(
        std::regex_match(again.m().read("VOLIST"), std::regex("VOLUMES\r\nFLOP {7} +[0-9]+K\r\n")));
}

// The list has 22 rows, 2 to 23, and row 24 stays empty. Once it is full, the first name shown is
// number files - 21: with 25 files, F104 is in row 2 and F125 in row 23.
TEST(Zebread, PanelScrollsFromTheTwentyThirdLine) {
    const struct {
        int files;
        int firstShown;
    } cases[] = {{22, 1}, {23, 2}, {25, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        ZebreadRun run;
        for (int i = 1; i <= c.files; ++i)
            makeFile(run.m().dir() / "MANY" / ("F" + std::to_string(100 + i)), 1);
        run.run("<ENTER>C:\\MANY<ENTER>");
        EXPECT_EQ(run.screenText(2, 4, 4), "F" + std::to_string(100 + c.firstShown));
        EXPECT_EQ(run.screenText(23, 4, 4), "F" + std::to_string(100 + c.files));
        // Scrolling must bring in a blank row in the panel's own colour and leave the frame at
        // columns 1 and 35 where it was.
        EXPECT_EQ(run.screenText(24, 2, 33), std::string(33, ' '));
        EXPECT_EQ(run.attr(24, 2), 9);
        EXPECT_EQ(run.screenText(24, 1, 1), "\xB3");
        EXPECT_EQ(run.screenText(24, 35, 1), "\xB3");
    }
}

// A line of QUALIFY.DAT is compared with the name padded to 12 columns. "COMMAND .COM" is exactly
// that and is left out; "README" lacks its six blanks, matches nothing and stays in the list.
TEST(Zebread, QualifyDatExcludesOnlyPaddedNames) {
    ZebreadRun run;
    makeDisk(run.m().dir() / "DISK");
    run.m().write("QUALIFY.DAT", "COMMAND .COM\r\nREADME\r\n");
    EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>"));
    EXPECT_EQ(run.screenText(2, 4, 12), "A       .B  ");
    EXPECT_EQ(run.screenText(3, 4, 12), "README      ");
    EXPECT_EQ(run.screenText(4, 4, 12), "SUB         ");
    // The exclusion applies to FILIST as well as to the panel.
    EXPECT_EQ(run.m().read("FILIST"), std::string(kDiskEntries[0]) + k40 + "\r\n" +
                                          kDiskEntries[2] + k40 + "\r\n" + kDiskEntries[3] + k40 +
                                          "\r\n");
}

// Y turns the alternation on: ENTER takes the A: offered for the first disk, the next ENTER takes
// B:, and then A: is offered again.
TEST(Zebread, ToggleAnswerAlternatesTheDrives) {
    ZebreadRun run("AB");
    makeFile(run.floppy('A') / "ONE.TXT", 1);
    makeFile(run.floppy('B') / "TWO.TXT", 2);
    EXPECT_FALSE(run.run("Y<ENTER>D1<ENTER><ENTER>D2<ENTER>"));
    EXPECT_EQ(run.screenText(4, 29, 40), padRight("A:", 40));
    const std::string catalog = run.m().read("FILCAT.DTA");
    ASSERT_EQ(catalog.size(), 160u);
    // The record begins with the 27-character entry and the label in 11, 38 in all; the second
    // record starts at 80. Both files were made without a date, and makeFile gives them 01/01/90.
    EXPECT_EQ(catalog.substr(0, 38), "ONE     .TXT      101/01/90D1         ");
    EXPECT_EQ(catalog.substr(80, 38), "TWO     .TXT      201/01/90D2         ");

    ZebreadRun other("AB");
    fs::create_directory(other.m().dir() / "UTIL");
    // A path on the hard disk has no partner to alternate with, so the next prompt comes up blank.
    EXPECT_FALSE(other.run("YC:\\UTIL<ENTER>U<ENTER>"));
    EXPECT_EQ(other.screenText(4, 29, 40), k40);
}

TEST(Zebread, UnmappedDriveAsksToReadyItAndEscReturnsToTheMenu) {
    ZebreadRun run("");
    EXPECT_FALSE(run.run("<ENTER>A:<ENTER>"));
    EXPECT_EQ(run.screenText(12, 41, 36), "Ready drive:  A: then press any key.");
    EXPECT_TRUE(run.run("<ENTER>A:<ENTER><ESC>"));
    EXPECT_EQ(run.launcher().current(), "ZEBDEX");
}

// A folder in place of FILCAT.DTA lets the scan succeed and makes the later opening of the catalog
// fail, so the error falls between the two. The error number is left open by the pattern; the
// marker is what counts.
TEST(Zebread, ErrorAfterTheScanRereadsTheDiskWithAFreshFilist) {
    ZebreadRun run;
    makeDisk(run.m().dir() / "DISK");
    fs::create_directory(run.m().dir() / "FILCAT.DTA");  // the catalog cannot be opened
    EXPECT_FALSE(run.run("<ENTER>C:\\DISK<ENTER>MYDISK<ENTER>"));
    EXPECT_TRUE(
        std::regex_match(run.screenText(12, 41, 40), std::regex("ERROR  [0-9]+ at BUILD\\.VOL *")));

    ZebreadRun retry;
    makeDisk(retry.m().dir() / "DISK");
    fs::create_directory(retry.m().dir() / "FILCAT.DTA");
    EXPECT_FALSE(retry.run("<ENTER>C:\\DISK<ENTER>MYDISK<ENTER>x"));
    std::string filist;
    for (const char* entry : kDiskEntries) filist += std::string(entry) + k40 + "\r\n";
    // After the key the disk is read a second time. FILIST must hold the four lines once, not
    // eight, and the panel below must start again from row 2.
    EXPECT_EQ(retry.m().read("FILIST"), filist);
    EXPECT_EQ(retry.screenText(2, 4, 12), "A       .B  ");
    EXPECT_EQ(retry.screenText(6, 2, 33), std::string(33, ' '));
    EXPECT_EQ(retry.screenText(12, 41, 5), "     ");
    EXPECT_EQ(retry.screenText(18, 41, 25), "NO VOL/LABEL ON THIS DISK");
    EXPECT_EQ(retry.attr(16, 55), 0x70);  // the label field is open again
}

// The write-protect test needs a drive folder the DOS layer finds unwritable. It asks
// access(2), which answers for the real user: as root the real user id is moved to
// nobody for the run (the effective id stays root, so every other file works as usual).
class UnwritableFolder {
  public:
    // Takes the write bit from everyone. For root the real user is changed as well; the saved id
    // stays 0, which is what allows the way back.
    explicit UnwritableFolder(const fs::path& dir) : dir_(dir) {
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        if (geteuid() == 0) asNobody_ = setresuid(65534, 0, 0) == 0;
    }
    // Gives back the user only if it was changed, then the owner's rights, without which the
    // folder's contents could not be removed by an ordinary user.
    ~UnwritableFolder() {
        if (asNobody_) (void)setresuid(0, 0, 0);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    }

  private:
    fs::path dir_;
    // Stays false for an ordinary user or when the change failed, and the destructor then leaves
    // the ids alone.
    bool asNobody_ = false;
};

TEST(Zebread, WriteProtectedDiskAsksToRemoveTheProtectionAndRetriesTheWrite) {
    ZebreadRun run;
    // Made before the guard, since an ordinary user could not create it in the folder afterwards.
    makeFile(run.floppy() / "X.TXT", 5);
    {
        UnwritableFolder guard(run.floppy());
        // Checks the set-up itself: if the folder were writable after all, the label would be
        // written and the prompt never appear.
        ASSERT_NE(access(run.floppy().c_str(), W_OK), 0);
        EXPECT_FALSE(run.run("<ENTER>A:<ENTER>NEWDISK<F9>"));
        EXPECT_EQ(run.screenText(12, 41, 40), "Please remove write protect from floppy:");
        EXPECT_EQ(run.screenText(13, 41, 19), "then press any key.");
        // Drives count from 0 for A:, so 2 is C:. Writing the label selects the diskette, and a
        // failed write must not leave it selected.
        EXPECT_EQ(run.m().machine().dos().currentDrive(), 2);  // C: selected again
    }
    ZebreadRun again;
    makeFile(again.floppy() / "X.TXT", 5);
    // Declared after the machine and so destroyed before it: the folder is writable again by the
    // time the machine is cleaned up.
    UnwritableFolder guard(again.floppy());
    // The key retries the write, which fails again; ESC then leaves for the menu.
    EXPECT_TRUE(again.run("<ENTER>A:<ENTER>NEWDISK<F9>x<ESC>"));
    EXPECT_EQ(again.launcher().current(), "ZEBDEX");
    EXPECT_FALSE(again.m().exists("VOLIST"));
}

// A plain host folder takes a new label for the run, and the disk is catalogued under it.
TEST(Zebread, LabelWriteOnAPlainFolderLastsForTheRun) {
    ZebreadRun run;
    makeFile(run.floppy() / "X.TXT", 5);
    // False because the disk has been filed and the program waits at the next path prompt; F9 both
    // writes the label and catalogues the disk.
    EXPECT_FALSE(run.run("<ENTER>A:<ENTER>NEWDISK<F9>"));
    EXPECT_EQ(run.m().machine().dos().volumeLabel(0), "NEWDISK");
    EXPECT_EQ(run.m().machine().dos().currentDrive(), 2);
    EXPECT_EQ(run.m().read("VOLIST").substr(9, 11), "NEWDISK    ");
    EXPECT_EQ(run.m().read("FILCAT.DTA").substr(0, 8), "X       ");
}

// Written to a diskette, a label holds only what a DOS label holds: no redirection or pipe
// characters for the VOLSET command line, and none of . ; : + = [ ].
TEST(Zebread, LabelWrittenToADisketteHoldsOnlyWhatADosLabelHolds) {
    for (const char* label :
         {"MY<LT>DISK", "A>B", "A|B", "A.B", "A;B", "A:B", "A+B", "A=B", "A[B", "A]B"}) {
        SCOPED_TRACE(label);
        ZebreadRun run("A", "0", "OLDLABEL");
        // CTRL-END first clears the OLDLABEL offered in the field, so the text that follows is the
        // whole label. In the list above, <LT> types a "<", which in a script opens the name of a
        // key.
        EXPECT_FALSE(run.run(std::string("<ENTER>A:<ENTER><CTRL-END>") + label + "<F9>"));
        EXPECT_EQ(run.screenText(12, 41, 30), "INVALID CHARACTER IN VOL/LABEL");
        EXPECT_EQ(run.m().machine().dos().volumeLabel(0), "OLDLABEL");
    }
}

// DOS labels may hold blanks: the label is written whole, by a new label entry or by VOLSET
// over the old one, and the volume is filed under it.
TEST(Zebread, LabelWithBlanksIsWritten) {
    // Both old states are crossed with both labels. "MY BACKUP 1" fills the 11 columns exactly,
    // while "TAX 1991" needs three blanks of padding, so an inner blank can be told from the
    // padding.
    for (const char* old : {"", "OLDLABEL"}) {
        for (const char* label : {"TAX 1991", "MY BACKUP 1"}) {
            SCOPED_TRACE(std::string(old) + " -> " + label);
            ZebreadRun run("A", "0", *old ? std::optional<std::string>(old) : std::nullopt);
            makeFile(run.floppy() / "X.TXT", 5);
            EXPECT_FALSE(run.run(std::string("<ENTER>A:<ENTER><CTRL-END>") + label + "<F9>"));
            EXPECT_EQ(run.m().machine().dos().volumeLabel(0), label);
            EXPECT_EQ(run.m().read("VOLIST").substr(9, 11), padRight(label, 11));
            // The label follows the 27-character entry in the record.
            EXPECT_EQ(run.m().read("FILCAT.DTA").substr(27, 11), padRight(label, 11));
        }
    }
}

TEST(Zebread, LabelOnTheDiskIsOfferedAndRenamedWithVolset) {
    ZebreadRun run("A", "0", "ABCDEFGHI");
    makeFile(run.floppy() / "X.TXT", 5);
    EXPECT_FALSE(run.run("<ENTER>A:<ENTER>"));
    EXPECT_EQ(run.screenText(16, 55, 11), "ABCDEFGHI  ");
    EXPECT_EQ(run.beeps(), 0);  // a label was found

    ZebreadRun rename("A", "0", "OLDLABEL");
    makeFile(rename.floppy() / "X.TXT", 5);
    // Eleven characters, the longest a DOS label can be, replace a shorter one, so a cut at eight
    // would show.
    EXPECT_FALSE(rename.run("<ENTER>A:<ENTER><CTRL-END>NEWLABEL123<F9>"));
    EXPECT_EQ(rename.m().machine().dos().volumeLabel(0), "NEWLABEL123");
    EXPECT_EQ(rename.m().machine().dos().currentDrive(), 2);
    EXPECT_EQ(rename.m().read("VOLIST").substr(9, 11), "NEWLABEL123");
}

// Three runs of the same start: one without help, one stopped while help is shown, one that has
// closed it. The first serves as the reference for the last.
TEST(Zebread, HelpScreenIsShownOverTheFieldAndRestored) {
    ZebreadRun before;
    before.run("<ENTER>");
    ZebreadRun help;
    help.run("<ENTER><ALT-H>");
    EXPECT_EQ(help.screenText(1, 2, 30), "[FIELD EDITOR--OPTION 1--HELP]");
    EXPECT_EQ(help.attr(2, 2), 0x20);  // black on green
    EXPECT_EQ(help.screenText(4, 8, 32), "  HOME => Goto beginning of line");
    EXPECT_EQ(help.attr(4, 8), 15);
    EXPECT_EQ(help.screenText(12, 8, 27), "                       NONE");
    EXPECT_EQ(help.screenText(22, 8, 47), "            Press any key to return to program:");
    EXPECT_EQ(help.attr(22, 20), 4);
    ZebreadRun after;
    after.run("<ENTER><ALT-H>x");
    // Compares the whole screen memory and not selected texts, so any cell the help left changed
    // is found; the cursor must be back in the path field too.
    EXPECT_EQ(after.screen().memory(), before.screen().memory());
    EXPECT_EQ(after.screen().cursor(), before.screen().cursor());
}

}  // namespace
}  // namespace zebdex::testing
