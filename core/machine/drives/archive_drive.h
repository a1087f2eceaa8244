// A drive that is an archive file (ZIP, LZH, 7z, tar, tgz, CAB, RAR: what libarchive reads):
// its directories are the archive's paths, its files the members with their sizes and dates,
// names given DOS names by the host rule; no label, no free space, nothing written. An
// archive that holds exactly one diskette image is that diskette, read into memory.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/machine/drives/media_tree.h"

namespace zebdex {

class ArchiveDrive : public MediaTreeDrive {
  public:
    // tree: nullopt for a damaged archive.
    ArchiveDrive(const std::filesystem::path& file, std::optional<MediaTree> tree);

  protected:
    std::unique_ptr<ArchiveReader> openReader() override;

  private:
    std::filesystem::path file_;
};

// The drive an archive file is: the diskette it holds, where it holds exactly one diskette
// image (a member named .IMG, .IMA, .DSK or .VFD, or of a diskette's size, that is no larger
// than a diskette), else the archive itself; nullptr when libarchive reads no archive in it.
std::unique_ptr<ReadOnlyDrive> openArchive(const std::filesystem::path& file);

}  // namespace zebdex
