/*
 * Moves settings between a Config and the configuration file on a scripted machine, and checks the
 * bytes or fields that result. Each configFile call handles one record, so the cases that cover
 * the whole file loop over records 1 to 4. Expected files are built apart from the code under
 * test, by cfgFile, cfgRecord1 and cfgRecord4. The last case needs no file: it builds the sort
 * command from the settings alone.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include "support/config_records.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {
namespace {

using namespace std::string_literals;

// No two fields share a value, so a field written to or read from the wrong place shows up in a
// comparison.
Config fullConfig() {
    Config c;
    c.archiveDate = "12-21-1988";
    c.archiveTime = "14:02:33";
    c.catalogUnsorted = "1";
    c.userListUnsorted = "0";
    c.bbsPath = "C:\\ZEB\\BBSLISTS";
    c.archivePath = "C:\\ZEB\\CATARC";
    c.archiver = "ARC A";
    c.unarchiver = "ARC X";
    c.catalogName = "MYCAT";
    c.sortUtility = "SORT";
    c.sortParm1 = "<";
    c.sortParm2 = ">";
    c.sortParm3 = "/R";
    c.sortParm4 = "P4";
    return c;
}

// Must match fullConfig() value for value; change the two together.
const std::string kFullFile =
    cfgFile(cfgRecord1("12-21-1988", "14:02:33", "1", "0"), "C:\\ZEB\\BBSLISTS", "C:\\ZEB\\CATARC",
            cfgRecord4({"ARC A", "ARC X", "MYCAT", "SORT", "<", ">", "/R", "P4"}));

TEST(ConfigFile, WritesEachRecordAtItsPlaceByteForByte) {
    ScriptedMachine sm;
    Config c = fullConfig();
    std::string marker;
    // Record 4 goes first, into a file that does not exist yet, so each write must find its own
    // position and leave the records already written intact.
    for (int record : {4, 2, 1, 3}) configFile(sm.machine().dos(), c, kConfigWrite, record, marker);
    EXPECT_EQ(marker, "CONFIG.WRITE");
    EXPECT_EQ(sm.read(kConfigFileName), kFullFile);
}

TEST(ConfigFile, ReadsTextTrimmedAndFlagsAsStored) {
    ScriptedMachine sm;
    // Leading and trailing blanks and NULs around the texts; flags of a blank and a NUL.
    std::string file =
        cfgFile(cfgRecord1("\0 12-21-1988"s, " 14:02", " ", "\0"s), "   C:\\BBS\t", "\0C:\\ARC"s,
                cfgRecord4({" ARC A", "ARC X ", " MYCAT", "SORT", " <", ">", "", "\x01"}));
    sm.write(kConfigFileName, file);
    Config c;
    std::string marker;
    for (int record = 1; record <= 4; ++record)
        configFile(sm.machine().dos(), c, kConfigRead, record, marker);
    EXPECT_EQ(marker, "CONFIG.READ");
    EXPECT_EQ(c.archiveDate, "12-21-1988");
    EXPECT_EQ(c.archiveTime, "14:02");
    EXPECT_EQ(c.catalogUnsorted, " ");
    // The length is given because a plain "\0" literal would compare as an empty string.
    EXPECT_EQ(c.userListUnsorted, std::string(1, '\0'));
    EXPECT_EQ(c.bbsPath, "C:\\BBS");
    EXPECT_EQ(c.archivePath, "C:\\ARC");
    EXPECT_EQ(c.archiver, "ARC A");
    EXPECT_EQ(c.unarchiver, "ARC X");
    EXPECT_EQ(c.catalogName, "MYCAT");
    EXPECT_EQ(c.sortParm1, "<");
    EXPECT_EQ(c.sortParm3, "");
    // The stored \x01 is trimmed away as well, so trimming takes more than blanks and NULs.
    EXPECT_EQ(c.sortParm4, "");
}

TEST(ConfigFile, ReadsOnlyTheRecordAsked) {
    ScriptedMachine sm;
    sm.write(kConfigFileName, kFullFile);
    Config c;
    c.catalogName = "KEEP";
    c.archiveDate = "KEEP";
    std::string marker;
    configFile(sm.machine().dos(), c, kConfigRead, 2, marker);
    EXPECT_EQ(c.bbsPath, "C:\\ZEB\\BBSLISTS");
    // The file does hold an archive path in record 3; empty here shows that reading record 2 did
    // not run on into it.
    EXPECT_EQ(c.archivePath, "");
    EXPECT_EQ(c.catalogName, "KEEP");
    EXPECT_EQ(c.archiveDate, "KEEP");
}

// Each value is longer than its field: the date keeps 12 of 14 characters, the flag 1 of 2, the
// path 64 of 70, the catalog name 8 of 10 and the last parameter 4 of 5.
TEST(ConfigFile, CutsValuesToTheirWidth) {
    ScriptedMachine sm;
    Config c;
    c.archiveDate = "12-21-1988XXXX";
    c.catalogUnsorted = "10";
    c.archivePath = std::string(70, 'P');
    c.catalogName = "ABCDEFGHIJ";
    c.sortParm4 = "12345";
    std::string marker;
    for (int record = 1; record <= 4; ++record)
        configFile(sm.machine().dos(), c, kConfigWrite, record, marker);
    EXPECT_EQ(sm.read(kConfigFileName),
              cfgFile(cfgRecord1("12-21-1988XX", "", "1"), "", std::string(64, 'P'),
                      cfgRecord4({"", "", "ABCDEFGH", "", "", "", "", "1234"})));
}

TEST(ConfigFile, RecordOutsideOneToFourDoesNothingButCreatesTheFile) {
    for (int operation : {kConfigRead, kConfigWrite}) {
        for (int record : {0, 5, -1}) {
            // A new machine for each pair, so a file created by an earlier pass cannot satisfy the
            // check.
            ScriptedMachine sm;
            Config c = fullConfig();
            std::string marker;
            configFile(sm.machine().dos(), c, operation, record, marker);
            EXPECT_TRUE(sm.exists(kConfigFileName));
            EXPECT_EQ(sm.read(kConfigFileName), "") << operation << " " << record;
            EXPECT_EQ(c.catalogName, "MYCAT");
        }
    }
}

// The first 100 bytes still hold the date but nothing of record 4. Its fields start out filled, so
// they must be cleared, not left alone.
TEST(ConfigFile, PastTheEndOfAShortFileReadsEmpty) {
    ScriptedMachine sm;
    sm.write(kConfigFileName, kFullFile.substr(0, 100));
    Config c = fullConfig();
    std::string marker;
    configFile(sm.machine().dos(), c, kConfigRead, 4, marker);
    EXPECT_EQ(c.catalogName, "");
    EXPECT_EQ(c.archiver, "");
    configFile(sm.machine().dos(), c, kConfigRead, 1, marker);
    EXPECT_EQ(c.archiveDate, "12-21-1988");
}

// The order is utility, sortParm1, input, sortParm2, output, joined by blanks. The "/R" and "P4"
// that fullConfig() puts in sortParm3 and sortParm4 do not appear.
TEST(ConfigFile, SortCommandLine) {
    Config c = fullConfig();
    EXPECT_EQ(sortCommand(c, "TOSORT.FIL", "SORTED.FIL"), "SORT < TOSORT.FIL > SORTED.FIL");
    c.sortUtility = "MYSORT";
    c.sortParm1 = "/R";
    c.sortParm2 = "/O";
    EXPECT_EQ(sortCommand(c, "FILSORT", "FILSORT1"), "MYSORT /R FILSORT /O FILSORT1");
}

}  // namespace
}  // namespace zebdex::testing
