/*
 * Pins down the exact bytes of the catalog's text fields, its 80-byte records and the text files
 * that go with it. The format and record tests work on strings alone. The file tests plant a host
 * file through a ScriptedMachine, pass that machine's DOS layer to the code under test, then
 * compare what it returns or what the file holds afterwards. The snapshot tests also change, cut
 * or replace files around the opening of a snapshot, since its record count is taken from what it
 * opened. Where a table of cases shares one machine, the file that differs is written anew before
 * each case.
 */
#include "core/catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/file_set.h"
#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/whole_files.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

using testing::ScriptedMachine;

// The result is twelve characters wide: eight for the base, then a dot and three for the
// extension, or blanks in their place when there is none. "A.B" gives "A", seven blanks, ".B" and
// two blanks. The directory entries "." and ".." give an empty string instead of a padded one.
TEST(CatalogFormat, PaddedFileName) {
    const struct {
        const char* dosName;
        const char* padded;
    } cases[] = {
        {"README", "README      "},
        {"A.B", "A       .B  "},
        {"COMMAND.COM", "COMMAND .COM"},
        {"READ.ME", "READ    .ME "},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {".", ""},
        {"..", ""},
        // Bytes that end or split a text line become "_"; other control bytes stay.
        {"\x01\x02\x03\x1B[2J\x07.\x08\t\n", "\x01\x02\x03\x1B[2J\x07.\x08\t_"},
        {"A\rB\x1A.\x1A\n", "A_B_    ._\x5F "},
        {"\n", "_           "},
    };
    for (const auto& c : cases) EXPECT_EQ(paddedFileName(c.dosName), c.padded) << c.dosName;
}

// The width of seven holds because the unit changes before the digits run out, in steps of 1000
// rather than 1024. 9,999,999 still fits as plain digits; 10,000,000 has eight, so it becomes "
// 10000K". Division cuts rather than rounds: 999,999,999 gives "999999K", where rounding up would
// need an eighth character. The largest 64-bit value still fits as " 18446P".
TEST(CatalogFormat, SizeTextStaysSevenWideAndKeepsTheMagnitude) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "      0"},
        {12345, "  12345"},
        {999'999, " 999999"},
        {1'000'000, "1000000"},
        {9'999'999, "9999999"},
        {10'000'000, " 10000K"},
        {999'999'999, "999999K"},
        {1'000'000'000, "  1000M"},
        {4'294'967'295, "  4294M"},
        {999'999'999'999, "999999M"},
        {1'000'000'000'000, "  1000G"},
        {UINT64_MAX, " 18446P"},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

// The year differs from the month and day when negative: it is brought into 0 to 99, so -5 gives
// "95", while a day of -12 keeps its sign and makes the text nine characters long instead of
// eight.
TEST(CatalogFormat, DateText) {
    const struct {
        int month, day, year;
        const char* text;
    } cases[] = {
        {6, 5, 1987, "06/05/87"},
        {12, 31, 2003, "12/31/03"},
        {1, 1, 1980, "01/01/80"},
        {11, 9, 2000, "11/09/00"},
        {0, 0, 2099, "00/00/99"},
        {112, 7, 1899, "12/07/99"},  // each number by its last two digits
        {-3, 5, 1987, "-3/05/87"},   // a negative one as "%02d" prints it
        {5, -12, -5, "05/-12/95"},
    };
    for (const auto& c : cases) EXPECT_EQ(dateText(c.month, c.day, c.year), c.text) << c.year;
}

// A label has up to eleven characters, the same as a DOS name's eight plus three, so the dot goes
// in after the eighth and comes out again on the way back. Eight characters or fewer get no dot.
// Running both directions on each pair shows that no label character is lost.
TEST(CatalogFormat, LabelsOfNineAndMoreCharactersBothWays) {
    const struct {
        const char* label;
        const char* dosName;
    } cases[] = {
        {"MYDISK", "MYDISK"},
        {"ABCDEFGH", "ABCDEFGH"},
        {"ABCDEFGHI", "ABCDEFGH.I"},
        {"ABCDEFGHIJK", "ABCDEFGH.IJK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labelToDosName(c.label), c.dosName);
        EXPECT_EQ(labelFromEntryName(c.dosName), c.label);
    }
}

// The number counts whole thousands of bytes, cut and not rounded, so 999 gives "   0K" and
// 1,213,952 gives " 1213K". The text is five characters wide for small values and grows beyond
// that rather than dropping digits; the leading blank stays, which keeps the number apart from a
// label written directly before it.
TEST(CatalogFormat, FreeSpaceText) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "   0K"},          {999, "   0K"},          {360'000, " 360K"},
        {1'213'952, " 1213K"}, {65'536'000, " 65536K"},
    };
    for (const auto& c : cases) EXPECT_EQ(freeSpaceText(c.bytes), c.text) << c.bytes;
}

// One record with every field distinct, the two spare bytes included.
const std::string kCommandRecord =
    "COMMAND .COM"
    "  25307"
    "03/17/87"
    "DOS33      "
    "Command interpreter                     "
    "xy";

// The fields take 12, 7, 8, 11, 40 and 2 bytes, 80 in all. The reader unit is the first four (38
// bytes) and the remainder is what follows the name (68 bytes), so the two overlap in bytes 12 to
// 37. Splitting at byte 12 and joining again must give back the same record, spare bytes included.
TEST(CatalogRecord, ThreeGroupingsOverTheSameEightyBytes) {
    const std::string& bytes = kCommandRecord;
    ASSERT_EQ(bytes.size(), 80u);
    const CatalogRecord record = CatalogRecord::fromBytes(bytes);
    EXPECT_EQ(record.name, "COMMAND .COM");
    EXPECT_EQ(record.size, "  25307");
    EXPECT_EQ(record.date, "03/17/87");
    EXPECT_EQ(record.label, "DOS33      ");
    EXPECT_EQ(record.comment, "Command interpreter                     ");
    EXPECT_EQ(record.toBytes(), bytes);
    EXPECT_EQ(record.readerUnit(), bytes.substr(0, 38));
    EXPECT_EQ(record.remainder(), bytes.substr(12));
    EXPECT_EQ(CatalogRecord::fromNameAndRemainder(bytes.substr(0, 12), bytes.substr(12)).toBytes(),
              bytes);
}

// Checks the field positions directly against raw bytes, without building a record. The last three
// fields are spans over several others: the list entry covers name, size and date (27 bytes).
// Because the sample's fields all differ, an offset wrong by one shows up in the compared text.
TEST(CatalogRecord, FieldsReadFromTheBytesOfAWholeRecord) {
    const std::string& bytes = kCommandRecord;
    const struct {
        const RecordField& field;
        const char* text;
    } cases[] = {
        {kNameField, "COMMAND .COM"},
        {kSizeField, "  25307"},
        {kDateField, "03/17/87"},
        {kLabelField, "DOS33      "},
        {kCommentField, "Command interpreter                     "},
        {kSpareField, "xy"},
        {kListEntryField, "COMMAND .COM  2530703/17/87"},
        {kReaderUnitField, "COMMAND .COM  2530703/17/87DOS33      "},
        {kRemainderField, "  2530703/17/87DOS33      Command interpreter                     xy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.view(bytes), c.text) << c.text;
        EXPECT_EQ(c.field.text(bytes), c.text) << c.text;
    }
}

// The first 27 characters of the line supply name, size and date; the label comes from the second
// argument and is padded to eleven. The 42 blanks expected at the end are the 40 of the comment
// and the two spare bytes, which brings the record to 80.
TEST(CatalogRecord, NewRecordFromAListLine) {
    const std::string line = "README        1234506/05/87" + std::string(40, ' ');
    EXPECT_EQ(CatalogRecord::fromListEntry(line, "MYDISK").toBytes(),
              "README        1234506/05/87MYDISK     " + std::string(42, ' '));
}

// The mark is stored in the comment field, so the earlier comment is overwritten and cannot be
// recovered from the record. The seven characters of the mark plus 35 blanks fill the 42 bytes
// after the label.
TEST(CatalogRecord, DeletionMarkKeepsTheOtherFields) {
    CatalogRecord record = CatalogRecord::fromBytes(
        "GONE    .TXT     1001/01/90DISK1      a comment" + std::string(33, ' '));
    EXPECT_FALSE(record.markedForDeletion());
    record.markForDeletion();
    EXPECT_TRUE(record.markedForDeletion());
    EXPECT_EQ(record.toBytes(),
              "GONE    .TXT     1001/01/90DISK1      {~DEL~}" + std::string(35, ' '));
}

// Text starting at the fifth character counts, but after five blanks it does not, even though the
// comment field is not blank. A deletion mark also counts as a comment, so callers that must tell
// the two apart need markedForDeletion().
TEST(CatalogRecord, CommentPresentLooksAtTheFirstFiveCharacters) {
    const struct {
        const char* comment;
        bool present;
    } cases[] = {
        {"", false}, {"    x", true}, {"     later text", false}, {"{~DEL~}", true}, {"Text", true},
    };
    for (const auto& c : cases) {
        CatalogRecord record;
        record.comment = c.comment;
        EXPECT_EQ(record.hasComment(), c.present) << '"' << c.comment << '"';
    }
}

// Record numbers start at 1: the 170 bytes hold two whole records, and the ten left over are not
// counted. Writing number 2 covers bytes 80 to 159, in place of the 'b' record. The catalog is
// closed before the file's bytes are compared.
TEST(CatalogFile, CountsWholeRecordsAndAppendsAfterTheLast) {
    ScriptedMachine m;
    m.write(kCatalogFile, std::string(80, 'a') + std::string(80, 'b') + std::string(10, 'c'));
    Catalog catalog(m.machine().dos());
    EXPECT_EQ(catalog.count(), 2);
    EXPECT_EQ(catalog.read(2).name, std::string(12, 'b'));
    CatalogRecord record = CatalogRecord::fromListEntry("NEW     .TXT      1001/02/03", "V");
    catalog.write(2, record);
    catalog.close();
    EXPECT_EQ(m.read(kCatalogFile).substr(80, 80), record.toBytes());
}

// Gives each volume list test a fresh machine and a list working on it, so a test that plants no
// file starts without one.
class VolumeListTest : public ::testing::Test {
  protected:
    // Must stay declared before the list: members are initialised in order of declaration, and the
    // list is constructed from this machine's DOS layer.
    ScriptedMachine m;
    VolumeList volumes{m.machine().dos()};
};

// A second call with the file already there must leave its lines alone. The appended line also
// shows the layout: the label fills eleven columns and the free space follows directly, its own
// leading blank being the only gap.
TEST_F(VolumeListTest, CreatedWithTheHeaderAlone) {
    volumes.ensureExists();
    EXPECT_EQ(m.read(kVolumeFile), "VOLUMES\r\n");
    volumes.append(VolumeLine{"ABCDEFGHIJK", " 360K"});
    volumes.ensureExists();
    EXPECT_EQ(m.read(kVolumeFile), "VOLUMES\r\nABCDEFGHIJK 360K\r\n");
}

// A label must match the whole eleven-column field, so "DISK" does not find "DISK1" and text from
// the free space column is not found. The header line takes part in contains(), which makes
// "VOLUMES" count as present, yet read() leaves it out and returns three lines for the four in the
// file. Labels come back without their padding, while the free space keeps its blanks.
TEST_F(VolumeListTest, LookupTakesTheFirstElevenCharactersAndCountsTheHeader) {
    m.write(kVolumeFile, "VOLUMES\r\nDISK1       360K\r\nHARD           \r\nABCDEFGHIJK   0K\r\n");
    const struct {
        const char* label;
        bool present;
    } cases[] = {
        {"DISK1", true},   {"HARD", true},  {"ABCDEFGHIJK", true},
        {"VOLUMES", true}, {"DISK", false}, {"360K", false},
    };
    for (const auto& c : cases) EXPECT_EQ(volumes.contains(c.label), c.present) << c.label;
    const std::vector<VolumeLine> lines = volumes.read();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "DISK1");
    EXPECT_EQ(lines[0].freeSpace, " 360K");
    EXPECT_EQ(lines[1].label, "HARD");
    EXPECT_EQ(lines[1].freeSpace, "    ");
}

// The "LAST   12K" line does not follow the column layout on purpose: it would change if the
// rewrite parsed and formatted the lines it is only meant to copy.
TEST_F(VolumeListTest, RewriteReplacesOneLineAndCopiesTheOthersByteForByte) {
    m.write(kVolumeFile, "VOLUMES\r\nHARD           \r\nDISK1       360K\r\nLAST   12K\r\n");
    volumes.replace("DISK1", VolumeLine{"DISK1", " 1213K"});
    EXPECT_EQ(m.read(kVolumeFile),
              "VOLUMES\r\nHARD           \r\nDISK1       1213K\r\nLAST   12K\r\n");
    // The rewrite must not leave its work file behind.
    EXPECT_FALSE(m.exists(kVolumeWork));
    // An unknown label changes nothing with replace(); only replaceOrAppend() below adds a line
    // for it.
    volumes.replace("NONE", VolumeLine{"NONE", "    "});
    EXPECT_EQ(m.read(kVolumeFile),
              "VOLUMES\r\nHARD           \r\nDISK1       1213K\r\nLAST   12K\r\n");
    volumes.replaceOrAppend("NONE", VolumeLine{"NONE", "    "});
    EXPECT_EQ(m.read(kVolumeFile),
              "VOLUMES\r\nHARD           \r\nDISK1       1213K\r\nLAST   12K\r\n"
              "NONE           \r\n");
}

// A new volume line lands where every reader sees it: on a line of its own, before a
// character 26 that ends the text early (what stands behind it is kept there), and after
// a first line that is a volume line rather than the header.
TEST_F(VolumeListTest, AppendedLineIsSeenByEveryReader) {
    // Each pair gives the whole file before and after one append. A missing CR LF, or just the LF,
    // is completed first so that the new label starts in column one. A character 26 with text
    // behind it moves along with that text after the new line, while one that ends the file is
    // dropped. Without a header, one is put in front, so that the first volume line is not taken
    // for it.
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"a last line without CR LF", "VOLUMES\r\nDISK1       360K",
         "VOLUMES\r\nDISK1       360K\r\nNEW         720K\r\n"},
        {"a last line ended by CR alone", "VOLUMES\r\nDISK1          \r",
         "VOLUMES\r\nDISK1          \r\nNEW         720K\r\n"},
        {"a character 26 before the end", "VOLUMES\r\nDISK1          \r\n\x1aHIDDEN  \r\n",
         "VOLUMES\r\nDISK1          \r\nNEW         720K\r\n\x1aHIDDEN  \r\n"},
        {"a character 26 at the end", "VOLUMES\r\nDISK1          \r\n\x1a",
         "VOLUMES\r\nDISK1          \r\nNEW         720K\r\n"},
        {"no header", "DISK1          \r\n", "VOLUMES\r\nDISK1          \r\nNEW         720K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.write(kVolumeFile, c.before);
        // Makes sure the label is not there beforehand; otherwise finding it after the append
        // would prove nothing.
        ASSERT_FALSE(volumes.contains("NEW"));
        volumes.append(VolumeLine{"NEW", " 720K"});
        EXPECT_EQ(m.read(kVolumeFile), c.after);
        EXPECT_TRUE(volumes.contains("NEW"));
        EXPECT_TRUE(volumes.contains("DISK1"));
        EXPECT_FALSE(m.exists(kVolumeWork));
    }
}

// The kept length is the largest multiple of 80 that fits: 8041 bytes hold 100 records and 41
// bytes over, so 8000 stay. A file shorter than one record becomes empty, and one that already
// ends on a record boundary is left as it is.
TEST(CatalogRepair, APartialLastRecordIsCutOff) {
    const struct {
        size_t bytes;
        size_t kept;
    } cases[] = {{0, 0}, {79, 0}, {80, 80}, {8041, 8000}, {8000, 8000}};
    for (const auto& c : cases) {
        ScriptedMachine m;
        m.write(kCatalogFile, std::string(c.bytes, 'x'));
        repairCatalog(m.machine().dos());
        EXPECT_EQ(m.read(kCatalogFile), std::string(c.kept, 'x')) << c.bytes;
    }
    // With no catalog there is nothing to repair, and the repair must not create one.
    ScriptedMachine m;
    repairCatalog(m.machine().dos());
    EXPECT_FALSE(m.exists(kCatalogFile));
}

// Every record a snapshot hands over, block by block, checking that each block starts
// where the last ended.
std::string allRecords(CatalogSnapshot& snapshot) {
    std::string records;
    snapshot.forEachBlock([&](long first, std::string_view block) {
        // Block positions are record numbers counted from 1: after 160 bytes the next block has to
        // start at record 3. A gap or an overlap between blocks fails here, even if the joined
        // bytes happen to look right.
        EXPECT_EQ(first, static_cast<long>(records.size() / 80) + 1);
        EXPECT_LE(block.size(), static_cast<size_t>(CatalogSnapshot::kBlockRecords) * 80);
        records += block;
    });
    return records;
}

// A record of its own for each number, so that a record out of place shows.
std::string numberedRecords(long count) {
    std::string records;
    for (long n = 1; n <= count; ++n) {
        std::string record = std::to_string(n);
        // The number is padded with blanks to 80 bytes, so record 12 is "12" and 78 blanks.
        records += record + std::string(80 - record.size(), ' ');
    }
    return records;
}

TEST(CatalogSnapshot, ReadsWholeRecordsAndNeverCreatesTheCatalog) {
    ScriptedMachine m;
    // Opening a missing catalog must fail with the DOS error and not create an empty file as a
    // side effect.
    EXPECT_EQ(testing::dosErrorOf([&] { CatalogSnapshot snapshot(m.machine().dos()); }),
              doserr::kFileNotFound);
    EXPECT_FALSE(m.exists(kCatalogFile));

    const std::string first(80, 'a'), second(80, 'b');
    const struct {
        std::string bytes;
        long count;
        int partial;
    } cases[] = {{"", 0, 0}, {first, 1, 0}, {first + second + "cc", 2, 2}};
    // In the last case 162 bytes give two records and two partial bytes; the partial bytes are
    // reported but never appear in a block.
    for (const auto& c : cases) {
        m.write(kCatalogFile, c.bytes);
        CatalogSnapshot snapshot(m.machine().dos());
        EXPECT_EQ(snapshot.count(), c.count) << c.bytes.size();
        EXPECT_EQ(snapshot.partialBytes(), c.partial) << c.bytes.size();
        EXPECT_EQ(allRecords(snapshot), c.bytes.substr(0, static_cast<size_t>(c.count) * 80));
        if (c.count == 2) {
            EXPECT_EQ(snapshot.record(2), second);
        }
    }
}

// A catalog of more than one block is handed over whole and in order; a record is read
// again by its number.
TEST(CatalogSnapshot, HandsOverEveryBlockInOrder) {
    ScriptedMachine m;
    // Two full blocks and seven records, so the walk also has to hand over a last block that is
    // shorter than the others.
    const long count = 2 * CatalogSnapshot::kBlockRecords + 7;
    const std::string records = numberedRecords(count);
    m.write(kCatalogFile, records);
    CatalogSnapshot snapshot(m.machine().dos());
    EXPECT_EQ(allRecords(snapshot), records);
    // The last record starts at (count - 1) * 80, and the substring runs to the end of the data,
    // which is exactly one record. Reading it after the walk, and then the first, shows that
    // records can be fetched in any order.
    EXPECT_EQ(snapshot.record(count), records.substr(static_cast<size_t>(count - 1) * 80));
    EXPECT_EQ(snapshot.record(1), records.substr(0, 80));
    EXPECT_FALSE(snapshot.cutShort());
}

// Another program cuts the catalog shorter while it is read: the records it no longer holds
// are not handed over, a record read again past its end is zeros, and the snapshot says so.
TEST(CatalogSnapshot, ACatalogCutShortWhileReadSaysSo) {
    ScriptedMachine m;
    const long count = 3 * CatalogSnapshot::kBlockRecords;
    m.write(kCatalogFile, numberedRecords(count));
    CatalogSnapshot snapshot(m.machine().dos());
    long handed = 0;
    // The file is cut inside the first callback, after the snapshot has counted three blocks and
    // read one. What stays is that block and ten more records (800 bytes).
    snapshot.forEachBlock([&](long, std::string_view block) {
        if (handed == 0)
            std::filesystem::resize_file(m.file(kCatalogFile),
                                         CatalogSnapshot::kBlockRecords * 80 + 800);
        handed += static_cast<long>(block.size() / 80);
    });
    // The ten whole records left behind the first block are not handed over either: the count
    // stays at exactly one block.
    EXPECT_EQ(handed, CatalogSnapshot::kBlockRecords);
    EXPECT_TRUE(snapshot.cutShort());
    EXPECT_EQ(snapshot.record(count), std::string(80, '\0'));
}

// Records a job appends to the catalog in a set it has not committed (its marker still
// PLANNED) are not read; once the set is READY they are.
TEST(CatalogSnapshot, RecordsAppendedByASetNotYetReadyAreNotRead) {
    ScriptedMachine m;
    const std::string records = numberedRecords(5);
    m.write(kCatalogFile, records);
    // The marker names the catalog and a length in bytes. While PLANNED, reading stops at that
    // length: 160 gives two of the five records, and partialBytes() stays 0 although the file goes
    // on. READY lifts the limit. A length beyond the end of the file, such as 4000 against 400
    // bytes, limits nothing.
    const struct {
        const char* state;
        const char* length;
        long count;
    } cases[] = {{"PLANNED", "160", 2}, {"READY", "160", 5}, {"PLANNED", "4000", 5}};
    for (const auto& c : cases) {
        m.write(kFileSetMarker, std::string(c.state) + "\r\nFILCAT.DTA " + c.length + "\r\n");
        CatalogSnapshot snapshot(m.machine().dos());
        EXPECT_EQ(snapshot.count(), c.count) << c.state << " " << c.length;
        EXPECT_EQ(snapshot.partialBytes(), 0) << c.state << " " << c.length;
        EXPECT_EQ(allRecords(snapshot), records.substr(0, static_cast<size_t>(c.count) * 80));
    }
}

// A reader that opened the catalog keeps its records when a job replaces the file.
TEST(CatalogSnapshot, KeepsTheRecordsOfTheFileItOpened) {
    ScriptedMachine m;
    m.write(kCatalogFile, std::string(80, 'o'));
    CatalogSnapshot snapshot(m.machine().dos());
    // The replacement differs in both length and content, so a snapshot that went back to the file
    // by name would show two records or the wrong letter.
    m.write("FILCAT.NEW", std::string(160, 'n'));
    replaceFile(m.machine().dos(), "FILCAT.NEW", kCatalogFile);
    EXPECT_EQ(snapshot.count(), 1);
    EXPECT_EQ(snapshot.record(1), std::string(80, 'o'));
}

// A catalog that is a FIFO or a directory is refused at once instead of blocking.
TEST(CatalogSnapshot, ACatalogThatIsNoFileIsRefused) {
    // Two machines are needed because both obstacles must stand under the same catalog name.
    ScriptedMachine fifo, directory;
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here,
    // so a plain open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.file(kCatalogFile).c_str(), 0600), 0);
    std::filesystem::create_directory(directory.file(kCatalogFile));
    for (ScriptedMachine* m : {&fifo, &directory})
        EXPECT_EQ(testing::dosErrorOf([&] { CatalogSnapshot snapshot(m->machine().dos()); }),
                  doserr::kAccessError);
}

// Lines are compared as they stand, without being padded on loading: "COMMAND.COM" and "README" in
// the file do not exclude the padded names of the same files. They are still kept in the list,
// which is why it holds 33 names, the three written out and F101 to F130. F131 is just past the
// last one.
TEST(ExclusionList, MatchesOnlyWholePaddedLinesAndUsesEveryLine) {
    ScriptedMachine m;
    std::string qualify = "COMMAND.COM\r\nIBMBIO  .COM\r\nREADME\r\n";
    for (int i = 1; i <= 30; ++i) qualify += "F" + std::to_string(100 + i) + "    .TXT\r\n";
    m.write(kQualifyFile, qualify);
    ExclusionList list;
    list.load(m.machine().dos());
    const struct {
        const char* padded;
        bool excluded;
    } cases[] = {
        {"COMMAND .COM", false}, {"IBMBIO  .COM", true}, {"README      ", false},
        {"F101    .TXT", true},  {"F130    .TXT", true}, {"F131    .TXT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(list.excludes(c.padded), c.excluded) << c.padded;
    EXPECT_EQ(list.names().size(), 33u);
}

// A missing file is not an error here, unlike a missing catalog for a snapshot. The twelve blanks
// check that an empty file does not yield an empty entry that would match a blank name.
TEST(ExclusionList, MissingOrEmptyFileExcludesNothing) {
    ScriptedMachine m;
    ExclusionList list;
    list.load(m.machine().dos());
    EXPECT_TRUE(list.names().empty());
    m.write(kQualifyFile, "");
    list.load(m.machine().dos());
    EXPECT_FALSE(list.excludes("            "));
    EXPECT_TRUE(list.names().empty());
}

}  // namespace
}  // namespace zebdex
