// A CD-ROM drive holding an ISO 9660 image, as MSCDEX showed a disc to DOS: the disc's own
// ISO 9660 names (not its Joliet or Rock Ridge names), a file of several extents as one,
// files read-only, the hidden flag as the hidden attribute, the dates of the directory
// records, the primary volume descriptor's volume identifier as the label, no free space.
// libarchive reads the disc; the records give what it does not (iso_records.h). The image
// is never opened for writing.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/machine/drives/media_tree.h"

namespace zebdex {

class DiscDrive : public MediaTreeDrive {
  public:
    explicit DiscDrive(const std::filesystem::path& image);

    std::optional<std::string> label() override { return label_; }

  protected:
    std::unique_ptr<ArchiveReader> openReader() override;
    void readHeadsOf(const std::vector<const MediaEntry*>& files, size_t n,
                     std::vector<std::optional<std::string>>& heads) override;
    // A file whose data lies in one piece is read from the image as it lies.
    std::optional<std::string> contentsOf(const MediaEntry& file) override;

  private:
    using Read = std::pair<std::optional<MediaTree>, std::optional<std::string>>;
    DiscDrive(const std::filesystem::path& image, Read read);
    // The pieces of the image (readPieces); all nullopt when it cannot be opened.
    std::vector<std::optional<std::string>> readInPlace(const std::vector<FilePiece>& pieces) const;

    std::filesystem::path image_;
    std::optional<std::string> label_;
};

}  // namespace zebdex
