// A drive that is a host directory: its files are the host's, shown by their DOS names
// (dirlist.h); its label is the one the drive map names, else that of the medium mounted
// there, else one set during the run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/machine/drives/dirlist.h"
#include "core/machine/drives/drive.h"
#include "core/machine/drives/media_label.h"

namespace zebdex {

// True when a canonical host path is root or lies below it.
bool isInsideDir(const std::filesystem::path& path, const std::filesystem::path& root);

class HostDrive : public Drive {
  public:
    // mountTable: the mount table in which the mounted media are found.
    HostDrive(std::filesystem::path root, std::optional<std::string> label,
              std::filesystem::path mountTable = kMountTable);

    const std::filesystem::path& root() const { return root_; }

    bool ready() override;
    std::optional<std::string> subDir(const DirPath& dir, std::string_view name) override;
    std::optional<std::string> entry(const DirPath& dir, std::string_view name) override;
    std::string dosName(const DirPath& dir, const std::string& own) override;
    std::optional<std::vector<DirEntry>> search(const DirPath& dir, std::string_view pattern,
                                                int mask) override;
    std::unique_ptr<DirSearch> openSearch(const DirPath& dir, std::string_view pattern,
                                          int mask) override;
    std::filesystem::path hostFile(const DirPath& dir, const std::string& own) override;
    int open(const DirPath& dir, const std::string& own, int flags) override;
    bool makeDir(const DirPath& dir, const std::string& own) override;
    std::optional<std::filesystem::path> hostDir(const DirPath& dir) override;
    std::optional<FreeSpace> freeSpace() override;
    std::optional<std::string> label() override;
    void writeLabel(const std::string& label, const std::string& dosName) override;

  private:
    std::filesystem::path pathOf(const DirPath& dir) const;

    std::filesystem::path root_;
    std::optional<std::string> label_;
    std::filesystem::path mountTable_;
    DirectoryCache cache_;
};

}  // namespace zebdex
