/*
 * Checks how a drive backed by a host folder gets a volume label from the medium mounted there.
 * The path runs from the folder through a mount table to a device, then to the label stored on it,
 * which is put into DOS form. The first two tests take the table lookup and the label form alone;
 * the last joins them through HostDrive, with a made-up table and file system images, so nothing
 * is really mounted.
 */
#include "core/machine/drives/media_label.h"

#include <gtest/gtest.h>

#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/drives/host_drive.h"
#include "support/fat_images.h"
#include "support/host_files.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(MediaLabelTest, MountPointsFoundInTheMountTable) {
    TempDir tmp;
    const fs::path table = tmp.path() / "mountinfo";
    // The rows differ where a parser can slip: \040 is the table's escape for a space, the fields
    // before the lone dash vary in number (none, or shared and master), and the last row is
    // damaged and must not spoil the others.
    testing::writeHostFile(table,
                           "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                           "40 28 8:17 / /media/usb\\040stick rw,nosuid - vfat /dev/sdb1 rw\n"
                           "41 28 8:33 / /mnt/a rw shared:5 master:2 - ext4 /dev/sdc1 rw\n"
                           "42 41 8:49 / /mnt/a rw - vfat /dev/sdd1 rw\n"
                           "43 28 0:50 / /mnt/net rw - nfs server:/export rw\n"
                           "damaged line\n");
    // /media has a mount below it but is not a mount point itself, so it gives no device. Neither
    // do the proc and network mounts, whose sources are not device paths.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/media/usb stick", "/dev/sdb1"},
        {"/mnt/a", "/dev/sdd1"},  // the later mount hides the
                                  // earlier
        {"/mnt/net", std::nullopt},
        {"/proc", std::nullopt},
        {"/media", std::nullopt},
        {"/nowhere", std::nullopt},
    };
    for (const auto& [dir, device] : cases) EXPECT_EQ(mountedDevice(dir, table), device) << dir;
    // A table that cannot be found means no device, not an error.
    EXPECT_EQ(mountedDevice("/mnt/a", tmp.path() / "missing"), std::nullopt);
}

TEST(MediaLabelTest, LabelsInTheFormOfADosLabel) {
    // The limit is 11 characters, so "my data disk" loses its last letter. The é is two bytes in
    // UTF-8 yet becomes one underscore. A label that is empty or all spaces counts as none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"FREEDOS", "FREEDOS"},      {"my data disk", "MY DATA DIS"},
        {"Caf\xc3\xa9 1", "CAF_ 1"}, {"a.b:c", "A_B_C"},
        {"", std::nullopt},          {"   ", std::nullopt},
        {"Tab\there", "TAB_HERE"},
    };
    for (const auto& [label, dos] : cases) EXPECT_EQ(dosLabelOf(label), dos) << label;
}

// A medium mounted at a drive's folder: a file system image stands in for its device.
TEST(MediaLabelTest, MountedMediumGivesTheDriveItsLabel) {
    TempDir tmp;
    const fs::path folder = tmp.path() / "stick";
    fs::create_directories(folder);
    const struct {
        const char* name;
        std::string make;
        const char* label;
    } media[] = {
        {"fat.img", "mkfs.fat -C -n 'My Stick' ", "MY STICK"},
        {"ext4.img", "truncate -s 2M {} && mkfs.ext4 -q -F -L 'photos 2019' ", "PHOTOS 2019"},
    };
    for (const auto& m : media) {
        SCOPED_TRACE(m.name);
        const fs::path device = tmp.path() / m.name;
        std::string make = m.make;
        // The ext4 command needs the path twice, first to create the file at its size and then to
        // format it; the last use is appended below. mkfs.fat creates its own file and takes the
        // size, 1440, after the path.
        if (size_t at = make.find("{}"); at != std::string::npos)
            make.replace(at, 2, testing::quoted(device));
        ASSERT_TRUE(
            testing::runTool(make + testing::quoted(device) + (m.name[0] == 'f' ? " 1440" : "")));
        const fs::path table = tmp.path() / "mountinfo";
        // Both rows say vfat, even the one for the ext4 image, so that label must be found without
        // help from the type column.
        testing::writeHostFile(
            table, "50 28 7:0 / " + folder.string() + " rw - vfat " + device.string() + " rw\n");
        HostDrive drive(folder, std::nullopt, table);
        EXPECT_EQ(drive.label(), m.label);
        // A search for the volume attribute must return the label as a single directory entry,
        // with its name in the form labelToDosName gives.
        std::optional<std::vector<DirEntry>> found = drive.search({}, "*.*", dosattr::kVolume);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ((*found)[0].name, labelToDosName(m.label));
        // The medium is not written: it is write-protected.
        EXPECT_EQ(testing::dosErrorOf([&] { drive.writeLabel("NEW", "A:NEW"); }),
                  doserr::kPermissionDenied);
        // Asked again after the refused write, to show that the drive did not take on NEW.
        EXPECT_EQ(drive.label(), m.label);
        // A label in the drive map still wins.
        EXPECT_EQ(HostDrive(folder, "MAPPED", table).label(), "MAPPED");
    }
}

}  // namespace
}  // namespace zebdex
