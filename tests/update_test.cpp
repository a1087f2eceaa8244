// The catalog update of a re-read disk (F10 at the label), with GNU sort as the sort
// utility.
#include <gtest/gtest.h>

#include <regex>

#include "support/zebread_fixture.h"

namespace zebdex::testing {
namespace {

const char* const kWorkFiles[] = {"FILIST", "FILIST1", "FILIST2", "FILIST3", "WORKFILE", "VOLIST1"};

const std::string kVolist = "VOLUMES\r\nX              \r\nDISK1       360K\r\n";

class UpdateTest : public ::testing::Test {
  protected:
    void catalog(const std::vector<std::string>& records) {
        std::string bytes;
        for (const std::string& r : records) bytes += r;
        run.m().write("FILCAT.DTA", bytes);
    }
    // Reads A: and updates the label DISK1, then leaves at the path prompt.
    void update(const std::string& label = "DISK1") {
        EXPECT_TRUE(run.run("<ENTER>A:<ENTER>" + label + "<F10><ESC>"));
    }
    std::string stored(long first, long count) {
        return run.m().read("FILCAT.DTA").substr((first - 1) * 80, count * 80);
    }
    void expectWorkFilesGone() {
        for (const char* name : kWorkFiles) EXPECT_FALSE(run.m().exists(name)) << name;
    }

    ZebreadRun run;
};

TEST_F(UpdateTest, VanishedFileIsMarkedNewFileAppendedAndAChangedFileKeepsItsOldRecord) {
    makeFile(run.floppy() / "KEEP.TXT", 999, 1995, 5, 5);  // was 10 bytes of 01/01/90
    makeFile(run.floppy() / "NEW.TXT", 7, 1996, 6, 6);
    const std::string other = catalogRecord("OTHER   .TXT     1001/01/90", "X");
    const std::string keep = catalogRecord("KEEP    .TXT     1001/01/90", "DISK1", "kept comment");
    catalog({other, keep, catalogRecord("GONE    .TXT     1101/01/90", "DISK1", "gone")});
    run.m().write("VOLIST", kVolist);
    run.m().write("FILIST.OLD", "the user's");
    update();

    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              other + keep + catalogRecord("GONE    .TXT     1101/01/90", "DISK1", "{~DEL~}") +
                  catalogRecord("NEW     .TXT      706/06/96", "DISK1"));
    EXPECT_EQ(run.catalogFlag(), "1");
    const std::string volist = run.m().read("VOLIST");
    EXPECT_TRUE(std::regex_match(volist, std::regex("VOLUMES\r\nX {14}\r\nDISK1 {6} +[0-9]+K\r\n")))
        << volist;
    EXPECT_NE(volist, kVolist);  // the free space of the disk now, not 360K
    expectWorkFilesGone();
    EXPECT_TRUE(run.m().exists("FILIST.OLD"));
}

TEST_F(UpdateTest, UnchangedDiskChangesNothing) {
    makeFile(run.floppy() / "KEEP.TXT", 10);
    const std::string before = catalogRecord("KEEP    .TXT     1001/01/90", "DISK1", "c") +
                               catalogRecord("KEEP    .TXT     1001/01/90", "X");
    run.m().write("FILCAT.DTA", before);
    run.m().write("VOLIST", kVolist);
    update();
    EXPECT_EQ(run.m().read("FILCAT.DTA"), before);
    EXPECT_EQ(run.m().read("VOLIST"), kVolist);
    EXPECT_EQ(run.catalogFlag(), "0");
    expectWorkFilesGone();
}

TEST_F(UpdateTest, OnlyDeletionsMarkRecordsButLeaveFlagAndVolumeLine) {
    makeFile(run.floppy() / "KEEP.TXT", 10);
    const std::string keep = catalogRecord("KEEP    .TXT     1001/01/90", "DISK1");
    catalog({catalogRecord("A       .TXT     1001/01/90", "DISK1"), keep,
             catalogRecord("Z       .TXT     1001/01/90", "DISK1")});
    run.m().write("VOLIST", kVolist);
    update();
    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              catalogRecord("A       .TXT     1001/01/90", "DISK1", "{~DEL~}") + keep +
                  catalogRecord("Z       .TXT     1001/01/90", "DISK1", "{~DEL~}"));
    EXPECT_EQ(run.catalogFlag(), "0");
    EXPECT_EQ(run.m().read("VOLIST"), kVolist);
    expectWorkFilesGone();
}

// FILIST3 is sorted as text: "DUP     .TXT  10" comes before "DUP     .TXT  2", so
// record 10 takes the file and record 2 is the one marked.
TEST_F(UpdateTest, SameNameTwiceForTheVolumeMarksTheOneSortedSecond) {
    makeFile(run.floppy() / "DUP.TXT", 10);
    std::vector<std::string> records;
    for (int r = 1; r <= 10; ++r)
        records.push_back(
            catalogRecord("FILL" + std::to_string(r) + "    .TXT     1001/01/90", "X"));
    records[1] = catalogRecord("DUP     .TXT     1001/01/90", "DISK1", "second");
    records[9] = catalogRecord("DUP     .TXT     1001/01/90", "DISK1", "tenth");
    catalog(records);
    run.m().write("VOLIST", kVolist);
    update();
    EXPECT_EQ(stored(2, 1), catalogRecord("DUP     .TXT     1001/01/90", "DISK1", "{~DEL~}"));
    EXPECT_EQ(stored(10, 1), records[9]);
    EXPECT_EQ(run.m().read("FILCAT.DTA").size(), 800u);
}

TEST_F(UpdateTest, UnknownLabelGetsItsVolumeLineAppended) {
    makeFile(run.floppy() / "ONE.TXT", 1);
    const std::string other = catalogRecord("ONE     .TXT      101/01/90", "X");
    catalog({other});
    run.m().write("VOLIST", kVolist);
    update("NEWVOL");
    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              other + catalogRecord("ONE     .TXT      101/01/90", "NEWVOL"));
    const std::string volist = run.m().read("VOLIST");
    EXPECT_EQ(volist.substr(0, kVolist.size()), kVolist);
    EXPECT_TRUE(
        std::regex_match(volist.substr(kVolist.size()), std::regex("NEWVOL {5} +[0-9]+K\r\n")))
        << volist;
    EXPECT_EQ(run.catalogFlag(), "1");
    expectWorkFilesGone();
}

}  // namespace
}  // namespace zebdex::testing
