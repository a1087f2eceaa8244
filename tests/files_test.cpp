#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <variant>

#include "core/library.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_replacement.h"
#include "core/machine/random_file.h"
#include "core/machine/record_map.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/number_text.h"
#include "support/host_files.h"
#include "support/read_only_dir.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class FilesTest : public ::testing::Test {
  protected:
    FilesTest() : dos_({{kDriveC, {tmp_.path(), {}}}}, kDriveC, tmp_.path()) {}

    void write(const std::string& name, const std::string& bytes) {
        testing::writeHostFile(tmp_.path() / name, bytes);
    }
    std::string read(const std::string& name) { return testing::readHostFile(tmp_.path() / name); }
    int errorOf(const std::function<void()>& action) { return testing::dosErrorOf(action); }
    // The lines of a file read as runs of whole lines, each split with nextLineIn.
    std::vector<std::string> linesOfRuns(const std::string& name) {
        TextFile file(dos_, name, TextFile::Mode::Input);
        std::vector<std::string> lines;
        for (std::string_view run; file.nextLines(run);) {
            size_t pos = 0;
            for (std::string_view line; nextLineIn(run, pos, line);) lines.emplace_back(line);
        }
        return lines;
    }

    TempDir tmp_;
    Dos dos_;
};

TEST_F(FilesTest, LineInput) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},      // LF alone and an unterminated last line
        {"a\rb\r\n", {"a", "b"}},  // CR alone
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\n\x1a", {"a"}},  // character 26 ends the text
        {"a\x1a"
         "b\r\nc\r\n",
         {"a"}},
        {"", {}},
        {"\x1a\r\nlost\r\n", {}},
        // Ends past the first sixteen bytes of a line.
        {"0123456789abcdefghi\rjklmnopqrstuvwxyz0123\nz\r\n",
         {"0123456789abcdefghi", "jklmnopqrstuvwxyz0123", "z"}},
        {"0123456789abcdefghijklmnopq\x1a"
         "rest\r\n",
         {"0123456789abcdefghijklmnopq"}},
    };
    for (const Case& c : cases) {
        write("IN.TXT", c.bytes);
        TextFile f(dos_, "IN.TXT", TextFile::Mode::Input);
        std::vector<std::string> lines;
        while (!f.eof()) lines.push_back(f.lineInput());
        EXPECT_EQ(lines, c.lines) << c.bytes;
        EXPECT_EQ(errorOf([&] { f.lineInput(); }), doserr::kInputPastEnd) << c.bytes;

        TextFile viewed(dos_, "IN.TXT", TextFile::Mode::Input);
        std::vector<std::string> views;
        for (std::string_view line; viewed.nextLine(line);) views.emplace_back(line);
        EXPECT_EQ(views, c.lines) << c.bytes;
        EXPECT_EQ(linesOfRuns("IN.TXT"), c.lines) << c.bytes;
    }
}

// Runs of whole lines, about a megabyte each, split the lines as line input does: a CR LF,
// a CR or a LF wherever it falls against a run's end, a line longer than a run, and the
// character 26 that ends the text.
TEST_F(FilesTest, RunsOfLinesSplitAsLineInputDoes) {
    const char* const ends[] = {"\r\n", "\r", "\n"};
    std::string bytes;
    std::vector<std::string> lines;
    for (int i = 0; bytes.size() < (size_t{3} << 20); ++i) {
        // Never empty: an empty line after a CR would make its LF part of a CR LF.
        lines.push_back(std::string(static_cast<size_t>(1 + i * 7919 % 301), 'a' + i % 26));
        if (i == 5000) lines.back() = std::string(size_t{1} << 21, 'L');
        bytes += lines.back() + ends[i % 3];
    }
    write("IN.TXT", bytes + "tail\x1a" + "hidden\r\n");
    lines.push_back("tail");
    EXPECT_EQ(linesOfRuns("IN.TXT"), lines);
}

// Input is read a block at a time: lines and line ends that straddle a block boundary, and
// a line longer than a block, read as they do anywhere else.
TEST_F(FilesTest, LinesAcrossReadBlocks) {
    constexpr size_t kBlock = 64 * 1024;
    for (const std::string end : {"\r\n", "\r", "\n"}) {
        for (size_t before = kBlock - 3; before <= kBlock + 1; ++before) {
            const std::vector<std::string> lines = {std::string(before, 'a'), "next",
                                                    std::string(3 * kBlock, 'b'), "last"};
            std::string bytes;
            for (const std::string& line : lines) bytes += line + end;
            write("IN.TXT", bytes + "\x1a" + "hidden" + end);
            TextFile copied(dos_, "IN.TXT", TextFile::Mode::Input);
            TextFile viewed(dos_, "IN.TXT", TextFile::Mode::Input);
            std::vector<std::string> got, views;
            while (!copied.eof()) got.push_back(copied.lineInput());
            for (std::string_view line; viewed.nextLine(line);) views.emplace_back(line);
            EXPECT_EQ(got, lines) << before << " " << end.size();
            EXPECT_EQ(views, lines) << before << " " << end.size();
        }
    }
}

// A file moved to a new owner takes all its input state along: the view of a line longer
// than a block, read before the move, stays the moved file's (the old owner, opened again
// and reading a long line of its own, leaves it alone), and reading goes on where it stood.
TEST_F(FilesTest, AMovedInputFileKeepsItsLongLine) {
    constexpr size_t kBlock = 64 * 1024;
    const std::string longLine(2 * kBlock, 'a');
    write("LONG.TXT", longLine + "\r\nnext\r\n");
    write("OTHER.TXT", std::string(2 * kBlock, 'b') + "\r\n");
    TextFile first(dos_, "LONG.TXT", TextFile::Mode::Input);
    std::string_view line;
    ASSERT_TRUE(first.nextLine(line));
    TextFile moved = std::move(first);
    first = TextFile(dos_, "OTHER.TXT", TextFile::Mode::Input);
    std::string_view other;
    ASSERT_TRUE(first.nextLine(other));
    EXPECT_EQ(other, std::string(2 * kBlock, 'b'));
    EXPECT_EQ(line, longLine);
    ASSERT_TRUE(moved.nextLine(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(moved.nextLine(line));
}

TEST_F(FilesTest, ItemAndNumberInput) {
    using Item = std::variant<std::string, double>;  // text item or number item
    struct Case {
        std::string bytes;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"A,B\r\nC\r\n", {"A", "B", "C"}},
        {"   X  ,Y\r\n", {"X  ", "Y"}},  // leading blanks go, trailing ones stay
        {"\"a,b\",c\r\n", {"a,b", "c"}},
        {"\"q\"junk,z\r\n", {"q", "z"}},
        {"\r\nB\r\n", {"", "B"}},
        {"FOO     .C  , 57 \r\nA, 130 \r\n", {"FOO     .C  ", 57.0, "A", 130.0}},
        {"1 2,-3.5\n4", {1.0, 2.0, -3.5, 4.0}},
        {"abc,7", {0.0, 7.0}},
        {"LAST\x1aHIDDEN", {"LAST"}},
    };
    for (const Case& c : cases) {
        write("IN.TXT", c.bytes);
        TextFile f(dos_, "IN.TXT", TextFile::Mode::Input);
        for (const Item& item : c.items) {
            if (auto* text = std::get_if<std::string>(&item))
                EXPECT_EQ(f.inputItem(), *text);
            else
                EXPECT_EQ(f.inputNumber(), std::get<double>(item));
        }
        EXPECT_TRUE(f.eof()) << c.bytes;
        EXPECT_EQ(errorOf([&] { f.inputItem(); }), doserr::kInputPastEnd) << c.bytes;
    }
}

TEST_F(FilesTest, OutputReplacesAndAppendAdds) {
    write("OUT.TXT", "old content that is longer\r\n");
    {
        TextFile f(dos_, "out.txt", TextFile::Mode::Output);
        f.printLine("VOLUMES");
        f.print(numberItem(5));
        f.print(numberItem(-1));
        f.printLine("");
    }
    EXPECT_EQ(read("OUT.TXT"), "VOLUMES\r\n 5 -1 \r\n");
    write("JOINED", "VOLUMES\r\nA\r\n\x1a");  // as DOS COPY leaves a joined file
    {
        TextFile f(dos_, "JOINED", TextFile::Mode::Append);
        f.printLine("B");
        f.close();
        EXPECT_FALSE(f.isOpen());
    }
    EXPECT_EQ(read("JOINED"), "VOLUMES\r\nA\r\nB\r\n");
    for (const char* unended : {"A\r\nB", "A\r\nB\r", "A\r\nB\x1a"}) {
        write("UNENDED", unended);
        { TextFile(dos_, "UNENDED", TextFile::Mode::Append).printLine("C"); }
        EXPECT_EQ(read("UNENDED"), "A\r\nB\r\nC\r\n") << unended;
    }
    { TextFile(dos_, "NEW.LOG", TextFile::Mode::Append).printLine("x"); }
    EXPECT_EQ(read("NEW.LOG"), "x\r\n");
    TextFile in(dos_, "NEW.LOG", TextFile::Mode::Input);
    EXPECT_EQ(errorOf([&] { in.printLine("no"); }), 54);  // bad file mode
}

TEST_F(FilesTest, RandomRecords) {
    write("REC.DTA", std::string(25, 'x'));  // two whole records and a partial one
    RandomFile f(dos_, "REC.DTA", 10);
    EXPECT_EQ(f.recordCount(), 2);
    EXPECT_EQ(f.get(3), std::string(5, 'x') + std::string(5, '\0'));
    EXPECT_EQ(f.get(9), std::string(10, '\0'));
    f.put(2, "short");
    f.put(4, "much longer than ten");
    EXPECT_EQ(f.get(2), "short     ");
    EXPECT_EQ(f.get(4), "much longe");
    EXPECT_EQ(f.recordCount(), 4);
    EXPECT_EQ(f.length(), 40u);
    EXPECT_EQ(errorOf([&] { f.get(0); }), 63);
    f.close();
    EXPECT_EQ(read("REC.DTA").substr(10, 10), "short     ");

    RandomFile created(dos_, "NEW.DTA", 80);
    EXPECT_TRUE(fs::exists(tmp_.path() / "NEW.DTA"));
    EXPECT_EQ(created.recordCount(), 0);
    RandomFile moved = std::move(created);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(created.isOpen());
}

TEST_F(FilesTest, RecordsMappedAndWrittenInBlocks) {
    write("REC.DTA", "aaaabbbbccccdd");  // three whole records and a partial one
    RandomFile f(dos_, "REC.DTA", 4);
    f.putRecords(2, 2, "BBBBCCCC");
    {
        RecordMap map(f);
        ASSERT_EQ(map.count(), 3);
        EXPECT_EQ(map.record(1), "aaaa");
        EXPECT_EQ(map.record(3), "CCCC");
        map.release(1, 3);  // hands back memory, never contents
        EXPECT_EQ(map.record(2), "BBBB");
    }
    f.putRecords(4, 1, "dddd");
    EXPECT_EQ(f.get(4), "dddd");
    f.close();
    EXPECT_EQ(read("REC.DTA"), "aaaaBBBBCCCCdddd");

    RandomFile empty(dos_, "EMPTY.DTA", 80);
    EXPECT_EQ(RecordMap(empty).count(), 0);
}

// Small writes of records and lines reach the file in blocks of 64 KiB: nothing of the first
// 60 KiB is written before the block is full, all of it once the file is closed, in the
// order written, and a stream moved keeps its buffer.
TEST_F(FilesTest, SmallWritesGoToTheFileInLargeBlocks) {
    constexpr size_t kHeld = 60 * 1024;
    const auto onDisk = [&](const std::string& name) { return fs::file_size(tmp_.path() / name); };
    std::string records, lines;
    RandomFile records80(dos_, "REC.DTA", 80);
    TextFile text(dos_, "LINES.TXT", TextFile::Mode::Output);
    for (long n = 1; records.size() + 80 <= kHeld; ++n) {
        const std::string record = padRight(std::to_string(n), 80);
        records80.putRecords(n, 1, record.data());
        records += record;
    }
    for (long n = 1; lines.size() + 16 <= kHeld; ++n) {
        const std::string line = "line " + std::to_string(n);
        text.printLine(line);
        lines += line + "\r\n";
    }
    EXPECT_EQ(onDisk("REC.DTA"), 0u);
    EXPECT_EQ(onDisk("LINES.TXT"), 0u);
    RandomFile moved = std::move(records80);
    TextFile movedText = std::move(text);
    moved.putRecords(static_cast<long>(records.size() / 80) + 1, 1, std::string(80, 'z').data());
    records += std::string(80, 'z');
    movedText.print("end");
    lines += "end";
    moved.close();
    movedText.close();
    EXPECT_EQ(read("REC.DTA"), records);
    EXPECT_EQ(read("LINES.TXT"), lines);
}

// Records read and written in order, backwards and mixed, with reads past the end between
// them, always give what a plain array of records would.
// Every third write straight to the file (putNow) in the second run: the stream's reads
// and writes before and after it see what it wrote.
TEST_F(FilesTest, RandomRecordsInAnyOrderMatchAnArray) {
    for (const bool straight : {false, true}) {
        SCOPED_TRACE(straight ? "putNow" : "put");
        const std::string name = straight ? "MIX2.DTA" : "MIX.DTA";
        RandomFile f(dos_, name, 4);
        std::vector<std::string> model;
        auto put = [&](long n, const std::string& text) {
            if (straight && n % 3 == 0)
                f.putNow(n, text);
            else
                f.put(n, text);
            if (model.size() < static_cast<size_t>(n)) model.resize(n, std::string(4, ' '));
            model[n - 1] = (text + "    ").substr(0, 4);
        };
        auto expected = [&](long n) {
            return static_cast<size_t>(n) <= model.size() ? model[n - 1] : std::string(4, '\0');
        };
        for (long n = 1; n <= 50; ++n) put(n, "r" + std::to_string(100 + n));
        for (long n = 1; n <= 52; ++n) ASSERT_EQ(f.get(n), expected(n)) << n;
        put(51, "next");
        put(52, "more");
        for (long n = 52; n >= 1; n -= 3) {
            ASSERT_EQ(f.get(n), expected(n)) << n;
            put(n, "w" + std::to_string(n % 1000).substr(0, 3));
            ASSERT_EQ(f.get(n + 1), expected(n + 1)) << n;
        }
        // Reading on in order through the stream's buffer, records ahead written meanwhile.
        for (long n = 1; n <= 50; ++n) {
            ASSERT_EQ(f.get(n), expected(n)) << n;
            if (n % 4 == 0) put(n + 2, "z" + std::to_string(n % 100));
        }
        f.close();
        std::string all;
        for (auto& r : model) all += r;
        EXPECT_EQ(read(name), all);
    }
}

TEST_F(FilesTest, ReadOnlyFilesAndDirectories) {
    fs::create_directory(tmp_.path() / "RO");
    write("RO/CAT.DTA", "0123456789");
    testing::ReadOnlyDir readOnly(tmp_.path() / "RO");
    if (!readOnly.effective()) GTEST_SKIP() << "no way to make a directory read-only here";
    EXPECT_EQ(errorOf([&] { TextFile(dos_, "RO\\NEW", TextFile::Mode::Output); }), 70);
    EXPECT_EQ(errorOf([&] { RandomFile(dos_, "RO\\NEW.DTA", 10); }), 70);
    EXPECT_EQ(errorOf([&] { replaceFile(dos_, "RO\\CAT.DTA", "CAT.DTA"); }), 70);
}

TEST_F(FilesTest, DeleteRenameReplace) {
    write("A.TXT", "a");
    write("B.TXT", "b");
    write("WORK.TMP", "new");
    EXPECT_TRUE(fileExists(dos_, "a.txt"));
    EXPECT_FALSE(fileExists(dos_, "NONE.TXT"));
    EXPECT_FALSE(fileExists(dos_, "."));
    EXPECT_FALSE(fileExists(dos_, "Q:\\X"));

    struct Case {
        const char* what;
        std::function<void()> action;
        int code;
    };
    const Case cases[] = {
        {"rename onto a file", [&] { renameFile(dos_, "A.TXT", "B.TXT"); }, 58},
        {"rename a missing file", [&] { renameFile(dos_, "NONE", "C.TXT"); }, 53},
        {"delete a missing file", [&] { deleteFile(dos_, "NONE"); }, 53},
        {"delete if there", [&] { deleteIfExists(dos_, "NONE"); }, 0},
        {"replace by a missing file", [&] { replaceFile(dos_, "NONE", "A.TXT"); }, 53},
        {"unmapped drive", [&] { deleteIfExists(dos_, "Q:NONE"); }, 71},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.action), c.code) << c.what;
    EXPECT_EQ(read("A.TXT"), "a");
    EXPECT_EQ(read("B.TXT"), "b");

    renameFile(dos_, "a.txt", "C.TXT");
    EXPECT_EQ(read("C.TXT"), "a");
    EXPECT_FALSE(fs::exists(tmp_.path() / "A.TXT"));
    replaceFile(dos_, "WORK.TMP", "c.txt");
    EXPECT_EQ(read("C.TXT"), "new");
    EXPECT_FALSE(fs::exists(tmp_.path() / "WORK.TMP"));
    deleteFile(dos_, "C.TXT");
    EXPECT_FALSE(fs::exists(tmp_.path() / "C.TXT"));
}

// Only a regular file is a data file: a FIFO (which would hold the program until some
// other program opened it) is refused at once, and nothing is read from a device; a file
// written afresh may be a device, as NUL is.
TEST_F(FilesTest, AFileThatIsNoRegularFileIsRefused) {
    ASSERT_EQ(mkfifo((tmp_.path() / "FIFO").c_str(), 0600), 0);
    for (auto mode : {TextFile::Mode::Input, TextFile::Mode::Append})
        EXPECT_EQ(errorOf([&] { TextFile(dos_, "FIFO", mode); }), doserr::kAccessError);
    EXPECT_EQ(errorOf([&] { RandomFile(dos_, "FIFO", 64); }), doserr::kAccessError);
    EXPECT_TRUE(fileExists(dos_, "FIFO"));

    Dos dev({{kDriveC, {"/dev", {}}}}, kDriveC, "/dev");
    EXPECT_EQ(errorOf([&] { TextFile(dev, "ZERO", TextFile::Mode::Input); }), doserr::kAccessError);
    EXPECT_EQ(errorOf([&] { RandomFile(dev, "ZERO", 64); }), doserr::kAccessError);
    EXPECT_EQ(errorOf([&] { TextFile(dev, "NULL", TextFile::Mode::Output).printLine("x"); }), 0);
}

// A file written anew through replaceHostFile is the old file or the new one, never a part:
// a write that fails leaves the old file and no work file beside it; a whole one takes
// its place with the old file's permissions.
TEST_F(FilesTest, AFileReplacedIsWholeOrUntouched) {
    const auto folderNames = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    write("LIST.TXT", "old");
    fs::permissions(tmp_.path() / "LIST.TXT", fs::perms(0640));
    struct Case {
        const char* what;
        std::function<bool(int)> write;
        int error;
        std::string after;
    };
    const Case cases[] = {
        {"a write that fails half-way",
         [](int fd) { return writeAll(fd, "ne") && (errno = ENOSPC, false); }, ENOSPC, "old"},
        {"a whole write", [](int fd) { return writeAll(fd, "new") && writeAll(fd, "er"); }, 0,
         "newer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceHostFile(tmp_.path() / "LIST.TXT", c.write), c.error) << c.what;
        EXPECT_EQ(read("LIST.TXT"), c.after) << c.what;
        EXPECT_EQ(folderNames(), std::vector<std::string>{"LIST.TXT"}) << c.what;
    }
    EXPECT_EQ(fs::status(tmp_.path() / "LIST.TXT").permissions(), fs::perms(0640));

    EXPECT_EQ(replaceHostFile(tmp_.path() / "NEW.TXT", [](int fd) { return writeAll(fd, "x"); }),
              0);
    EXPECT_EQ(static_cast<mode_t>(fs::status(tmp_.path() / "NEW.TXT").permissions()),
              newFileMode());
    EXPECT_EQ(replaceHostFile(tmp_.path() / "NO" / "NEW.TXT", [](int) { return true; }), ENOENT);
}

// An append made as a replacement of the whole file writes the bytes an append in place
// writes, whatever the file's end: an end mark, an unended last line, nothing at all.
TEST_F(FilesTest, AppendAsReplacementWritesWhatAnAppendWrites) {
    const std::optional<std::string> olds[] = {std::nullopt, "",      "a\r\n", "a",  "a\r",
                                               "a\r\n\x1a",  "a\x1a", "\x1a",  "a\n"};
    for (const auto& old : olds) {
        for (const char* name : {"INPLACE.DAT", "WHOLE.DAT"}) {
            fs::remove(tmp_.path() / name);
            if (old) write(name, *old);
        }
        TextFile inPlace(dos_, "INPLACE.DAT", TextFile::Mode::Append);
        inPlace.printLine("new line");
        inPlace.close();
        appendAsReplacement(dos_, "WHOLE.DAT", "new line\r\n");
        EXPECT_EQ(read("WHOLE.DAT"), read("INPLACE.DAT")) << (old ? *old : "(no file)");
    }
    ASSERT_EQ(mkfifo((tmp_.path() / "FIFO").c_str(), 0600), 0);
    EXPECT_EQ(errorOf([&] { appendAsReplacement(dos_, "FIFO", "x\r\n"); }), doserr::kAccessError);
}

TEST_F(FilesTest, WholeRecordsLeaveAPartialRecordOut) {
    struct Case {
        uint64_t length;
        int recordLength;
        long records;
    };
    const Case cases[] = {{0, 80, 0},   {79, 80, 0},  {80, 80, 1},
                          {159, 80, 1}, {160, 80, 2}, {1000, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(wholeRecords(c.length, c.recordLength), c.records) << c.length;
    write("PART.DTA", std::string(80 * 3 + 79, 'r'));
    EXPECT_EQ(RandomFile(dos_, "PART.DTA", 80).recordCount(), 3);
}

TEST_F(FilesTest, FullDiskIsError61) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Dos dev({{kDriveC, {"/dev", {}}}}, kDriveC, "/dev");
    TextFile f(dev, "FULL", TextFile::Mode::Output);
    std::string line(1000, 'x');
    EXPECT_EQ(errorOf([&] {
                  for (int i = 0; i < 1000; ++i) f.printLine(line);
                  f.close();
              }),
              doserr::kDiskFull);
}

}  // namespace
}  // namespace zebdex
