// The catalog update of a re-read disk (F10 at the label), with GNU sort as the sort
// utility.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <tuple>
#include <vector>

#include "support/fat_images.h"
#include "support/screen_expect.h"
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

TEST_F(UpdateTest, VanishedFileIsMarkedNewFileAppendedAndAChangedFileTakesItsSizeAndDate) {
    makeFile(run.floppy() / "KEEP.TXT", 999, 1995, 5, 5);  // was 10 bytes of 01/01/90
    makeFile(run.floppy() / "NEW.TXT", 7, 1996, 6, 6);
    const std::string other = listEntryRecord("OTHER   .TXT     1001/01/90", "X");
    const std::string keep =
        listEntryRecord("KEEP    .TXT     1001/01/90", "DISK1", "kept comment");
    catalog({other, keep, listEntryRecord("GONE    .TXT     1101/01/90", "DISK1", "gone")});
    run.m().write("VOLIST", kVolist);
    run.m().write("FILIST.OLD", "the user's");
    update();

    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              other + listEntryRecord("KEEP    .TXT    99905/05/95", "DISK1", "kept comment") +
                  listEntryRecord("GONE    .TXT     1101/01/90", "DISK1", "{~DEL~}") +
                  listEntryRecord("NEW     .TXT      706/06/96", "DISK1"));
    EXPECT_EQ(run.catalogFlag(), "1");
    const std::string volist = run.m().read("VOLIST");
    EXPECT_TRUE(std::regex_match(volist, std::regex("VOLUMES\r\nX {14}\r\nDISK1 {6} +[0-9]+K\r\n")))
        << volist;
    EXPECT_NE(volist, kVolist);  // the free space of the disk now, not 360K
    expectWorkFilesGone();
    EXPECT_TRUE(run.m().exists("FILIST.OLD"));
}

// A failure late in the update (VOLIST's work file cannot be made), given up with ESC at
// the disk prompt: the update's work files go with it, and the record it appended goes
// with the volume line it belongs with.
TEST_F(UpdateTest, AFailedUpdateGivenUpLeavesNoWorkFile) {
    makeFile(run.floppy() / "NEW.TXT", 7, 1996, 6, 6);
    catalog({listEntryRecord("GONE    .TXT     1101/01/90", "DISK1")});
    run.m().write("VOLIST", "VOLUMES\r\nX              \r\n");
    std::filesystem::create_directory(run.m().dir() / "VOLIST1");
    EXPECT_TRUE(run.run("<ENTER>A:<ENTER>DISK1<F10><ESC>"));
    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              listEntryRecord("GONE    .TXT     1101/01/90", "DISK1", "{~DEL~}"));
    for (const std::string name : kWorkFiles) {
        if (name == "VOLIST1") continue;  // the directory in its way
        EXPECT_FALSE(run.m().exists(name)) << name;
    }
}

// The volume line after an update: the other lines as they were, DISK1's with the free
// space just measured, not the 360K stored before.
void expectFreeSpaceStored(const std::string& volist) {
    EXPECT_TRUE(std::regex_match(volist, std::regex("VOLUMES\r\nX {14}\r\nDISK1 {6} +[0-9]+K\r\n")))
        << volist;
    EXPECT_NE(volist, kVolist);
}

TEST_F(UpdateTest, UnchangedDiskChangesNothingButStoresTheFreeSpace) {
    makeFile(run.floppy() / "KEEP.TXT", 10);
    const std::string before = listEntryRecord("KEEP    .TXT     1001/01/90", "DISK1", "c") +
                               listEntryRecord("KEEP    .TXT     1001/01/90", "X");
    run.m().write("FILCAT.DTA", before);
    run.m().write("VOLIST", kVolist);
    update();
    EXPECT_EQ(run.m().read("FILCAT.DTA"), before);
    expectFreeSpaceStored(run.m().read("VOLIST"));
    EXPECT_EQ(run.catalogFlag(), "0");
    expectWorkFilesGone();
}

// Files only deleted, or only changed: nothing is appended, so the flag stays, but the
// records and the free space are those of the disk now.
TEST_F(UpdateTest, OnlyDeletionsOrOnlyChangesLeaveTheFlagAndStoreTheFreeSpace) {
    const struct {
        const char* what;
        size_t size;        // of KEEP.TXT on the disk now
        std::string entry;  // its record after the update
        bool othersGone;    // A.TXT and Z.TXT are not on the disk
    } cases[] = {
        {"only deletions", 10, "KEEP    .TXT     1001/01/90", true},
        {"only a changed size and date", 12345, "KEEP    .TXT  1234502/03/01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZebreadRun run;
        if (c.othersGone) {
            makeFile(run.floppy() / "KEEP.TXT", c.size);
        } else {
            makeFile(run.floppy() / "KEEP.TXT", c.size, 2001, 2, 3);
            makeFile(run.floppy() / "A.TXT", 10);
            makeFile(run.floppy() / "Z.TXT", 10);
        }
        const std::string a = listEntryRecord("A       .TXT     1001/01/90", "DISK1");
        const std::string z = listEntryRecord("Z       .TXT     1001/01/90", "DISK1");
        run.m().write(
            "FILCAT.DTA",
            a + listEntryRecord("KEEP    .TXT     1001/01/90", "DISK1", "its comment") + z);
        run.m().write("VOLIST", kVolist);
        EXPECT_TRUE(run.run("<ENTER>A:<ENTER>DISK1<F10><ESC>"));
        const std::string mark = "{~DEL~}";
        EXPECT_EQ(
            run.m().read("FILCAT.DTA"),
            (c.othersGone ? listEntryRecord("A       .TXT     1001/01/90", "DISK1", mark) : a) +
                listEntryRecord(c.entry, "DISK1", "its comment") +
                (c.othersGone ? listEntryRecord("Z       .TXT     1001/01/90", "DISK1", mark) : z));
        EXPECT_EQ(run.catalogFlag(), "0");
        expectFreeSpaceStored(run.m().read("VOLIST"));
        for (const char* name : kWorkFiles) EXPECT_FALSE(run.m().exists(name)) << name;
    }
}

// WORKFILE marks a matched record with the byte 255 where its name was; a file whose DOS
// name begins with that byte (a root entry of an image made by mkfs.fat and mcopy, its first
// name byte set here) is still new on the disk and is added.
TEST(UpdateImage, AFileWhoseNameBeginsWithByte255IsAdded) {
    TempDir tmp;
    const std::filesystem::path image = makeDatedFatImage(
        tmp.path(), "disk1.img", "DISK1", {{"KEEP.TXT", "kept"}, {"NEW.TXT", "new"}}, 2001, 2, 3);
    ASSERT_FALSE(image.empty());
    const std::string byte255(1, '\xFF');
    ASSERT_TRUE(renameRootEntry(image, "NEW     TXT", byte255 + "EW     TXT"));
    ZebreadRun run(DriveMap{{0, {image, {}}}});
    const std::string keep = listEntryRecord("KEEP    .TXT      402/03/01", "DISK1", "kept");
    run.m().write("FILCAT.DTA", keep);
    run.m().write("VOLIST", "VOLUMES\r\nDISK1        360K\r\n");
    EXPECT_TRUE(run.run("<ENTER>A:<ENTER><F10><ESC>"));
    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              keep + listEntryRecord(byte255 + "EW     .TXT      302/03/01", "DISK1"));
    EXPECT_EQ(run.catalogFlag(), "1");
}

// A heading that delete volumes padded to 16 characters stays as it is when a volume is
// filed or updated: only the volume's own line changes.
TEST(UpdateVolumeList, ThePaddedHeadingIsKept) {
    for (const char* key : {"<ENTER>", "<F10>"}) {
        SCOPED_TRACE(key);
        ZebreadRun run;
        makeFile(run.floppy() / "ONE.TXT", 1);
        const std::string before = "VOLUMES         \r\nDISK1        360K\r\n";
        run.m().write("VOLIST", before);
        EXPECT_TRUE(run.run(std::string("<ENTER>A:<ENTER>DISK2") + key + "<ESC>"));
        const std::string volist = run.m().read("VOLIST");
        EXPECT_EQ(volist.substr(0, before.size()), before);
        EXPECT_TRUE(
            std::regex_match(volist.substr(before.size()), std::regex("DISK2 {6} +[0-9]+K\r\n")))
            << volist;
    }
}

// FILIST3 is sorted as text: "DUP     .TXT  10" comes before "DUP     .TXT  2", so
// record 10 takes the file and record 2 is the one marked.
TEST_F(UpdateTest, SameNameTwiceForTheVolumeMarksTheOneSortedSecond) {
    makeFile(run.floppy() / "DUP.TXT", 10);
    std::vector<std::string> records;
    for (int r = 1; r <= 10; ++r)
        records.push_back(
            listEntryRecord("FILL" + std::to_string(r) + "    .TXT     1001/01/90", "X"));
    records[1] = listEntryRecord("DUP     .TXT     1001/01/90", "DISK1", "second");
    records[9] = listEntryRecord("DUP     .TXT     1001/01/90", "DISK1", "tenth");
    catalog(records);
    run.m().write("VOLIST", kVolist);
    update();
    EXPECT_EQ(stored(2, 1), listEntryRecord("DUP     .TXT     1001/01/90", "DISK1", "{~DEL~}"));
    EXPECT_EQ(stored(10, 1), records[9]);
    EXPECT_EQ(run.m().read("FILCAT.DTA").size(), 800u);
}

// A failure stops the update where it happens: the screen still shows how far it got, and
// the records marked before it stay marked; records appended are cut off again, since the
// volume line that goes with them could not be written.
TEST(UpdateScreen, ProgressAndMessagesStandWhereTheUpdatePrintsThem) {
    const std::string keep = listEntryRecord("KEEP    .TXT     1001/01/90", "DISK1");
    const std::string other = listEntryRecord("OTHER   .TXT     1001/01/90", "X");
    const std::string gone = listEntryRecord("GONE    .TXT     1101/01/90", "DISK1");
    const std::string marked = listEntryRecord("KEEP    .TXT     1001/01/90", "DISK1", "{~DEL~}") +
                               other +
                               listEntryRecord("GONE    .TXT     1101/01/90", "DISK1", "{~DEL~}");
    const struct {
        const char* blocked;  // a folder in the way of this file
        std::vector<std::tuple<int, int, std::string>> texts;
        const char* error;
        std::string catalogAfter;
    } cases[] = {
        // Record 4 of ZEBDEX.CFG is read right after the catalog pass, before the screen
        // is cleared: the last record number and the last record of the volume stand.
        {"ZEBDEX.CFG",
         {{11, 41, " 3"}, {11, 50, "GONE    .TXT  3"}},
         "CONFIG\\.FILE",
         keep + other + gone},
        {"VOLIST1",
         {{1, 1, "Marking files no longer on disk for deletion on next SORT!"},
          {2, 1, "Adding new files to catalog!"},
          {3, 1, "Marking catalog as 'un-sorted'!"},
          {4, 1, "And finally, storing new free space in VOLIST!"}},
         "BUILD\\.VOL1",
         marked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        ZebreadRun run;
        makeFile(run.floppy() / "NEW.TXT", 7, 1996, 6, 6);
        run.m().write("FILCAT.DTA", keep + other + gone);
        run.m().write("VOLIST", kVolist);
        std::filesystem::remove(run.m().file(c.blocked));
        std::filesystem::create_directory(run.m().file(c.blocked));
        for (auto& colour : run.launcher().chain().colours)
            colour = static_cast<int16_t>(colour | 0x10);
        EXPECT_FALSE(run.run("<ENTER>A:<ENTER>DISK1<F10>"));
        for (const auto& [row, col, text] : c.texts)
            expectText(run.screen(), row, col, text, row == 11 ? 0x14 : 15);
        EXPECT_TRUE(std::regex_match(run.screenText(12, 41, 40),
                                     std::regex(std::string("ERROR  [0-9]+ at ") + c.error + " *")))
            << run.screenText(12, 41, 40);
        EXPECT_EQ(run.m().read("FILCAT.DTA"), c.catalogAfter);
    }
}

TEST_F(UpdateTest, UnknownLabelGetsItsVolumeLineAppended) {
    makeFile(run.floppy() / "ONE.TXT", 1);
    const std::string other = listEntryRecord("ONE     .TXT      101/01/90", "X");
    catalog({other});
    run.m().write("VOLIST", kVolist);
    update("NEWVOL");
    EXPECT_EQ(run.m().read("FILCAT.DTA"),
              other + listEntryRecord("ONE     .TXT      101/01/90", "NEWVOL"));
    const std::string volist = run.m().read("VOLIST");
    EXPECT_EQ(volist.substr(0, kVolist.size()), kVolist);
    EXPECT_TRUE(
        std::regex_match(volist.substr(kVolist.size()), std::regex("NEWVOL {5} +[0-9]+K\r\n")))
        << volist;
    EXPECT_EQ(run.catalogFlag(), "1");
    expectWorkFilesGone();
}

// A sort utility that cannot run (none is configured after the first start) fails the
// update before the catalog is touched: the failure is named, the work files go, and
// ZEBDEX is asked for its configuration menu.
TEST_F(UpdateTest, ASortUtilityThatCannotRunLeavesNoWorkFiles) {
    for (const char* utility : {"", "nosuchsrt"}) {
        SCOPED_TRACE(utility);
        ZebreadRun run;
        run.m().write("ZEBDEX.CFG", cfgFile(cfgRecord1("", "", "0"), "", "",
                                            cfgRecord4({"", "", "CAT", utility, "", ""})));
        makeFile(run.floppy() / "NEW.TXT", 7);
        const std::string catalog = listEntryRecord("GONE    .TXT     1101/01/90", "DISK1");
        run.m().write("FILCAT.DTA", catalog);
        run.m().write("VOLIST", kVolist);
        EXPECT_TRUE(run.run("<ENTER>A:<ENTER>DISK1<F10>x"));
        EXPECT_EQ(run.screenText(5, 10, 55),
                  "  There appears to be a problem with your sort utility.");
        EXPECT_EQ(run.launcher().chain().configRequest, "DO.CONF");
        EXPECT_EQ(run.m().read("FILCAT.DTA"), catalog);
        EXPECT_EQ(run.m().read("VOLIST"), kVolist);
        EXPECT_EQ(run.catalogFlag(), "0");
        for (const char* name : kWorkFiles) EXPECT_FALSE(run.m().exists(name)) << name;
    }
}

}  // namespace
}  // namespace zebdex::testing
