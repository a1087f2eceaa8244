// The shell commands find, volumes, duplicates and export on a catalog the suite read
// itself: a folder and a FreeDOS diskette whose README.TXT is named in code page 437
// letters above 127.
#include "app/commands/catalog_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "app/commands/text_search.h"
#include "core/catalog.h"
#include "core/catalog_files.h"
#include "core/file_set.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/read_only_dir.h"
#include "support/shell_catalog.h"
#include "support/zebread_fixture.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::commandOutput;
using testing::readHostFile;
using testing::writeHostFile;

using testing::Printed;
using testing::runCommand;

class ShellCommandsTest : public testing::ShellCatalogTest {};

// Listed in record order: kWork[i] is record i + 1, and kFreeDos[i] below is record i + 4.
const std::string kWork[] = {
    "WORK\tBIG.DAT\t12000K\t01/02/01\tBig \"test\" data, kept\n",
    "WORK\tCONFIG.SYS\t209\t05/04/99\t\n",
    "WORK\tNOTES\t7\t11/30/90\t\n",
};
const std::string kFreeDos[] = {
    "FREEDOS\tAUTOEXEC.BAT\t408\t10/19/18\t{~DEL~}\n",
    "FREEDOS\tFSEVEN~1\t0\t10/19/18\t\n",
    "FREEDOS\tKERNEL.SYS\t45450\t10/19/18\t\n",
    "FREEDOS\tCOMMAND.COM\t66090\t10/19/18\t\n",
    "FREEDOS\tCONFIG.SYS\t209\t10/19/18\t\n",
    "FREEDOS\tR\u00c9SUM\u00c9.TXT\t214\t10/19/18\t\n",
};

TEST_F(ShellCommandsTest, FindListsTheRecordsThatHoldEveryText) {
    const struct {
        Arguments args;
        int status;
        std::string out;
    } cases[] = {
        {{"config"}, 0, kWork[1] + kFreeDos[4]},
        {{"--name", "Config.Sys"}, 0, kWork[1] + kFreeDos[4]},
        {{"SUM\u00c9.t"}, 0, kFreeDos[5]},       // the name as DOS writes it, É as itself
        {{"r\u00e9sum\u00e9"}, 0, kFreeDos[5]},  // é is É in the other case
        {{"kept", "BIG"}, 0, kWork[0]},          // one text in the comment, one in the name
        {{"kept", "config"}, 1, ""},
        {{"--comment", "\"TEST\""}, 0, kWork[0]},
        {{"--comment", "big.dat"}, 1, ""},
        {{"--label", "work"}, 0, kWork[0] + kWork[1] + kWork[2]},
        {{"--label", "--name", "freedos"},
         0,
         kFreeDos[1] + kFreeDos[2] + kFreeDos[3] + kFreeDos[4] + kFreeDos[5]},
        {{"autoexec"}, 1, ""},
        {{"--deleted", "autoexec"}, 0, kFreeDos[0]},
        {{"."}, 0, kWork[0] + kWork[1] + kFreeDos[2] + kFreeDos[3] + kFreeDos[4] + kFreeDos[5]},
        {{"--", "--label"}, 1, ""},
        {{"\xff"}, 1, ""},  // no UTF-8: no character to find
        {{"--json", "SUM\u00c9"},
         0,
         "{\"label\":\"FREEDOS\",\"name\":\"R\u00c9SUM\u00c9.TXT\",\"size\":\"214\",\"bytes\":214,"
         "\"date\":\"2018-10-19\",\"comment\":\"\",\"deleted\":false}\n"},
    };
    for (const auto& c : cases) {
        const Printed p = command(findMain, c.args);
        EXPECT_EQ(p.status, c.status) << c.args.back();
        EXPECT_EQ(p.out, c.out) << c.args.back();
        EXPECT_EQ(p.err, "") << c.args.back();
    }
}

TEST_F(ShellCommandsTest, VolumesCountTheirRecordsAndSizes) {
    // The columns are label, free space, records, bytes and records with a scaled size. WORK
    // counts 209 + 7 = 216 bytes, while BIG.DAT adds nothing to them and 1 to the last column.
    // FREEDOS has 0 + 45450 + 66090 + 209 + 214 = 111963; --deleted adds AUTOEXEC.BAT's 408 and
    // gives 112371.
    const struct {
        Arguments args;
        std::string out;
    } cases[] = {
        {{}, "WORK\t\t3\t216\t1\nFREEDOS\t242K\t5\t111963\t0\n"},
        {{"--deleted"}, "WORK\t\t3\t216\t1\nFREEDOS\t242K\t6\t112371\t0\n"},
        {{"--json"},
         "{\"label\":\"WORK\",\"free\":\"\",\"records\":3,\"bytes\":216,\"scaled\":1}\n"
         "{\"label\":\"FREEDOS\",\"free\":\"242K\",\"records\":5,\"bytes\":111963,\"scaled\":0}\n"},
    };
    for (const auto& c : cases) {
        const Printed p = command(volumesMain, c.args);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.err, "");
    }
}

// A volume line longer than a 16-bit length holds (here its free-space text) is read
// whole like any other.
TEST_F(ShellCommandsTest, VolumeLinesOfAnyLengthAreRead) {
    const fs::path dir = run_->m().dir();
    for (const size_t blanks : {size_t{32'780}, size_t{40'000}, size_t{70'000}}) {
        writeHostFile(dir / kVolumeFile,
                      "VOLUMES\r\nWORK       " + std::string(blanks, ' ') + "1K\r\n");
        const Printed p = command(volumesMain, {});
        EXPECT_EQ(p.status, 0) << blanks;
        EXPECT_EQ(p.out, "WORK\t1K\t3\t216\t1\n") << blanks;
        EXPECT_EQ(p.err, "") << blanks;
    }
}

// A delete of WORK killed after its new catalog took the old one's place, before VOLIST's
// turn: the commands read the set as the next start finishes it, and change no file.
TEST_F(ShellCommandsTest, AHalfReplacedSetIsReadAsTheStartWillFinishIt) {
    const fs::path dir = run_->m().dir();
    const std::string catalog = readHostFile(dir / kCatalogFile);
    const std::string volumes = readHostFile(dir / kVolumeFile);
    const size_t freeDosLine = volumes.find("FREEDOS");
    ASSERT_NE(freeDosLine, std::string::npos);
    // Dropping the first three records leaves the catalog as it is without WORK, while VOLIST
    // still names WORK.
    writeHostFile(dir / kCatalogFile, catalog.substr(3 * kCatalogRecordLength));
    // The waiting volume list is the heading line, with its two-byte line end, followed by
    // everything from FREEDOS on.
    writeHostFile(dir / "VOLIST.BAK",
                  volumes.substr(0, volumes.find("\r\n") + 2) + volumes.substr(freeDosLine));
    // Each line after READY pairs a work file with the file it replaces. FILCAT.BAK does not exist
    // here, which is how the first replacement looks once it is done; VOLIST.BAK is still waiting.
    writeHostFile(dir / kFileSetMarker, "READY\r\nFILCAT.BAK FILCAT.DTA\r\nVOLIST.BAK VOLIST\r\n");
    const Printed p = command(volumesMain, {});
    EXPECT_EQ(p.status, 0);
    // WORK's absence shows that the list came from VOLIST.BAK, as VOLIST itself still holds it.
    // The checks below make sure that reading did not finish the replacement on disk.
    EXPECT_EQ(p.out, "FREEDOS\t242K\t5\t111963\t0\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(readHostFile(dir / kVolumeFile), volumes);
    EXPECT_TRUE(fs::exists(dir / kFileSetMarker));
}

TEST_F(ShellCommandsTest, DuplicatesGroupTheSameFileOnSeveralVolumesLargestFirst) {
    // A second volume with the big file, the note twice and the directory of size 0, and
    // CONFIG.SYS twice on one volume.
    Catalog catalog(dos());
    for (long n : {1, 3, 3, 5}) {
        CatalogRecord copy = catalog.read(n);
        copy.label = "BACKUP";
        copy.comment = "";
        catalog.append(copy);
    }
    CatalogRecord twice = catalog.read(2);
    twice.comment = "again";
    catalog.append(twice);  // CONFIG.SYS twice on WORK: still one family of two volumes
    catalog.close();
    const std::string text =
        "BIG.DAT\t12000K\tWORK\t01/02/01\tBig \"test\" data, kept\n"
        "BIG.DAT\t12000K\tBACKUP\t01/02/01\t\n"
        "\n"
        "CONFIG.SYS\t209\tWORK\t05/04/99\t\n"
        "CONFIG.SYS\t209\tFREEDOS\t10/19/18\t\n"
        "CONFIG.SYS\t209\tWORK\t05/04/99\tagain\n"
        "\n"
        "NOTES\t7\tWORK\t11/30/90\t\n"
        "NOTES\t7\tBACKUP\t11/30/90\t\n"
        "NOTES\t7\tBACKUP\t11/30/90\t\n";
    Printed p = command(duplicatesMain, {});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, text);
    EXPECT_EQ(p.err, "");
    // Records of size 0 only when asked for.
    p = command(duplicatesMain, {"--empty"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out,
              text + "\nFSEVEN~1\t0\tFREEDOS\t10/19/18\t\nFSEVEN~1\t0\tBACKUP\t10/19/18\t\n");
    p = command(duplicatesMain, {"--json"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(
        p.out.substr(0, p.out.find('\n') + 1),
        "{\"name\":\"BIG.DAT\",\"size\":\"12000K\",\"bytes\":null,\"records\":["
        "{\"label\":\"WORK\",\"name\":\"BIG.DAT\",\"size\":\"12000K\",\"bytes\":null,"
        "\"date\":\"2001-01-02\",\"comment\":\"Big \\\"test\\\" data, kept\",\"deleted\":false},"
        "{\"label\":\"BACKUP\",\"name\":\"BIG.DAT\",\"size\":\"12000K\",\"bytes\":null,"
        "\"date\":\"2001-01-02\",\"comment\":\"\",\"deleted\":false}]}\n");
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 3);
}

// Memory that runs out is told, with status 2, not an abort: the real binary under a limit
// of 64 MiB on its data, on a catalog of 16 000 000 records (a file with holes, that
// takes no room) whose keys alone would need twice that.
TEST(DuplicatesMemoryTest, RunningOutOfMemoryEndsWithStatusTwo) {
    testing::TempDir dir;
    writeHostFile(dir.path() / kVolumeFile, "VOLUMES\r\n");
    writeHostFile(dir.path() / kCatalogFile, "");
    fs::resize_file(dir.path() / kCatalogFile, 16'000'000 * uint64_t{kCatalogRecordLength});
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const std::string command = "ulimit -d 65536; '" + std::string(ZEBDEX_BINARY) + "' --data '" +
                                dir.path().string() + "' duplicates > '" + out.string() + "' 2> '" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readHostFile(out), "");
    EXPECT_EQ(readHostFile(err),
              "zebdex duplicates: not enough memory for a catalog of 16000000 records\n");
}

// Every shell reader works on a catalog larger than the memory it may take, as cat reads
// it: the real binary under an address-space limit of 80 MiB, on a catalog of 96 MB whose
// last tenth repeats its first on another volume. A reader that mapped the catalog whole
// could not.
TEST(ShellReadersMemoryTest, ACatalogLargerThanTheMemoryLimitIsReadWhole) {
    testing::TempDir dir;
    constexpr long kRecords = 1'200'000;
    std::string catalog;
    catalog.reserve(kRecords * kCatalogRecordLength);
    constexpr long kNames = kRecords - kRecords / 10;  // the last tenth repeats the first
    for (long n = 0; n < kRecords; ++n) {
        char record[kCatalogRecordLength + 1];
        const long name = n % kNames;
        std::snprintf(record, sizeof record, "F%07ld.DAT%7ld01/02/90DISK%-7d%-42s", name,
                      name % 1000 + 1, n < kNames ? 0 : 1, n == 0 ? "first" : "");
        catalog.append(record, kCatalogRecordLength);
    }
    writeHostFile(dir.path() / kVolumeFile, "VOLUMES\r\nDISK0\r\nDISK1\r\n");
    writeHostFile(dir.path() / kCatalogFile, catalog);
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const struct {
        std::string args;
        int status;
        long lines;
    } cases[] = {
        {"volumes", 0, 2},
        {"find first", 0, 1},
        {"duplicates", 0, kRecords / 10 * 3 - 1},
        {"export --csv", 0, kRecords + 1},
        {"export --json", 0, kRecords},
        {"export --html", 0, -1},
    };
    for (const auto& c : cases) {
        const std::string command = "ulimit -v 81920; '" + std::string(ZEBDEX_BINARY) +
                                    "' --data '" + dir.path().string() + "' " + c.args + " > '" +
                                    out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
        EXPECT_EQ(readHostFile(err), "") << c.args;
        const std::string text = readHostFile(out);
        if (c.lines >= 0)
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines) << c.args;
        else
            EXPECT_NE(text.find("F1079999.DAT"), std::string::npos) << c.args;
    }
}

// Unlike the other commands, export includes deleted records without being asked, and marks them
// in the last column. Lines end in CR LF, a field with a comma or quotes is quoted with its quotes
// doubled, and a scaled size leaves the bytes field empty. Two-digit years get their century: 99
// becomes 1999 and 01 becomes 2001.
const std::string kCsv =
    "label,name,size,bytes,date,comment,deleted\r\n"
    "WORK,BIG.DAT,12000K,,2001-01-02,\"Big \"\"test\"\" data, kept\",false\r\n"
    "WORK,CONFIG.SYS,209,209,1999-05-04,,false\r\n"
    "WORK,NOTES,7,7,1990-11-30,,false\r\n"
    "FREEDOS,AUTOEXEC.BAT,408,408,2018-10-19,{~DEL~},true\r\n"
    "FREEDOS,FSEVEN~1,0,0,2018-10-19,,false\r\n"
    "FREEDOS,KERNEL.SYS,45450,45450,2018-10-19,,false\r\n"
    "FREEDOS,COMMAND.COM,66090,66090,2018-10-19,,false\r\n"
    "FREEDOS,CONFIG.SYS,209,209,2018-10-19,,false\r\n"
    "FREEDOS,R\u00c9SUM\u00c9.TXT,214,214,2018-10-19,,false\r\n";

TEST_F(ShellCommandsTest, ExportWritesEveryRecord) {
    Printed p = command(exportMain, {"--csv"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, kCsv);
    EXPECT_EQ(p.err, "");
    p = command(exportMain, {"--json"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 9);
    EXPECT_EQ(p.out.substr(0, p.out.find('\n') + 1),
              "{\"label\":\"WORK\",\"name\":\"BIG.DAT\",\"size\":\"12000K\",\"bytes\":null,"
              "\"date\":\"2001-01-02\",\"comment\":\"Big \\\"test\\\" data, kept\","
              "\"deleted\":false}\n");
    // The deleted record is checked by itself, as the first line only shows the value false.
    EXPECT_NE(p.out.find("{\"label\":\"FREEDOS\",\"name\":\"AUTOEXEC.BAT\",\"size\":\"408\","
                         "\"bytes\":408,\"date\":\"2018-10-19\",\"comment\":\"{~DEL~}\","
                         "\"deleted\":true}\n"),
              std::string::npos);
}

// An output that is one of the data directory's own files, however it is named, is refused
// and nothing is written: by its name in another case, by a path through the parent, through
// a symbolic link to the directory or to the file, or by a hard link.
TEST_F(ShellCommandsTest, ExportNeverWritesOverTheCatalogsFiles) {
    const fs::path dir = run_->m().dir();
    testing::TempDir elsewhere;
    fs::create_directory_symlink(dir, elsewhere.path() / "data");
    fs::create_symlink(dir / "VOLIST", elsewhere.path() / "volumes");
    fs::create_hard_link(dir / "FILCAT.DTA", elsewhere.path() / "catalog");
    const struct {
        fs::path output;
        const char* file;
    } cases[] = {
        {dir / "filcat.dta", "FILCAT.DTA"},
        {dir / "DISK" / ".." / "VOLIST", "VOLIST"},
        {elsewhere.path() / "data" / "Zebdex.cfg", "ZEBDEX.CFG"},
        {elsewhere.path() / "volumes", "VOLIST"},
        {elsewhere.path() / "catalog", "FILCAT.DTA"},
    };
    const auto folder = [](const fs::path& d) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(d))
            files[e.path().filename().string()] = e.is_regular_file() ? readHostFile(e.path()) : "";
        return files;
    };
    const auto before = folder(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.string());
        const Printed p = command(exportMain, {"--csv", c.output.string()});
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "zebdex export: will not write " + c.output.string() +
                             ": it is the data directory's " + c.file + "\n");
        EXPECT_EQ(folder(dir), before);
    }
    // Another file of the data directory is the user's to write.
    EXPECT_EQ(command(exportMain, {"--csv", (dir / "catalog.csv").string()}).status, 0);
    EXPECT_EQ(readHostFile(dir / "catalog.csv"), kCsv);
}

// To a file: through a work file and a rename, so a failure leaves the old file whole.
TEST_F(ShellCommandsTest, ExportToAFileReplacesItWhole) {
    testing::TempDir out;
    const fs::path file = out.path() / "catalog.csv";
    writeHostFile(file, "old");
    Printed p = command(exportMain, {"--csv", file.string()});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(readHostFile(file), kCsv);
    // A single entry in the directory means that no work file was left beside the export.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), {}), 1);

    const fs::path locked = out.path() / "locked";
    fs::create_directory(locked);
    // The old file has to be in place before the directory is locked, since creating an entry
    // needs write access to it.
    writeHostFile(locked / "catalog.csv", "old");
    {
        testing::ReadOnlyDir readOnly(locked);
        // Some users, such as root, can write in a directory whatever its mode is. The export
        // would then succeed and the checks below would fail for no fault of the command.
        if (!readOnly.effective()) GTEST_SKIP() << "no way to make a directory read-only here";
        p = command(exportMain, {"--json", (locked / "catalog.csv").string()});
    }
    EXPECT_EQ(p.status, 2);
    // Only the start of the message is compared, as the reason after it comes from the system. The
    // count below still holds it to a single line.
    const std::string says =
        "zebdex export: cannot write " + (locked / "catalog.csv").string() + ": ";
    EXPECT_EQ(p.err.substr(0, says.size()), says);
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1);
    EXPECT_EQ(readHostFile(locked / "catalog.csv"), "old");
    // The failed export must not leave a work file behind either.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), {}), 1);
}

// A damaged record is named with its number and left out; the others are given as they are.
TEST_F(ShellCommandsTest, DamagedRecordsAreReportedAndLeftOut) {
    std::string bytes = run_->m().read(kCatalogFile);
    // Records are 80 bytes, so record 2 starts at byte 80 and record 3 at 160. The size is the 7
    // bytes from offset 12 and the date the 8 bytes from offset 19. The replacements have exactly
    // those lengths, which keeps later records aligned.
    bytes.replace(80 + 12, 7, "  2x9  ");    // record 2: a size that is no size text
    bytes.replace(160 + 19, 8, "13/01/90");  // record 3: no such month
    bytes[5 * 80 + 3] = '\0';                // record 6: a byte 0, as a hole in the file reads
    // The catalog has nine whole records, so these 12 bytes are read as record 10.
    bytes += "CONFIG  .SYS";                 // a record cut short
    run_->m().write(kCatalogFile, bytes);
    // The first line lacks its beginning, which named() puts in front; the others carry %s where
    // the command's name goes.
    const std::string reports =
        "record 2 is damaged (size \"  2x9  \"), left out\n"
        "zebdex %s: FILCAT.DTA record 3 is damaged (date \"13/01/90\"), left out\n"
        "zebdex %s: FILCAT.DTA record 6 is damaged (a byte 0 in it), left out\n"
        "zebdex %s: FILCAT.DTA record 10 is damaged (only 12 of its 80 bytes), left out\n";
    auto named = [&](const std::string& name) {
        std::string text = "zebdex " + name + ": FILCAT.DTA " + reports;
        // Each pass replaces the first %s left, and the loop ends when none remains, so a name
        // must not contain %s itself.
        for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, name);
        return text;
    };
    Printed p = command(exportMain, {"--csv"});
    EXPECT_EQ(p.status, 0);
    std::string kept = kCsv;
    // Removes the whole lines of records 2, 3 and 6, line end included. Record 10 never had a line
    // in kCsv.
    for (const char* gone : {"WORK,CONFIG.SYS", "WORK,NOTES", "FREEDOS,KERNEL.SYS"}) {
        const size_t at = kept.find(gone);
        kept.erase(at, kept.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(p.out, kept);
    EXPECT_EQ(p.err, named("export"));
    p = command(volumesMain, {});
    // WORK keeps only BIG.DAT, hence 0 bytes and 1 scaled size. FREEDOS loses KERNEL.SYS: 111963 -
    // 45450 = 66513.
    EXPECT_EQ(p.out, "WORK\t\t1\t0\t1\nFREEDOS\t242K\t4\t66513\t0\n");
    EXPECT_EQ(p.err, named("volumes"));
    // find reports the damaged records that hold its text.
    p = command(findMain, {"co"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, kFreeDos[3] + kFreeDos[4]);
    // Records 3 and 6 go unreported here because neither NOTES nor the broken KERNEL.SYS contains
    // "co".
    EXPECT_EQ(p.err,
              "zebdex find: FILCAT.DTA record 2 is damaged (size \"  2x9  \"), left out\n"
              "zebdex find: FILCAT.DTA record 10 is damaged (only 12 of its 80 bytes), "
              "left out\n");
}

TEST_F(ShellCommandsTest, MissingFilesAndBadArgumentsEndWithStatusTwo) {
    const std::string dir = run_->m().dir().string();
    struct Case {
        CommandMain main;
        Arguments args;
        std::string err;
    };
    const Case usage[] = {
        {findMain, {}, "zebdex find: no text to find (zebdex --help shows the usage)\n"},
        {findMain,
         {"--size", "x"},
         "zebdex find: unknown option '--size' (zebdex --help shows the usage)\n"},
        {volumesMain, {"x"}, "zebdex volumes: takes no operands (zebdex --help shows the usage)\n"},
        {exportMain,
         {},
         "zebdex export: give one of --csv, --json and --html (zebdex --help shows the usage)\n"},
        {exportMain,
         {"--csv", "--json"},
         "zebdex export: give one of --csv, --json and --html (zebdex --help shows the usage)\n"},
        {exportMain,
         {"--html", "--json"},
         "zebdex export: give one of --csv, --json and --html (zebdex --help shows the usage)\n"},
        {exportMain,
         {"--csv", "a", "b"},
         "zebdex export: one FILE at most (zebdex --help shows the usage)\n"},
    };
    for (const Case& c : usage) {
        const Printed p = command(c.main, c.args);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, c.err);
    }
    fs::remove(run_->m().file("VOLIST"));
    Printed p = command(volumesMain, {});
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.err, "zebdex volumes: cannot read " + dir + "/VOLIST: no such file\n");
    fs::remove(run_->m().file(kCatalogFile));
    const std::pair<CommandMain, Arguments> readers[] = {
        {findMain, {"x"}}, {duplicatesMain, {}}, {exportMain, {"--csv"}}};
    for (const auto& [main, args] : readers) {
        p = command(main, args);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        EXPECT_NE(p.err.find(": cannot read " + dir + "/FILCAT.DTA: no such file\n"),
                  std::string::npos);
        EXPECT_FALSE(run_->m().exists(kCatalogFile));
    }
}

// The real binary with --data, and the programs that read its exports.
TEST_F(ShellCommandsTest, SqliteAndJqReadTheExports) {
    const std::string zebdex =
        std::string(ZEBDEX_BINARY) + " --data '" + run_->m().dir().string() + "'";
    testing::TempDir out;
    const std::string csv = (out.path() / "catalog.csv").string();
    // The echoed status is the whole output, which also shows that an export to a file prints
    // nothing.
    EXPECT_EQ(commandOutput(zebdex + " export --csv '" + csv + "'; echo $?"), "0\n");
    EXPECT_EQ(readHostFile(csv), kCsv);
    // The import takes the heading line as column names, so 9 rows are counted and not 10. The sum
    // of 1 for the deleted record also shows that the CR of the line end does not stick to the
    // last field.
    EXPECT_EQ(commandOutput("sqlite3 :memory: '.import --csv " + csv +
                            " records' 'select count(*), sum(deleted = \"true\") from records'"),
              "9|1\n");
    EXPECT_EQ(commandOutput(zebdex + " export --json | jq -r .name"),
              "BIG.DAT\nCONFIG.SYS\nNOTES\nAUTOEXEC.BAT\nFSEVEN~1\nKERNEL.SYS\nCOMMAND.COM\n"
              "CONFIG.SYS\nR\u00c9SUM\u00c9.TXT\n");
    EXPECT_EQ(commandOutput(zebdex + " find --json config | jq -c '[.label, .bytes]'"),
              "[\"WORK\",209]\n[\"FREEDOS\",209]\n");
    // jq -s gathers the lines into one array, and 3 + 5 records make 8, as the deleted one is not
    // counted.
    EXPECT_EQ(commandOutput(zebdex + " volumes --json | jq -s 'map(.records) | add'"), "8\n");
    struct Case {
        std::string command;
        std::string printed;  // stdout and stderr, then the status
    };
    // The command line already has one --data with its directory. A second one before the command
    // is an unknown argument, while after the command it is accepted as an option and then lacks
    // its value.
    const Case cases[] = {
        {" find kernel", kFreeDos[2] + "0\n"},
        {" find nothing-like-it", "1\n"},
        {" --data", "zebdex: unknown argument '--data' (zebdex --help shows the usage)\n2\n"},
        {" find --data", "zebdex find: --data needs a directory\n2\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandOutput(zebdex + c.command + " 2>&1; echo $?"), c.printed) << c.command;
    EXPECT_EQ(
        commandOutput(std::string(ZEBDEX_BINARY) + " find --data /nonexistent x 2>&1; echo $?"),
        "zebdex find: no data directory /nonexistent: No such file or directory\n2\n");
}

// find --inside and export --members on the members of a volume's archives: a ZIP whose
// names are UTF-8, and a tar.
TEST(MemberCommandsTest, FindInsideAndExportMembers) {
    testing::ZebreadRun run;
    const fs::path disk = run.m().dir() / "DISK", tree = run.m().dir() / "TREE";
    testing::makeFile(tree / "Sub" / "\u00dcber.txt", 12, 2001, 2, 3);
    testing::makeFile(tree / "\u00cex.dat", 3, 2001, 2, 3);
    testing::makeFile(tree / "UNZIP.EXE", 5000, 2001, 2, 3);
    fs::create_directories(disk);
    ASSERT_TRUE(testing::runIn(tree, "zip -qX ../DISK/PKZ.ZIP UNZIP.EXE Sub/\u00dcber.txt"));
    ASSERT_TRUE(testing::runIn(tree, "tar cf ../DISK/OTHER.TAR \u00cex.dat"));
    ASSERT_TRUE(run.run("<ENTER>C:\\DISK<ENTER>SHARE<ENTER><ESC>"));
    const std::string unzip = "SHARE\tPKZ.ZIP\tUNZIP.EXE\t5000\t2001-02-03 12:00\n";
    const std::string uber = "SHARE\tPKZ.ZIP\tSub/\u00dcber.txt\t12\t2001-02-03 12:00\n";
    const struct {
        Arguments args;
        int status;
        std::string out;
    } cases[] = {
        {{"--inside", "unzip"}, 0, unzip},
        {{"--inside", "zip", ".EXE"}, 0, unzip},
        {{"--inside", "\u00fcber", "SUB"}, 0, uber},  // ü is Ü
        {{"--inside", "\u00c4x"}, 1, ""},             // Ä is no Î
        {{"--inside", "\u00cex"}, 0, "SHARE\tOTHER.TAR\t\u00cex.dat\t3\t2001-02-03 12:00\n"},
        {{"--inside", "share"}, 1, ""},  // the label is no part of a member's path
        {{"--inside", "--json", "unzip"},
         0,
         "{\"label\":\"SHARE\",\"archive\":\"PKZ.ZIP\",\"path\":\"UNZIP.EXE\",\"size\":5000,"
         "\"date\":\"2001-02-03 12:00\",\"directory\":false}\n"},
    };
    for (const auto& c : cases) {
        const testing::Printed p = testing::runCommand(findMain, c.args, run.m().machine());
        EXPECT_EQ(p.status, c.status) << c.args.back();
        EXPECT_EQ(p.out, c.out) << c.args.back();
        EXPECT_EQ(p.err, "") << c.args.back();
    }
    const testing::Printed csv =
        testing::runCommand(exportMain, {"--members", "--csv"}, run.m().machine());
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out,
              "label,archive,path,size,date,directory\r\n"
              "SHARE,OTHER.TAR,\u00cex.dat,3,2001-02-03 12:00,false\r\n"
              "SHARE,PKZ.ZIP,UNZIP.EXE,5000,2001-02-03 12:00,false\r\n"
              "SHARE,PKZ.ZIP,Sub/\u00dcber.txt,12,2001-02-03 12:00,false\r\n");
    const testing::Printed both =
        testing::runCommand(findMain, {"--inside", "--name", "x"}, run.m().machine());
    EXPECT_EQ(both.status, 2);
}

TEST(FoldedSearchTest, FindsTheTextWithCaseNotCounted) {
    const std::string bytes = std::string(30, '.') + "DemO.arc" + std::string(20, ' ') + "x\x90@[" +
                              "\x9A\x84\x8F\x87\x92\x94\xA5" + "A";
    const struct {
        const char* text;
        size_t from;
        size_t at;
    } cases[] = {
        {"demo.ARC", 0, 30},
        {"O.A", 0, 33},
        {"demo", 31, FoldedSearch::npos},
        {"X\x90@[", 0, 58},                       // É, @ and [ only as themselves
        {"x\x82", 0, 58},                         // é is É
        {"x\x90`{", 0, FoldedSearch::npos},       // ` and { are no lower-case @ and [
        {"\x81\x84\x86\x87\x91\x94\xA4", 0, 62},  // ü ä å ç æ ö ñ: Ü Ä Å Ç Æ Ö Ñ
        {"\x9A\x8E\x8F\x80\x92\x99\xA5", 0, 62},
        {"\x83", 0, FoldedSearch::npos},  // â has no upper case of its own: not A
        {"", 5, 5},
        {".", 29, 29},
        {"[", 0, 61},
        {"a much longer text than the bytes hold, a much longer text than them", 0,
         FoldedSearch::npos},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldedSearch(c.text).find(bytes, c.from), c.at) << c.text;
}

// In UTF-8 the letters fold as C3 and their second byte; the same second byte after another
// lead byte is another character, which matches only itself.
TEST(FoldedSearchTest, FoldsOnlyTheUtf8LettersOfBothCases) {
    const std::string dze = "\xD0\x85", kha = "\xD0\xA5";    // Cyrillic Ѕ and Х: å is C3 A5
    const std::string eta = "\xCE\x89", omega = "\xCE\xA9";  // Greek Ή and Ω: é is C3 A9
    const struct {
        std::string text, bytes;
        size_t at;
    } cases[] = {
        {"\u00fcber", "Sub/\u00dcBER.TXT", 4},  // ü is Ü
        {"\u00c9T\u00c9", "\u00e9t\u00e9", 0},
        {"\u00e4\u00e5\u00e7\u00e6\u00f6\u00f1", "x\u00c4\u00c5\u00c7\u00c6\u00d6\u00d1", 1},
        {"\u00c4\u00c5\u00c7\u00c6\u00d6\u00d1", "\u00e4\u00e5\u00e7\u00e6\u00f6\u00f1", 0},
        {kha, dze, FoldedSearch::npos},
        {dze, kha, FoldedSearch::npos},
        {omega, eta, FoldedSearch::npos},
        {eta, omega, FoldedSearch::npos},
        {"\u00e5", kha, FoldedSearch::npos},
        {kha, "\u00e5\u00c5", FoldedSearch::npos},
        {"a" + kha, "A" + kha, 0},
        // Past the sixteen-byte steps: the Ѕ before are passed over, the Х found.
        {kha, dze + dze + dze + dze + dze + dze + dze + dze + dze + dze + kha, 20},
        {"x" + omega, std::string(30, 'X') + eta + "X" + omega, 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldedSearch(c.text, FoldedSearch::Encoding::utf8).find(c.bytes), c.at)
            << c.text << " in " << c.bytes;
}

// Against a plain search, at every place of a sixteen-byte step and across its ends.
TEST(FoldedSearchTest, AgreesWithAPlainSearchEverywhere) {
    std::mt19937 random(7);
    const std::string alphabet = "aAbB.~ \x90\x82\x81\x9A\x83";
    auto upper = [](std::string s) {
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c == '\x82') c = '\x90';  // é É
            if (c == '\x81') c = '\x9A';  // ü Ü
        }
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 70, ' '), text(1 + random() % 5, ' ');
        for (char& c : bytes) c = alphabet[random() % alphabet.size()];
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        const size_t from = random() % (bytes.size() + 1);
        EXPECT_EQ(FoldedSearch(text).find(bytes, from), upper(bytes).find(upper(text), from))
            << bytes << " / " << text;
    }
}

TEST(ShellCommandLineTest, HelpShowsEachCommand) {
    const std::string text = commandOutput(ZEBDEX_BINARY " --help");
    for (const char* usage :
         {"zebdex find [--name|--comment|--label] [--deleted] [--json] TEXT...",
          "zebdex volumes [--deleted] [--json]", "zebdex duplicates [--deleted] [--empty] [--json]",
          "zebdex export [--members] --csv|--json|--html [FILE]", "--inside [--json] WORD...",
          "--data DIR"})
        EXPECT_NE(text.find(usage), std::string::npos) << usage;
}

}  // namespace
}  // namespace zebdex
