// The directory tree of a read-only medium that is listed once when it is inserted (a disc,
// an archive), held in memory, and the drive that shows it: each directory's names given DOS
// names by the host rule, directories implied by the paths of their files, every write
// refused as on a write-protected disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/machine/drives/archive_reader.h"
#include "core/machine/drives/drive.h"

namespace zebdex {

// One file or directory of the medium.
struct MediaEntry {
    std::string name;  // the medium's own name of it (one component of its path)
    uint8_t attr = 0;
    uint64_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint64_t order = 0;  // where DOS finds it among its neighbours, lowest first
    size_t member = 0;   // the medium's number of the file, for reading its contents
    // Where the file's contents lie as they stand in the medium's file (a disc's extent), so
    // that they are read without the medium's reader; kNoOffset where they do not.
    static constexpr uint64_t kNoOffset = UINT64_MAX;
    uint64_t offset = kNoOffset;
};

class MediaTree {
  public:
    struct Node {
        MediaEntry entry;
        std::string dosName;
        std::vector<Node> children;
        using Index = std::unordered_map<std::string, size_t>;
        // Own names while the tree is built; once it is finished, DOS names, indexed at the
        // first lookup (a listing needs none). Made for a directory when it is first needed:
        // a file, and a directory only listed, has none.
        mutable std::unique_ptr<Index> index;
        mutable bool byDosName = false;

        Index& names() const {
            if (!index) index = std::make_unique<Index>();
            return *index;
        }
    };

    MediaTree();
    // A tree built elsewhere, each directory's children in any order; finish() still to come.
    explicit MediaTree(Node root);
    // Adds an entry in the directory given by the own names from the root; the directories on
    // the way that are not yet listed are implied, with the entry's date. A later entry of a
    // path replaces an earlier one (a directory keeps what it holds).
    void add(const std::vector<std::string>& dirs, MediaEntry entry);
    // Gives every name its DOS name and puts each directory in order; once, after adding.
    void finish();

    // The directory at a path of DOS names; nullptr when there is none.
    const Node* directory(const DirPath& dir) const;
    // The entry of a DOS name in a directory; nullptr when there is none.
    static const Node* child(const Node& dir, std::string_view dosName);
    size_t files() const { return files_; }

  private:
    Node root_;
    size_t files_ = 0;
};

class MediaTreeDrive : public ReadOnlyDrive {
  public:
    bool ready() override { return tree_ != nullptr; }
    std::optional<std::string> subDir(const DirPath& dir, std::string_view name) override;
    std::optional<std::string> entry(const DirPath& dir, std::string_view name) override;
    std::string dosName(const DirPath& dir, const std::string& own) override;
    std::optional<std::vector<DirEntry>> search(const DirPath& dir, std::string_view pattern,
                                                int mask) override;
    std::unique_ptr<DirSearch> openSearch(const DirPath& dir, std::string_view pattern,
                                          int mask) override;
    std::optional<FreeSpace> freeSpace() override;
    std::optional<std::string> label() override { return std::nullopt; }
    // Only the head of the file's member is read.
    std::optional<std::string> readHead(const DirPath& dir, const std::string& own,
                                        size_t n) override;
    std::vector<std::optional<std::string>> readHeads(const DirPath& dir,
                                                      const std::vector<std::string>& names,
                                                      size_t n) override;

  protected:
    // name: the medium's name for messages; tree: nullopt for a damaged medium.
    MediaTreeDrive(std::string name, std::optional<MediaTree> tree)
        : name_(std::move(name)),
          tree_(tree ? std::make_shared<const MediaTree>(std::move(*tree)) : nullptr) {}
    int openForReading(const DirPath& dir, const std::string& own, int flags) override;
    // A reader of the medium at its start; its members are numbered as MediaEntry::member.
    virtual std::unique_ptr<ArchiveReader> openReader() = 0;
    // The first n bytes of each file (nullptr: none, its head left nullopt) into heads, in
    // the places of files; nullopt for one that cannot be read. By default read by the
    // medium's reader in the order of its members, so that it never goes back.
    virtual void readHeadsOf(const std::vector<const MediaEntry*>& files, size_t n,
                             std::vector<std::optional<std::string>>& heads);
    // The whole contents of a file, at most the largest opened; nullopt when they cannot be
    // read. By default read by the medium's reader.
    virtual std::optional<std::string> contentsOf(const MediaEntry& file);

  private:
    const MediaTree::Node& dirOrThrow(const DirPath& dir) const;
    // The file own of dir; nullptr with errno set when it is missing or a directory.
    const MediaTree::Node* fileOf(const DirPath& dir, const std::string& own) const;
    // The reader at the file's member: the one kept, moved on, when the file lies after
    // the member it is at (files are mostly read in the medium's order), else a new one;
    // nullptr when the member cannot be reached.
    ArchiveReader* readerAt(const MediaEntry& file);

    std::string name_;
    std::shared_ptr<const MediaTree> tree_;  // null for a damaged medium
    std::unique_ptr<ArchiveReader> reader_;  // at member at_, its data maybe read
    size_t at_ = 0;
    // Where the last names whose heads were read ended: the directory and the child after.
    const MediaTree::Node* headsDir_ = nullptr;
    size_t headsNext_ = 0;
};

}  // namespace zebdex
