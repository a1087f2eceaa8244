// Option 1 of the real zebdex in a terminal reading a CD-ROM image, a changer of zipped
// diskette images and one of raw and archival images: each catalogued with its label and
// free space into VOLIST; a file of a format not read is named for the user to convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/catalog.h"
#include "support/archival_images.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/media_files.h"
#include "support/scripted_machine.h"
#include "support/tmux.h"
#include "support/tmux_steps.h"

namespace zebdex::testing {
namespace {

namespace fs = std::filesystem;

// The size of one FILCAT.DTA record; both tests multiply it by the number of entries filed to get
// the length of the file.
constexpr size_t kRecordBytes = 80;

// The main menu's count of catalogued files.
std::string filesText(size_t files) {
    // The blanks are part of the text looked for, so the number has to start at its fixed distance
    // from the equals sign.
    return "Files =         " + std::to_string(files);
}

// At the path prompt with A: typed, catalogues the changer's diskettes named (labelled
// DISK1, DISK2 ... and each with that free space) one after another, ENTER ENTER each:
// the VOLIST this files.
std::string catalogueDiskettes(TmuxSession& tty, const std::vector<std::string>& names,
                               size_t inChanger, const std::string& free) {
    std::string volist = "VOLUMES\r\n";
    for (size_t n = 1; n <= names.size(); ++n) {
        SCOPED_TRACE(names[n - 1]);
        const std::string label = "DISK" + std::to_string(n);
        EXPECT_EQ(tty.title(), "A: " + names[n - 1] + ", " + std::to_string(n) + " of " +
                                   std::to_string(inChanger));
        tty.press({"Enter"});
        if (!tty.waitForAt(label, 16, 55)) ADD_FAILURE() << "no label offered";
        EXPECT_EQ(tty.text(14, 57, 5), free);
        tty.press({"Enter"});
        if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) ADD_FAILURE() << "no path prompt";
        volist += (VolumeLine{label, free}).text() + "\r\n";
    }
    return volist;
}

TEST(MediaTerminalTest, OptionOneCataloguesACdRomImage) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, media;
    fs::path files = makeMediaFiles(media.path(), "files");
    fs::path disc = media.path() / "SIMTEL.ISO";
    ASSERT_TRUE(runTool("genisoimage -quiet -J -R -V 'SIMTEL MSDOS COLLECTION' -o " + quoted(disc) +
                        " " + quoted(files)));
    std::vector<ListedMember> listed = isoinfoListing(disc);
    // The catalog holds every entry of the root that is not a plain directory: the disc's
    // directories carry no other attribute, so they are filed too.
    const size_t rootEntries = std::count_if(listed.begin(), listed.end(), [](const auto& m) {
        return m.path.find('/') == std::string::npos;
    });
    ASSERT_GE(rootEntries, 6u);
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";

    // In a diskette drive: ZEBREAD shows and files the free space of diskettes alone.
    TmuxSession tty(suiteIn(dir.path(), ";A=" + disc.string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(typePathForOptionOne(tty, "a:"));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("SIMTEL MSDO", 16, 55)) << "no label offered";
    EXPECT_EQ(tty.text(14, 57, 5), freeSpaceText(0));
    tty.press({"Enter"});
    ASSERT_TRUE(tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt(filesText(rootEntries), 20, 54)) << "no main menu with the files";
    EXPECT_EQ(fs::file_size(dir.path() / "FILCAT.DTA"), rootEntries * kRecordBytes);
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"),
              "VOLUMES\r\n" + (VolumeLine{"SIMTEL MSDO", freeSpaceText(0)}).text() + "\r\n");
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

TEST(MediaTerminalTest, OptionOneCataloguesAChangerOfZippedDiskettes) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, images;
    fs::path folder = makeChangerFolder(images.path());
    ASSERT_FALSE(folder.empty());
    Listing root = mdirListing((folder / "disk1.img").string(), "::");
    const size_t rootFiles = root.entries.size();  // directories are filed too
    const std::string free = freeSpaceText(root.freeBytes);
    for (int n = 1; n <= 3; ++n) {
        std::string name = "disk" + std::to_string(n);
        ASSERT_TRUE(runIn(folder, "zip -q -m " + name + ".zip " + name + ".img"));
    }
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";

    TmuxSession tty(suiteIn(dir.path(), ";A=" + (folder / "*.zip").string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(tty.title(), "A: disk1.zip, 1 of 3");
    ASSERT_TRUE(typePathForOptionOne(tty, "a:"));
    const std::string volist =
        catalogueDiskettes(tty, {"disk1.zip", "disk2.zip", "disk3.zip"}, 3, free);
    EXPECT_EQ(tty.title(), "A: empty");
    tty.press({"Escape"});
    bool menu = tty.waitForAt(filesText(3 * rootFiles), 20, 54);
    if (!menu)
        for (const auto& l : tty.screen()) std::fprintf(stderr, "|%s|\n", l.c_str());
    ASSERT_TRUE(menu) << "no main menu";
    EXPECT_EQ(fs::file_size(dir.path() / "FILCAT.DTA"), 3 * rootFiles * kRecordBytes);
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), volist);
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

TEST(MediaTerminalTest, OptionOneCataloguesAChangerOfRawAndArchivalDiskettes) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, images;
    fs::path folder = makeChangerFolder(images.path());
    ASSERT_FALSE(folder.empty());
    fs::remove(folder / "other.dsk");
    Listing root = mdirListing((folder / "disk1.img").string(), "::");
    const size_t rootFiles = root.entries.size();
    const std::string free = freeSpaceText(root.freeBytes);
    ASSERT_TRUE(dsktrans(folder / "disk2.img", folder / "disk2.td0", "tele"));
    fs::remove(folder / "disk2.img");
    writeHostFile(folder / "disk3.imd",
                  imageDiskOf(readHostFile(folder / "disk3.img"), imd::kCompress));
    fs::remove(folder / "disk3.img");
    // A flux image, which no drive reads.
    writeHostFile(folder / "disk4.hfe", "HXCPICFE" + std::string(1024, '\x55'));
    writeMenuConfig(dir.path());
    std::ofstream(dir.path() / "VOLIST", std::ios::binary) << "VOLUMES\r\n";

    TmuxSession tty(suiteIn(dir.path(), ";A=" + (folder / "*").string()));
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    ASSERT_TRUE(typePathForOptionOne(tty, "a:"));
    const std::string volist =
        catalogueDiskettes(tty, {"disk1.img", "disk2.td0", "disk3.imd"}, 4, free);
    EXPECT_EQ(tty.title(), "A: disk4.hfe, 4 of 4");
    tty.press({"Enter"});
    bool named = tty.waitForAt("Format not read: disk4.hfe", 12, 41);
    if (!named)
        for (const auto& l : tty.screen()) std::fprintf(stderr, "|%s|\n", l.c_str());
    ASSERT_TRUE(named) << "the file of an unknown format not named";
    EXPECT_EQ(tty.text(13, 41, 31), "convert it, then press any key.");
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt(filesText(3 * rootFiles), 20, 54)) << "no main menu";
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"), volist);
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

// An empty ZIP file in A: is a disk with no file on it: read and labelled, it files a volume
// and no record. A: mapped to a path that is not there was named on stderr at the start.
TEST(MediaTerminalTest, AnEmptyArchiveIsAnEmptyDiskAndAMissingPathIsNamedAtTheStart) {
    ZEBDEX_NEED_TMUX();
    TempDir dir, media;
    const fs::path zip = media.path() / "EMPTY.ZIP";
    writeHostFile(zip, std::string("PK\x05\x06") + std::string(18, '\0'));
    const fs::path missing = media.path() / "gone";
    writeMenuConfig(dir.path());
    writeHostFile(dir.path() / "VOLIST", "VOLUMES\r\n");
    writeHostFile(dir.path() / "start", "#!/bin/sh\nexec " ZEBDEX_BINARY " 2>errors.txt\n");
    fs::permissions(dir.path() / "start", fs::perms::owner_all);

    TmuxSession::Options options =
        suiteIn(dir.path(), ";A=" + zip.string() + ";B=" + missing.string());
    options.program = (dir.path() / "start").string();
    TmuxSession tty(options);
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(readHostFile(dir.path() / "errors.txt"),
              "zebdex: ZEBDEX_DRIVES: B: is mapped to " + missing.string() +
                  ", which cannot be reached (No such file or directory): the drive will "
                  "answer not ready\n");
    ASSERT_TRUE(readDiskUpToTheLabel(tty, "a:"));
    ASSERT_TRUE(labelTheDisk(tty, "NOTHING"));
    tty.press({"Escape"});
    ASSERT_TRUE(tty.waitForAt("ZEBDEX V3.0", 4, 8)) << "no main menu";
    EXPECT_EQ(readHostFile(dir.path() / "VOLIST"),
              "VOLUMES\r\n" + (VolumeLine{"NOTHING", freeSpaceText(0)}).text() + "\r\n");
    EXPECT_FALSE(fs::exists(dir.path() / "FILCAT.DTA") &&
                 fs::file_size(dir.path() / "FILCAT.DTA") > 0);
    tty.type("q");
    EXPECT_TRUE(tty.waitForExit());
}

}  // namespace
}  // namespace zebdex::testing
