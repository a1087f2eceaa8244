// A drive that is a FAT disk image: directories, free space and the label read from the
// image as DOS read the diskette. The label is the one thing written into it; every other
// write is refused as on a write-protected diskette.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/machine/drives/drive.h"
#include "core/machine/drives/fat_volume.h"

namespace zebdex {

class ImageDrive : public ReadOnlyDrive {
  public:
    explicit ImageDrive(std::filesystem::path image);
    // A diskette held in memory (read out of an archive or an archival image), named for
    // messages; it is write-protected. nullptr: a diskette that cannot be read.
    ImageDrive(std::string name, std::shared_ptr<const FlatImage> image);
    ~ImageDrive() override;

    bool ready() override;
    std::optional<std::string> subDir(const DirPath& dir, std::string_view name) override;
    std::optional<std::string> entry(const DirPath& dir, std::string_view name) override;
    std::string dosName(const DirPath& dir, const std::string& own) override;
    std::optional<std::vector<DirEntry>> search(const DirPath& dir, std::string_view pattern,
                                                int mask) override;
    std::optional<std::string> readHead(const DirPath& dir, const std::string& own,
                                        size_t n) override;
    std::optional<FreeSpace> freeSpace() override;
    std::optional<std::string> label() override;
    void writeLabel(const std::string& label, const std::string& dosName) override;

  protected:
    int openForReading(const DirPath& dir, const std::string& own, int flags) override;

  private:
    // The volume of the image, read at the first use.
    const FatVolume* volume();
    void close();
    // The entries of a directory given by its names from the root; a damaged directory
    // raises DosError 71 as an unreadable diskette does.
    // The last directory listed is kept: a read looks up each of its files in turn.
    const std::vector<FatEntry>& listing(const DirPath& dir);
    std::optional<FatEntry> find(const DirPath& dir, std::string_view name, bool directory);
    // The file own of dir, its first limit bytes or all of it; nullopt with errno set when
    // it is missing, a directory or damaged.
    std::optional<std::string> fileContents(const DirPath& dir, const std::string& own,
                                            uint32_t limit);

    std::filesystem::path image_;
    int fd_ = -1;
    std::optional<FatVolume> volume_;
    std::optional<std::pair<DirPath, std::vector<FatEntry>>> listed_;
    bool inMemory_ = false;
};

// The drive of a flat diskette image that a back end read out of another file (an archive's
// member, an archival image decoded), named for messages: the FAT reader reads it in memory,
// and it is write-protected. It is not ready where the image holds no FAT file system, or
// where there is none (nullptr: it could not be read).
std::unique_ptr<ReadOnlyDrive> flatImageDrive(std::string name,
                                              std::shared_ptr<const FlatImage> image);

}  // namespace zebdex
