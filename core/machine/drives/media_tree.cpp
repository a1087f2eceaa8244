/*
 * Builds a directory tree from a medium's entries, gives the names their DOS form and serves
 * lookups, searches and reads from it. Entries are added by their own names, finish() then sorts
 * and names them, and only after that do lookups by DOS name work. The drive shares the finished
 * tree with its searches and answers listings from it alone. File contents come through one kept
 * reader that only moves forward, so reads go in member order where they can and a step back opens
 * a new reader.
 */
#include "core/machine/drives/media_tree.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/drives/name_list.h"

namespace zebdex {

namespace {
// The largest file opened from such a medium: its contents are held in memory.
constexpr uint64_t kLargestOpened = 256 * 1024 * 1024;

bool isDirectory(const MediaTree::Node& n) {
    return (n.entry.attr & dosattr::kDirectory) != 0;
}

// Counts through all levels below the directory; directories themselves are not counted.
size_t filesUnder(const MediaTree::Node& dir) {
    size_t files = 0;
    for (const MediaTree::Node& c : dir.children) files += isDirectory(c) ? filesUnder(c) : 1;
    return files;
}

// The children in DOS order; the order is found by their indices, so that each node, which
// is large, moves once.
void putInOrder(std::vector<MediaTree::Node>& children) {
    auto byOrder = [](const MediaTree::Node& a, const MediaTree::Node& b) {
        return a.entry.order < b.entry.order;
    };
    // Children already in order are left untouched, which spares the index vector and the moves.
    if (std::is_sorted(children.begin(), children.end(), byOrder)) return;
    std::vector<uint32_t> order(children.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return byOrder(children[a], children[b]); });
    std::vector<MediaTree::Node> sorted;
    sorted.reserve(children.size());
    // Moving empties the old nodes, so it waits until the sort, which still reads them through the
    // indices, is done.
    for (uint32_t i : order) sorted.push_back(std::move(children[i]));
    children = std::move(sorted);
}

// Sorts the children first, then names them, since the DOS names come back by position and must
// match the children's final places. Subdirectories are finished in the same way, by recursion.
void finishNode(MediaTree::Node& dir) {
    putInOrder(dir.children);
    NameList names;
    size_t bytes = 0;
    for (const MediaTree::Node& c : dir.children) bytes += c.entry.name.size() + 1;
    names.reserve(dir.children.size(), bytes);
    for (const MediaTree::Node& c : dir.children) names.add(c.entry.name);
    const std::vector<ShortName> dosNames = shortNamesFor(names);
    // The index built by add() maps own names to places before the sort. Both are now out of date,
    // so it is dropped and child() makes a new one when asked.
    dir.index.reset();
    dir.byDosName = false;
    for (size_t i = 0; i < dir.children.size(); ++i) {
        dir.children[i].dosName = dosNames[i].view();
        if (isDirectory(dir.children[i])) finishNode(dir.children[i]);
    }
}

DirEntry dirEntryOf(const MediaTree::Node& n, std::string name) {
    DirEntry d;
    d.name = std::move(name);
    d.attr = n.entry.attr;
    if (!isDirectory(n)) {
        // DOS sizes have 32 bits: a file of 5 GB shows as 0xFFFFFFFF here, while hostSize keeps
        // the true size.
        d.size = static_cast<uint32_t>(std::min<uint64_t>(n.entry.size, 0xFFFFFFFFu));
        d.hostSize = n.entry.size;
    }
    d.date = n.entry.date;
    d.time = n.entry.time;
    return d;
}
}  // namespace

MediaTree::MediaTree() {
    // The root has no entry of its own on the medium, so it is marked here as a directory for the
    // checks that look at the attribute.
    root_.entry.attr = dosattr::kDirectory;
}

// The count reads the member root_, not the parameter, which has been moved from by then. This
// relies on root_ being declared before files_.
MediaTree::MediaTree(Node root) : root_(std::move(root)), files_(filesUnder(root_)) {
    root_.entry.attr = dosattr::kDirectory;
}

// Walks down from the root by own names, making missing directories, then adds or replaces the
// last component. files_ is adjusted at each change between file and directory. It must not run
// after finish(), as the index may then hold DOS names.
void MediaTree::add(const std::vector<std::string>& dirs, MediaEntry entry) {
    Node* at = &root_;
    for (const std::string& name : dirs) {
        MediaTree::Node::Index& names = at->names();
        auto found = names.find(name);
        if (found == names.end()) {
            Node implied;
            implied.entry.name = name;
            implied.entry.attr = dosattr::kDirectory;
            implied.entry.date = entry.date;
            implied.entry.time = entry.time;
            implied.entry.order = entry.order;
            // The place is taken before the push below, so it is the index the new child will
            // have.
            found = names.emplace(name, at->children.size()).first;
            at->children.push_back(std::move(implied));
        }
        // The reference stays good during the walk, because later steps append only to vectors
        // further down, never to the one that holds this node.
        Node& next = at->children[found->second];
        if (!isDirectory(next)) {  // a file where a directory is needed: the directory wins
            next.entry.attr = dosattr::kDirectory;
            next.entry.size = 0;
            --files_;
        }
        at = &next;
    }
    bool directory = entry.attr & dosattr::kDirectory;
    MediaTree::Node::Index& names = at->names();
    auto found = names.find(entry.name);
    if (found == names.end()) {
        // The name is copied into the index before the entry is moved into the node.
        names.emplace(entry.name, at->children.size());
        at->children.push_back(Node{std::move(entry), {}, {}, {}, false});
        if (!directory) ++files_;
        return;
    }
    Node& old = at->children[found->second];
    if (!directory && isDirectory(old)) return;  // what the directory holds is kept
    // The two adjustments cancel when a file replaces a file; a directory replacing a file leaves
    // the count one lower.
    if (!isDirectory(old)) --files_;
    if (!directory) ++files_;
    // Only the entry is replaced, so a directory listed after its files keeps the children it
    // already has. The name is the same, so the index still holds.
    old.entry = std::move(entry);
}

void MediaTree::finish() {
    finishNode(root_);
}

// Works on a finished tree. The first lookup in a directory fills its index with DOS names and
// later ones reuse it, so even a const node is changed here. The name asked for is raised to upper
// case, which makes the lookup blind to ASCII case.
const MediaTree::Node* MediaTree::child(const Node& dir, std::string_view dosName) {
    Node::Index& names = dir.names();
    if (!dir.byDosName) {
        names.clear();
        names.reserve(dir.children.size());
        for (size_t i = 0; i < dir.children.size(); ++i) names.emplace(dir.children[i].dosName, i);
        dir.byDosName = true;
    }
    auto found = names.find(upperAscii(dosName));
    return found == names.end() ? nullptr : &dir.children[found->second];
}

// An empty path gives the root. A file anywhere on the path counts as no directory, even as the
// last component.
const MediaTree::Node* MediaTree::directory(const DirPath& dir) const {
    const Node* at = &root_;
    for (const std::string& name : dir) {
        at = child(*at, name);
        if (!at || !isDirectory(*at)) return nullptr;
    }
    return at;
}

// Tells the two failures apart: without a tree the disk is not ready, with one the path is not
// found.
const MediaTree::Node& MediaTreeDrive::dirOrThrow(const DirPath& dir) const {
    if (!tree_) throw DosError(doserr::kDiskNotReady, name_);
    const MediaTree::Node* node = tree_->directory(dir);
    if (!node) throw DosError(doserr::kPathNotFound, dir.empty() ? name_ : dir.back());
    return *node;
}

std::optional<std::string> MediaTreeDrive::subDir(const DirPath& dir, std::string_view name) {
    const MediaTree::Node* n = MediaTree::child(dirOrThrow(dir), name);
    if (!n || !isDirectory(*n)) return std::nullopt;
    return n->dosName;
}

std::optional<std::string> MediaTreeDrive::entry(const DirPath& dir, std::string_view name) {
    const MediaTree::Node* n = MediaTree::child(dirOrThrow(dir), name);
    return n ? std::optional<std::string>(n->dosName) : std::nullopt;
}

// Listings already hand out DOS names as the names of entries, and fileOf looks files up by them,
// so there is nothing to convert.
std::string MediaTreeDrive::dosName(const DirPath&, const std::string& own) {
    return own;
}

namespace {
// A search of one directory of a tree, each entry made when the search reaches it. It holds
// the tree, so that it goes on over the medium it began with when another is inserted.
class TreeSearch : public DirSearch {
  public:
    TreeSearch(std::shared_ptr<const MediaTree> tree, const MediaTree::Node& dir,
               std::vector<DirEntry> leading, std::string_view pattern, int mask)
        : tree_(std::move(tree)),
          dir_(dir),
          leading_(std::move(leading)),
          match_(pattern),
          mask_(mask) {}

    std::optional<DirEntry> next() override {
        // Goes on past entries that the pattern or the attribute mask refuses, so nullopt means
        // the end of the directory.
        for (std::optional<DirEntry> e = following(); e; e = following())
            if (match_(e->name) && searchAdmits(e->attr, mask_)) return e;
        return std::nullopt;
    }

  private:
    // The entries in the order DOS finds them: the leading ones, then the directory's own.
    std::optional<DirEntry> following() {
        // Each leading entry is handed out once, so it can be moved out of the vector.
        if (lead_ < leading_.size()) return std::move(leading_[lead_++]);
        if (child_ == dir_.children.size()) return std::nullopt;
        const MediaTree::Node& c = dir_.children[child_++];
        return dirEntryOf(c, c.dosName);
    }

    std::shared_ptr<const MediaTree> tree_;
    // Points into the tree that tree_ keeps alive, so the two must belong together.
    const MediaTree::Node& dir_;
    std::vector<DirEntry> leading_;  // the label in the root, "." and ".." elsewhere
    const DosPattern match_;
    const int mask_;
    size_t lead_ = 0, child_ = 0;
};
}  // namespace

std::unique_ptr<DirSearch> MediaTreeDrive::openSearch(const DirPath& dir, std::string_view pattern,
                                                      int mask) {
    const MediaTree::Node& node = dirOrThrow(dir);
    std::vector<DirEntry> leading;
    if (!dir.empty()) {
        // Both dot entries carry the date and time of the directory searched, ".." too.
        leading.push_back(dirEntryOf(node, "."));
        leading.push_back(dirEntryOf(node, ".."));
    } else if ((mask & dosattr::kVolume) != 0) {
        // The label is asked for only when the mask wants volume entries, and it comes before the
        // root's files.
        if (std::optional<std::string> name = label()) {
            DirEntry e;
            e.name = labelToDosName(*name);
            e.attr = dosattr::kVolume;
            leading.push_back(std::move(e));
        }
    }
    return std::make_unique<TreeSearch>(tree_, node, std::move(leading), pattern, mask);
}

std::optional<std::vector<DirEntry>> MediaTreeDrive::search(const DirPath& dir,
                                                            std::string_view pattern, int mask) {
    std::unique_ptr<DirSearch> search = openSearch(dir, pattern, mask);
    std::vector<DirEntry> found;
    while (std::optional<DirEntry> e = search->next()) found.push_back(std::move(*e));
    return found;
}

// A missing file or a directory is reported through errno, but a missing parent directory or a
// medium that is not ready still throws.
const MediaTree::Node* MediaTreeDrive::fileOf(const DirPath& dir, const std::string& own) const {
    const MediaTree::Node* n = MediaTree::child(dirOrThrow(dir), own);
    if (!n) {
        errno = ENOENT;
        return nullptr;
    }
    if (isDirectory(*n)) {
        errno = EISDIR;
        return nullptr;
    }
    return n;
}

ArchiveReader* MediaTreeDrive::readerAt(const MediaEntry& file) {
    // An equal member also needs a new reader, since its data may have been read already. With at_
    // at 3, member 5 takes two steps on; member 3 takes a new reader, one step to member 0 and
    // three more.
    if (!reader_ || file.member <= at_) {
        reader_ = openReader();
        if (reader_->next() != ArchiveReader::Next::Member) {
            reader_.reset();
            return nullptr;
        }
        at_ = 0;
    }
    for (; at_ < file.member; ++at_) {
        // After a failed step the reader's place is unknown, so it is dropped and the next call
        // starts from the beginning.
        if (reader_->next() != ArchiveReader::Next::Member) {
            reader_.reset();
            return nullptr;
        }
    }
    return reader_.get();
}

std::optional<std::string> MediaTreeDrive::contentsOf(const MediaEntry& file) {
    ArchiveReader* reader = readerAt(file);
    std::optional<std::string> bytes = reader ? reader->data(kLargestOpened) : std::nullopt;
    if (!bytes) reader_.reset();  // the next read starts afresh
    return bytes;
}

int MediaTreeDrive::openForReading(const DirPath& dir, const std::string& own, int) {
    const MediaTree::Node* n = fileOf(dir, own);
    if (!n) return -1;
    // Refused by the listed size before anything is read; the same limit also bounds the read
    // itself, should the listing be wrong.
    if (n->entry.size > kLargestOpened) {
        errno = EFBIG;
        return -1;
    }
    std::optional<std::string> bytes = contentsOf(n->entry);
    if (!bytes) {
        errno = EIO;
        return -1;
    }
    return memoryFile(own, *bytes);
}

void MediaTreeDrive::readHeadsOf(const std::vector<const MediaEntry*>& files, size_t n,
                                 std::vector<std::optional<std::string>>& heads) {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < files.size(); ++i)
        if (files[i]) order.push_back(i);
    // Sorted by member so that one pass of the reader serves the files: members 7, 2, 5 are read
    // as 2, 5, 7. The indices put each head back in its caller's place.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return files[a]->member < files[b]->member; });
    for (uint32_t i : order) {
        ArchiveReader* reader = readerAt(*files[i]);
        heads[i] = reader ? reader->head(n) : std::nullopt;
        // A failed head costs only its own file, as the next one gets a new reader.
        if (!heads[i]) reader_.reset();
    }
}

std::optional<std::string> MediaTreeDrive::readHead(const DirPath& dir, const std::string& own,
                                                    size_t n) {
    const MediaTree::Node* node = fileOf(dir, own);
    std::vector<std::optional<std::string>> heads(1);
    // When the file is missing or a directory, the single head stays nullopt.
    if (node) readHeadsOf({&node->entry}, n, heads);
    return std::move(heads.front());
}

std::vector<std::optional<std::string>> MediaTreeDrive::readHeads(
    const DirPath& dir, const std::vector<std::string>& names, size_t n) {
    const MediaTree::Node& d = dirOrThrow(dir);
    std::vector<const MediaEntry*> files(names.size(), nullptr);
    // The names mostly come in the directory's own order, from one call to the next: each
    // is looked for first just after the one before, and the directory is indexed by name
    // only for one that is not there.
    size_t next = &d == headsDir_ ? headsNext_ : 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const MediaTree::Node* node =
            next < d.children.size() && d.children[next].dosName == names[i]
                ? &d.children[next]
                : MediaTree::child(d, names[i]);
        if (!node) continue;
        // Either way of finding the node gives a pointer into d.children, so the difference is its
        // index; after child 4 the next guess is child 5.
        next = static_cast<size_t>(node - d.children.data()) + 1;
        // A name that is missing or a directory leaves a null pointer, and its head stays nullopt.
        if (!isDirectory(*node)) files[i] = &node->entry;
    }
    // Remembered for the next call, which goes on from here if it asks for the same directory; for
    // another it starts at child 0.
    headsDir_ = &d;
    headsNext_ = next;
    std::vector<std::optional<std::string>> heads(names.size());
    readHeadsOf(files, n, heads);
    return heads;
}

std::optional<FreeSpace> MediaTreeDrive::freeSpace() {
    // A medium without a tree has no figure to give; a readable one reports 0 bytes free.
    if (!tree_) return std::nullopt;
    return dosFreeSpace(0);
}

}  // namespace zebdex
