/*
 * Checks the conversion of bulletin-board file lists at three depths. The first tests pass strings
 * and two real lists to convertFileList and compare the text it returns. Those on the
 * ConvertCommandTest fixture call convertListCommand in the test process, then look at its status,
 * its captured stderr and the files left on disk. The last one runs the built program through a
 * shell. The command's output is compared with what convertFileList gives for the same input, so
 * the string tests carry the detail of the format.
 */
#include "app/commands/list_convert.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/host_files.h"
#include "support/read_only_dir.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::commandOutput;
using testing::readHostFile;
using testing::writeHostFile;

const fs::path kBbsFixtures = fs::path(ZEBDEX_FIXTURES) / "bbs";

// Each input runs through convertFileList alone, with no files. The expected form puts the name in
// 8 columns, then a dot and the extension in 3, so zip.arc becomes "ZIP     .ARC", and text starts
// after one more space.
TEST(ListConvertTest, BoardListsInTheSuitesForm) {
    struct Case {
        const char* what;
        std::string input;
        std::string output;
    };
    // Two cases are easy to misread. FILTERZ.ARC gains a padding space before its dot, and the gap
    // before 3791 shrinks from six spaces to five, so the size still ends in column 21. In the
    // headings case, "  Section two" is indented like a continuation, but an empty line stands
    // before it, so it does not join the text of B.COM; A.COM goes because its line begins with a
    // form feed.
    const Case cases[] = {
        {"names padded and upper-cased, sorted, CR LF",
         "zip.arc  Zipped\nA.B x\r\nreadme.txt Notes\n",
         "A       .B   x\r\nREADME  .TXT Notes\r\nZIP     .ARC Zipped\r\n"},
        {"size and date columns keep their places",
         "CP409DOC.ARK    68224  04-12-92  kermit\r\nFILTERZ.ARC      3791  09-20-90  Filter\r\n",
         "CP409DOC.ARK    68224  04-12-92  kermit\r\nFILTERZ .ARC     3791  09-20-90  Filter\r\n"},
        {"continuations joined, with or without a bar",
         "PCPIMP7.LBR  Provides\r\n       | PC-pursuit users.\r\n   Used with IMP.  \r\nQ.ARC\r\n",
         "PCPIMP7 .LBR Provides PC-pursuit users. Used with IMP.\r\nQ       .ARC\r\n"},
        {"headings, rules, page breaks and what follows an empty line dropped",
         " CP/M CDROM\r\n -----\r\nBeehive communication files\r\n------------\r\nB.COM b\r\n\r\n"
         "  Section two\r\n\fA.COM a\r\n\f\r\nC.COM c\r\n",
         "B       .COM b\r\nC       .COM c\r\n"},
        {"a name without extension only before a size column; tabs separate",
         "README   1234  01-01-90  Read me\r\nINDEX of files\r\nD.TXT\tdesc\r\n",
         "D       .TXT desc\r\nREADME       1234  01-01-90  Read me\r\n"},
        {"equal names kept in their order; end-of-text ends the list",
         "X.A second\r\nW.A first\r\nX.A third\r\n\x1aY.A gone\r\n",
         "W       .A   first\r\nX       .A   second\r\nX       .A   third\r\n"},
        {"no entries", "Just a heading\r\n   and text\r\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(convertFileList(c.input).text, c.output) << c.what;
}

// The two lists describe the same 31 files, one with size and date columns and one without. Only
// the names can be compared line by line; the full lines checked afterwards differ in those
// columns.
TEST(ListConvertTest, BothRealBoardListsGiveTheSameNames) {
    ConvertedList index = convertFileList(readHostFile(kBbsFixtures / "BEEHIVE-00-INDEX.TXT"));
    ConvertedList files = convertFileList(readHostFile(kBbsFixtures / "BEEHIVE-FILES.BBS"));
    EXPECT_EQ(index.entries, 31);
    EXPECT_EQ(files.entries, 31);
    // Relies on CR LF after every line, the last one included, since the next start is taken as
    // two past the place where it was found.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    };
    std::vector<std::string> a = lines(index.text), b = lines(files.text);
    // Has to stop the test on a difference, because the loop below indexes both lists with the
    // length of the first.
    ASSERT_EQ(a.size(), b.size());
    // The first 12 columns are the whole name field: 8 for the name, the dot and 3 for the
    // extension.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].substr(0, 12), b[i].substr(0, 12)) << i;
    EXPECT_EQ(a[0], "ANSIMP92.ARC    53058  09-20-90  IMP for Microbees using 8530 SCC Ports.");
    EXPECT_EQ(a[19],
              "PCPIMP7 .LBR    27136  01-01-80  Provides autodial/redial facility for "
              "PC-pursuit users. Used with IMP.");
    EXPECT_EQ(b[19],
              "PCPIMP7 .LBR Provides autodial/redial facility for PC-pursuit users. "
              "Used with IMP.");
    // An entry with no description ends right after its extension, with no trailing space.
    EXPECT_EQ(b[11], "IMP-OV5C.LBR");
}

// Gives each test its own directory and a way to run the command in-process. Tests put their files
// in that directory and count its entries afterwards, which shows up a work file left behind as
// well as a changed output.
class ConvertCommandTest : public ::testing::Test {
  protected:
    // Runs the command; its stderr is returned in `message`.
    int convert(const fs::path& in, const fs::path& out) {
        ::testing::internal::CaptureStderr();
        // The status is held while the capture is ended. GoogleTest allows one stderr capture at a
        // time, so it must be closed before the next call to convert.
        int status = convertListCommand(in.string(), out.string());
        message = ::testing::internal::GetCapturedStderr();
        return status;
    }
    // Counts entries of any kind directly in the directory, without going into subdirectories; the
    // empty braces are the end iterator.
    size_t filesIn(const fs::path& dir) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
    }

    testing::TempDir dir;
    std::string message;
};

// The data directory is the current one: an output that is one of its files, by any name
// or link, is refused and nothing is written.
TEST_F(ConvertCommandTest, NeverWritesOverTheCatalogsFiles) {
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    writeHostFile(dir.path() / "FILCAT.DTA", "");
    testing::TempDir elsewhere;
    // The link lies in another directory, so neither its name nor its place gives away that it
    // leads to VOLIST.
    fs::create_symlink(dir.path() / "VOLIST", elsewhere.path() / "list");
    // The current directory belongs to the whole process, so it is put back for later tests. The
    // checks in the loop are EXPECT, which carry on after a failure and so still reach the
    // restore.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // Covers a relative name in lower case, an absolute one in mixed case, a link from elsewhere,
    // and a file that does not exist yet. ZEBDEX.CFG is refused all the same, and the count of 2
    // shows that it was not created.
    for (const fs::path& out : {fs::path("volist"), dir.path() / "FilCat.Dta",
                                elsewhere.path() / "list", fs::path("./ZEBDEX.CFG")}) {
        SCOPED_TRACE(out.string());
        EXPECT_EQ(convert(kBbsFixtures / "BEEHIVE-FILES.BBS", out), 2);
        EXPECT_NE(message.find("will not write " + out.string()), std::string::npos) << message;
        EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), "VOLUMES\r\n");
        EXPECT_EQ(filesIn(dir.path()), 2u);
    }
    fs::current_path(before);
}

TEST_F(ConvertCommandTest, WritesTheConvertedList) {
    fs::path out = dir.path() / "BEEHIVE.DAT";
    // An output that already exists is replaced, not appended to and not refused.
    writeHostFile(out, "old");
    EXPECT_EQ(convert(kBbsFixtures / "BEEHIVE-FILES.BBS", out), 0);
    EXPECT_EQ(message,
              "zebdex convert-list: 31 entries written; 5 lines taken as headings, 0 as "
              "continuations\n");
    EXPECT_EQ(readHostFile(out),
              convertFileList(readHostFile(kBbsFixtures / "BEEHIVE-FILES.BBS")).text);
    // Only the output itself may remain; a leftover work file would make this 2.
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

// A board list whose descriptions all start in column 14, names without an extension among
// the others: each is an entry, and the lines that are none are counted.
TEST_F(ConvertCommandTest, NamesWithoutAnExtensionInTheEntryLayoutAreEntries) {
    const fs::path in = dir.path() / "NETDOCS.LST", out = dir.path() / "NETDOCS.DAT";
    // "Last updated in 1994" is a near miss: "in" does start in column 14, but the columns before
    // it hold two words where DNS or FIDO has a single name and blanks. It has to count as a
    // heading.
    writeHostFile(in,
                  "Network documents from the board\r\n"
                  "================================\r\n"
                  "\r\n"
                  "386.doc      Running a 386 as a server\r\n"
                  "DNS          The domain name system,\r\n"
                  "             how names are found\r\n"
                  "FIDO         FidoNet policy\r\n"
                  "H!UNPACK.doc Unpacking the archives\r\n"
                  "NETHFAQ      Net help FAQ\r\n"
                  "TCPIP        TCP/IP for DOS\r\n"
                  "Last updated in 1994\r\n"
                  "WHATSNEW.txt What is new\r\n");
    EXPECT_EQ(convert(in, out), 0);
    EXPECT_EQ(readHostFile(out),
              "386     .DOC Running a 386 as a server\r\n"
              "DNS          The domain name system, how names are found\r\n"
              "FIDO         FidoNet policy\r\n"
              "H!UNPACK.DOC Unpacking the archives\r\n"
              "NETHFAQ      Net help FAQ\r\n"
              "TCPIP        TCP/IP for DOS\r\n"
              "WHATSNEW.TXT What is new\r\n");
    // The three headings are the title, the row of equal signs and "Last updated in 1994". The
    // empty line is in none of the counts, so the 12 input lines add up to 7 + 3 + 1 and that one.
    EXPECT_EQ(message,
              "zebdex convert-list: 7 entries written; 3 lines taken as headings, 1 as "
              "continuations\n");
}

// Bad input: a message naming the file and the cause, a failing status, and the output
// as it was (no partial file, no work file left behind).
TEST_F(ConvertCommandTest, BadInputLeavesTheOutputAlone) {
    fs::path headings = dir.path() / "HEADINGS.TXT", out = dir.path() / "OUT.DAT";
    writeHostFile(headings, " Files of the week\r\n------\r\n");
    writeHostFile(out, "kept");
    struct Case {
        fs::path input;
        std::string says;
    };
    // A missing file, a directory given as the input, and a readable file with nothing but
    // headings. The last shows that an empty result is an error here, although convertFileList
    // itself just returns empty text.
    const Case cases[] = {
        {dir.path() / "NONE.TXT",
         "cannot read " + (dir.path() / "NONE.TXT").string() + ": No such file or directory"},
        {dir.path(), "cannot read " + dir.path().string() + ": Is a directory"},
        {headings, headings.string() + " holds no file-list entries"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(convert(c.input, out), 0) << c.says;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(readHostFile(out), "kept");
        // The two are HEADINGS.TXT and OUT.DAT.
        EXPECT_EQ(filesIn(dir.path()), 2u);
    }
}

TEST_F(ConvertCommandTest, AnUnwritableOutputIsReported) {
    fs::path locked = dir.path() / "LOCKED";
    fs::create_directory(locked);
    writeHostFile(locked / "OUT.DAT", "kept");
    // Must stay in scope until the checks are done. Where the host cannot enforce the protection,
    // the test is skipped, since the write would then succeed.
    testing::ReadOnlyDir readOnly(locked);
    if (!readOnly.effective()) GTEST_SKIP() << "no way to make a directory read-only here";
    EXPECT_NE(convert(kBbsFixtures / "BEEHIVE-FILES.BBS", locked / "OUT.DAT"), 0);
    // The text stops at the colon, so the cause must follow but its wording is left open.
    EXPECT_NE(message.find("cannot write " + (locked / "OUT.DAT").string() + ": "),
              std::string::npos)
        << message;
    EXPECT_EQ(readHostFile(locked / "OUT.DAT"), "kept");
    EXPECT_EQ(filesIn(locked), 1u);
}

TEST(ConvertCommandLineTest, TheSubcommandOfTheProgram) {
    const std::string text = commandOutput(ZEBDEX_BINARY " --help");
    EXPECT_NE(text.find("zebdex convert-list INPUT OUTPUT"), std::string::npos) << text;

    testing::TempDir dir;
    const std::string out = (dir.path() / "OUT.DAT").string();
    const std::string files = (kBbsFixtures / "BEEHIVE-FILES.BBS").string();
    struct Case {
        std::string args;
        std::string printed;  // stderr and stdout, then the exit status
    };
    // The exit status tells the failures apart: 1 for an input that cannot be read, 2 for a
    // missing argument. Paths are in single quotes because the shell splits the line.
    const Case cases[] = {
        {"'" + files + "' '" + out + "'",
         "zebdex convert-list: 31 entries written; 5 lines taken as headings, 0 as "
         "continuations\n0\n"},
        {"/nonexistent/LIST.BBS '" + out + "'",
         "zebdex convert-list: cannot read /nonexistent/LIST.BBS: No such file or directory\n1\n"},
        {"'" + files + "'", "usage: zebdex convert-list INPUT OUTPUT\n2\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandOutput(ZEBDEX_BINARY " convert-list " + c.args + " 2>&1; echo $?"),
                  c.printed)
            << c.args;
    // Checked after the loop on purpose: the second case names the same output and fails, and the
    // result of the first must still be there.
    EXPECT_EQ(readHostFile(out), convertFileList(readHostFile(files)).text);
}

}  // namespace
}  // namespace zebdex
