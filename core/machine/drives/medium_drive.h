// A drive holding a medium that is a host file of any kind: a FAT image, a CD-ROM image or
// an archive, told apart by what the file holds, and looked at again when the file changes.
// A changer holds a pattern of such files and inserts them one after another.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/machine/drives/diskette_ahead.h"
#include "core/machine/drives/drive.h"
#include "core/machine/drives/file_identity.h"

namespace zebdex {

// The drive a file is: an ISO 9660 image is a CD-ROM, a FAT image a diskette or hard disk,
// an archival image the diskette it holds, an archive libarchive reads an archive drive; a
// file that has a disk image's size or boot sector a damaged disk image (not ready);
// nullptr for a file of any other format.
std::unique_ptr<ReadOnlyDrive> openMedium(const std::filesystem::path& file);

class MediumDrive : public ReadOnlyDrive {
  public:
    explicit MediumDrive(std::filesystem::path file);

    // Puts another file in the drive (an empty path: none).
    void insert(std::filesystem::path file);

    bool ready() override;
    std::optional<std::string> subDir(const DirPath& dir, std::string_view name) override;
    std::optional<std::string> entry(const DirPath& dir, std::string_view name) override;
    std::string dosName(const DirPath& dir, const std::string& own) override;
    std::optional<std::vector<DirEntry>> search(const DirPath& dir, std::string_view pattern,
                                                int mask) override;
    std::unique_ptr<DirSearch> openSearch(const DirPath& dir, std::string_view pattern,
                                          int mask) override;
    std::optional<std::string> readHead(const DirPath& dir, const std::string& own,
                                        size_t n) override;
    std::vector<std::optional<std::string>> readHeads(const DirPath& dir,
                                                      const std::vector<std::string>& names,
                                                      size_t n) override;
    std::optional<FreeSpace> freeSpace() override;
    std::optional<std::string> label() override;
    void writeLabel(const std::string& label, const std::string& dosName) override;
    std::optional<std::string> unknownFormat() override;

  protected:
    int openForReading(const DirPath& dir, const std::string& own, int flags) override;
    // The drive of the file put in the drive, when it is first read and whenever it changed.
    virtual std::unique_ptr<ReadOnlyDrive> openInserted(const std::filesystem::path& file);

  private:
    // The drive of the file now in the drive, opened again when the file changed; nullptr
    // when there is none.
    ReadOnlyDrive* current();
    ReadOnlyDrive& mediumOrThrow();

    std::filesystem::path file_;
    std::unique_ptr<ReadOnlyDrive> drive_;  // nullptr: a file of an unknown format
    bool opened_ = false;
    FileIdentity identity_;  // of the file when it was opened
};

// A drive with a pattern of files (/srv/floppies/*.zip): the matching regular files in name
// order are inserted one after another, the next each time a read of the drive ends; after
// the last the drive is empty. While one is read, the next ones that are archival images
// are converted ahead.
class MediaChanger : public MediumDrive {
  public:
    explicit MediaChanger(const std::filesystem::path& pattern);

    static bool isPattern(const std::filesystem::path& path);

    void readEnded() override;
    std::optional<std::string> medium() const override;

  protected:
    std::unique_ptr<ReadOnlyDrive> openInserted(const std::filesystem::path& file) override;

  private:
    std::vector<std::filesystem::path> files_;
    size_t inserted_ = 0;  // index of the file in the drive; files_.size(): none
    DisketteAhead ahead_;  // the next files' diskettes; destroyed first, stopping them
};

}  // namespace zebdex
