// ZEBREAD reading disk images: a changer catalogued one image after another, the label
// written into an image, a read-only image as a write-protected diskette, a label in mixed
// case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/zebread_fixture.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kDriveA = 0;

TEST(ZebreadImages, ChangerIsCataloguedImageAfterImageThenEmpty) {
    TempDir tmp;
    fs::path folder = makeChangerFolder(tmp.path());
    ASSERT_FALSE(folder.empty());
    ZebreadRun run(DriveMap{{kDriveA, {folder / "*.img", {}}}});
    EXPECT_EQ(run.m().machine().dos().mediaTitle(), "A: disk1.img, 1 of 3");
    // Each disk offers its own label; ENTER takes it, the disk is catalogued and the path
    // prompt offers A: again. The fourth read finds the drive empty.
    EXPECT_FALSE(
        run.run("<ENTER>A:<ENTER><ENTER>"
                "<ENTER><ENTER>"
                "<ENTER><ENTER>"
                "<ENTER>"));
    EXPECT_EQ(run.screenText(12, 41, 36), "Ready drive:  A: then press any key.");
    EXPECT_EQ(run.m().console().title, "A: empty");
    const std::string volist = run.m().read("VOLIST");
    // In the order read, with each diskette's free space; other.dsk was never inserted.
    EXPECT_TRUE(std::regex_match(
        volist, std::regex("VOLUMES\r\nDISK1 +[0-9]+K\r\nDISK2 +[0-9]+K\r\nDISK3 +[0-9]+K\r\n")))
        << volist;
    EXPECT_EQ(run.m().read("FILCAT.DTA").size(), 3u * 5 * 80);  // five entries in each root
}

// A damaged image given up at the disk prompt makes way for the next one.
TEST(ZebreadImages, ChangerMovesOnPastAnImageGivenUp) {
    TempDir tmp;
    fs::path folder = makeChangerFolder(tmp.path());
    ASSERT_FALSE(folder.empty());
    std::string damaged = readHostFile(folder / "disk2.img");
    damaged.replace(0, 516, std::string(516, '\0'));  // no boot sector, no media byte
    writeHostFile(folder / "disk2.img", damaged);
    ZebreadRun run(DriveMap{{kDriveA, {folder / "*.img", {}}}});
    EXPECT_FALSE(
        run.run("<ENTER>A:<ENTER><ENTER>"
                "<ENTER>"));
    EXPECT_EQ(run.screenText(12, 41, 36), "Ready drive:  A: then press any key.");
    EXPECT_EQ(run.m().console().title, "A: disk2.img, 2 of 3");
    EXPECT_TRUE(run.run("<ENTER>A:<ENTER><ESC>"));
    EXPECT_EQ(run.m().console().title, "A: disk3.img, 3 of 3");
    EXPECT_FALSE(run.run("<ENTER>A:<ENTER><ENTER>"));
    EXPECT_TRUE(std::regex_match(run.m().read("VOLIST"),
                                 std::regex("VOLUMES\r\nDISK1 +[0-9]+K\r\nDISK3 +[0-9]+K\r\n")));
}

TEST(ZebreadImages, LabelWriteGoesIntoTheImage) {
    TempDir tmp;
    const struct {
        const char* name;
        bool labelled;
        const char* script;
        const char* oldLabel;  // the label entry's bytes, where they are not LABEL1's
    } cases[] = {
        {"new.img", false, "<ENTER>A:<ENTER>NEWDISK<F9>", nullptr},
        {"old.img", true, "<ENTER>A:<ENTER><CTRL-END>NEWDISK<F9>", nullptr},
        // An old label with a blank and a redirection in it names itself alone.
        {"odd.img", true, "<ENTER>A:<ENTER><CTRL-END>NEWDISK<F9>", "A>B C      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path image = makeFatImage(tmp.path(), c.name, 720, "", !c.labelled);
        ASSERT_FALSE(image.empty());
        if (c.oldLabel) {
            ASSERT_TRUE(renameRootEntry(image, "LABEL1     ", c.oldLabel));
        }
        const Listing before = mdirListing(image.string(), "::");
        const std::string readme = readHostFile(image.string() + ".files/README.TXT");
        ZebreadRun run(DriveMap{{kDriveA, {image, {}}}});
        EXPECT_FALSE(run.run(c.script));
        EXPECT_EQ(run.m().read("VOLIST").substr(9, 11), "NEWDISK    ");
        // Every file as it was.
        const Listing after = mdirListing(image.string(), "::");
        EXPECT_EQ(after.entries, before.entries);
        EXPECT_EQ(after.freeBytes, before.freeBytes);
        fs::path copied = tmp.path() / "README.BACK";
        ASSERT_TRUE(runTool("mcopy -n -i " + quoted(image) + " ::README.TXT " + quoted(copied)));
        EXPECT_EQ(readHostFile(copied), readme);
        fs::remove(copied);
        EXPECT_TRUE(
            runTool("mlabel -s -i " + quoted(image) + " :: | grep -q 'Volume label is NEWDISK'"));
        EXPECT_TRUE(runTool("fsck.fat -n " + quoted(image)));
        for (const char* stray : {"B", "B C", "C"}) EXPECT_FALSE(run.m().exists(stray)) << stray;
    }
}

// The image file's mode decides, whoever runs the suite: root may open any file for
// writing, yet a read-only image is still a write-protected diskette.
TEST(ZebreadImages, ReadOnlyImageAsksToRemoveTheWriteProtection) {
    for (const bool asAnotherUser : {true, false}) {
        SCOPED_TRACE(asAnotherUser ? "as another user" : "as the user running the tests");
        TempDir tmp;
        fs::path image = makeFatImage(tmp.path(), "locked.img", 360, "", true);
        ASSERT_FALSE(image.empty());
        const std::string before = readHostFile(image);
        fs::permissions(image,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        bool moved = asAnotherUser && geteuid() == 0 && setresuid(65534, 0, 0) == 0;
        ZebreadRun run(DriveMap{{kDriveA, {image, {}}}});
        bool ended = run.run("<ENTER>A:<ENTER>NEWDISK<F9>");
        if (moved) (void)setresuid(0, 0, 0);
        EXPECT_FALSE(ended);
        EXPECT_EQ(run.screenText(12, 41, 40), "Please remove write protect from floppy:");
        EXPECT_EQ(readHostFile(image), before);
    }
}

// A labelled medium that cannot be written (a read-only image, a zipped diskette) keeps its
// label through VOLSET: it is a write-protected diskette, as one without a label is; a key
// tries the write again, ESC gives it up, and the disk is never filed under the label typed.
TEST(ZebreadImages, LabelledMediumThatCannotBeWrittenAsksToRemoveTheWriteProtection) {
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "zipped" : "read-only");
        TempDir tmp;
        fs::path image = makeFatImage(tmp.path(), "locked.img", 360, "");
        ASSERT_FALSE(image.empty());
        fs::path medium = image;
        if (zipped) {
            medium = tmp.path() / "locked.zip";
            ASSERT_TRUE(runTool("cd " + quoted(tmp.path()) + " && zip -q locked.zip locked.img"));
        } else {
            fs::permissions(image,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        const std::string before = readHostFile(medium);
        // The prompt; a key tries the write again and meets the prompt again; ESC ends.
        for (const char* keys : {"", "k", "k<ESC>"}) {
            SCOPED_TRACE(keys);
            ZebreadRun run(DriveMap{{kDriveA, {medium, {}}}});
            const bool ended = run.run(std::string("<ENTER>A:<ENTER><CTRL-END>NEWDISK<F9>") + keys);
            EXPECT_EQ(ended, std::string(keys).ends_with("<ESC>"));
            if (!ended) {
                EXPECT_EQ(run.screenText(12, 41, 40), "Please remove write protect from floppy:");
                EXPECT_EQ(run.screenText(13, 41, 19), "then press any key.");
            }
            EXPECT_EQ(readHostFile(medium), before);
            EXPECT_EQ(run.m().machine().dos().volumeLabel(kDriveA), "LABEL1");
            EXPECT_FALSE(run.m().exists("VOLIST") &&
                         run.m().read("VOLIST").find("NEWDISK") != std::string::npos);
            EXPECT_FALSE(run.m().exists("FILCAT.DTA") && !run.m().read("FILCAT.DTA").empty());
        }
    }
}

// A label stored in mixed case (as the Linux tools write it) is offered as it is stored;
// the field upper-cases it when it ends, so the catalog has it in upper case.
TEST(ZebreadImages, AMixedCaseLabelIsOfferedAsStored) {
    TempDir tmp;
    const fs::path image =
        makeDatedFatImage(tmp.path(), "mixed.img", quoted("Test!"), {{"ONE.TXT", "1"}}, 2001, 2, 3);
    ASSERT_FALSE(image.empty());
    ZebreadRun offered(DriveMap{{kDriveA, {image, {}}}});
    EXPECT_FALSE(offered.run("<ENTER>A:<ENTER>"));
    EXPECT_EQ(offered.screenText(16, 55, 11), "Test!      ");

    ZebreadRun taken(DriveMap{{kDriveA, {image, {}}}});
    EXPECT_FALSE(taken.run("<ENTER>A:<ENTER><ENTER>"));
    EXPECT_EQ(taken.m().read("VOLIST").substr(9, 11), "TEST!      ");
    EXPECT_EQ(taken.m().read("FILCAT.DTA").substr(27, 11), "TEST!      ");
}

}  // namespace
}  // namespace zebdex::testing
