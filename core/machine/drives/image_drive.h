// A drive that is a FAT disk image: directories, free space and the label read from the
// image as DOS read the diskette. The label is the one thing written into it; every other
// write is refused as on a write-protected diskette.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/machine/drives/drive.h"
#include "core/machine/drives/fat_volume.h"

namespace zebdex {

class ImageDrive : public Drive {
  public:
    explicit ImageDrive(std::filesystem::path image);
    // A diskette image held in memory (read out of an archive), named for messages; it is
    // write-protected.
    ImageDrive(std::string name, std::shared_ptr<const std::string> bytes);
    ~ImageDrive() override;

    bool ready() override;
    std::optional<std::string> subDir(const DirPath& dir, std::string_view name) override;
    std::optional<std::string> entry(const DirPath& dir, std::string_view name) override;
    std::string dosName(const DirPath& dir, const std::string& own) override;
    std::optional<std::vector<DirEntry>> search(const DirPath& dir, std::string_view pattern,
                                                int mask) override;
    std::filesystem::path hostFile(const DirPath& dir, const std::string& own) override;
    int open(const DirPath& dir, const std::string& own, int flags) override;
    bool makeDir(const DirPath& dir, const std::string& own) override;
    std::optional<std::filesystem::path> hostDir(const DirPath& dir) override;
    std::optional<FreeSpace> freeSpace() override;
    std::optional<std::string> label() override;
    void writeLabel(const std::string& label, const std::string& dosName) override;

  private:
    // The volume of the image, read at the first use.
    const FatVolume* volume();
    void close();
    // The entries of a directory given by its names from the root; a damaged directory
    // raises DosError 71 as an unreadable diskette does.
    std::vector<FatEntry> listing(const DirPath& dir);
    std::optional<FatEntry> find(const DirPath& dir, std::string_view name, bool directory);

    std::filesystem::path image_;
    int fd_ = -1;
    std::optional<FatVolume> volume_;
    bool inMemory_ = false;
};

}  // namespace zebdex
