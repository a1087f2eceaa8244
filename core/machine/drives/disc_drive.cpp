#include "core/machine/drives/disc_drive.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/machine/drives/archive_reader.h"
#include "core/machine/drives/iso_records.h"
#include "core/machine/drives/media_label.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// What libarchive told of the entry of one record: the records give the rest, the size
// among it (libarchive gives a file recorded as a hard link of another the size 0).
struct Listed {
    bool listed = false;
    bool directory = false;
    size_t member = 0;
};
// By directory and record, as the disc's directories hold them.
using Listing = std::vector<std::vector<Listed>>;

// Where a path that libarchive gives lies in the records, found by the DOS forms of its
// components; nullopt for a path that climbs with "..", which no sound disc holds.
struct Place {
    bool root = true;  // the path names the root itself
    bool held = true;  // the records hold it
    uint32_t directory = 0;
    uint32_t record = 0;
};
// last: the place of the entry libarchive listed before.
std::optional<Place> placeOf(const IsoDisc& disc, std::string_view path, const Place& last) {
    Place at;
    const IsoRecord* parent = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view raw = path.substr(start, end - start);
        start = end + 1;
        if (raw == "..") return std::nullopt;
        const std::string_view stem = isoNameStem(raw);  // upper-casing keeps "" and "."
        if (stem.empty() || stem == "." || !at.held) continue;
        if (parent) {
            at.held = parent->directory;
            if (!at.held) continue;
            at.directory = parent->contents;
        }
        at.root = false;
        uint32_t guess = at.directory == last.directory ? last.record + 1 : 0;
        std::optional<uint32_t> record = disc.find(at.directory, raw, guess);
        at.held = record.has_value();
        if (!at.held) continue;
        at.record = *record;
        parent = &disc.directories[at.directory].records[at.record];
    }
    return at;
}

// The entries of a directory of the disc that libarchive listed, or that hold one it
// listed, in the order of their records. True when there is any.
bool addEntries(IsoDisc& disc, const Listing& listing, uint32_t directory, MediaTree::Node& into) {
    std::vector<IsoRecord>& records = disc.directories[directory].records;
    into.children.reserve(records.size());
    for (uint32_t i = 0; i < records.size(); ++i) {
        IsoRecord& r = records[i];
        const Listed& l = listing[directory][i];
        MediaTree::Node node;
        bool holds = r.directory && addEntries(disc, listing, r.contents, node);
        if (!l.listed && !holds) continue;
        MediaEntry& e = node.entry;
        e.name = std::move(r.name);
        // A directory that holds entries is one, whatever libarchive said of it.
        bool directory = holds || l.directory;
        e.attr = directory ? dosattr::kDirectory : dosattr::kReadOnly;
        if (r.hidden) e.attr |= dosattr::kHidden;
        if (!directory) e.size = r.size;
        e.date = r.date;
        e.time = r.time;
        e.order = i;
        e.member = l.member;
        if (r.offset != IsoRecord::kInPieces) e.offset = r.offset;
        into.children.push_back(std::move(node));
    }
    return !into.children.empty();
}

// The member whose data is the file's: for a file libarchive gives as a hard link of one
// listed before (its data then empty), that one's.
size_t dataMember(const IsoDisc& disc, const Listing& listing, ArchiveReader& archive,
                  size_t member) {
    const char* target = archive_entry_hardlink(archive.member());
    if (!target) return member;
    const std::optional<Place> to = placeOf(disc, target, Place{});
    if (!to || to->root || !to->held) return member;
    const Listed& l = listing[to->directory][to->record];
    return l.listed && !l.directory ? l.member : member;
}

// What libarchive lists of the disc, entered by record; nullopt when the disc is damaged.
std::optional<Listing> listingOf(const fs::path& image, const IsoDisc& disc) {
    Listing listing;
    listing.reserve(disc.directories.size());
    for (const IsoDirectory& d : disc.directories) listing.emplace_back(d.records.size());
    ArchiveReader archive(image, ArchiveReader::Formats::Disc);
    bool rootListed = false;
    Place last;
    for (size_t member = 0;; ++member) {
        ArchiveReader::Next next = archive.next();
        if (next == ArchiveReader::Next::Damaged) return std::nullopt;
        if (next == ArchiveReader::Next::End) break;
        // Each record is one entry: an entry met again, or more entries than records, is
        // a reading that goes round a damaged disc for ever.
        if (member > disc.records) return std::nullopt;
        std::optional<Place> place = placeOf(disc, archive.path().value_or(""), last);
        if (!place) return std::nullopt;
        last = *place;
        if (place->root) {
            if (std::exchange(rootListed, true)) return std::nullopt;
            continue;
        }
        // What the records do not hold (an entry whose record libarchive read otherwise) is
        // not shown.
        if (!place->held) continue;
        Listed& l = listing[place->directory][place->record];
        if (std::exchange(l.listed, true)) return std::nullopt;
        l.directory = archive_entry_filetype(archive.member()) == AE_IFDIR;
        if (!l.directory && !archive.size()) return std::nullopt;  // a damaged entry
        l.member = dataMember(disc, listing, archive, member);
    }
    return listing;
}

// The disc's tree and label; no tree when it is damaged. libarchive is done with before
// the tree is built, so that the tree takes the memory it gave back.
std::pair<std::optional<MediaTree>, std::optional<std::string>> readDisc(const fs::path& image) {
    std::pair<std::optional<MediaTree>, std::optional<std::string>> read;
    int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read;
    std::optional<IsoDisc> disc = readIsoDisc(fd);
    ::close(fd);
    if (!disc) return read;
    std::optional<Listing> listing = listingOf(image, *disc);
    if (!listing) return read;
    MediaTree::Node root;
    addEntries(*disc, *listing, 0, root);
    MediaTree tree(std::move(root));
    tree.finish();
    read.first = std::move(tree);
    read.second = dosLabelOf(disc->volumeId);
    return read;
}
}  // namespace

DiscDrive::DiscDrive(const fs::path& image) : DiscDrive(image, readDisc(image)) {}

DiscDrive::DiscDrive(const fs::path& image, Read read)
    : MediaTreeDrive(image.filename().string(), std::move(read.first)),
      image_(image),
      label_(std::move(read.second)) {}

std::unique_ptr<ArchiveReader> DiscDrive::openReader() {
    return std::make_unique<ArchiveReader>(image_, ArchiveReader::Formats::Disc);
}

std::vector<std::optional<std::string>> DiscDrive::readInPlace(
    const std::vector<FilePiece>& pieces) const {
    const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::vector<std::optional<std::string>>(pieces.size());
    std::vector<std::optional<std::string>> read = readPieces(fd, pieces);
    ::close(fd);
    return read;
}

// The heads of the files whose data lies in one piece are read from the image in one sweep;
// the others (a file of several extents) by libarchive.
void DiscDrive::readHeadsOf(const std::vector<const MediaEntry*>& files, size_t n,
                            std::vector<std::optional<std::string>>& heads) {
    std::vector<const MediaEntry*> inPieces(files.size(), nullptr);
    std::vector<FilePiece> pieces;
    std::vector<size_t> placeOf;
    for (size_t i = 0; i < files.size(); ++i) {
        const MediaEntry* f = files[i];
        if (!f) continue;
        if (f->offset == MediaEntry::kNoOffset) {
            inPieces[i] = f;
            continue;
        }
        pieces.push_back({f->offset, static_cast<size_t>(std::min<uint64_t>(n, f->size))});
        placeOf.push_back(i);
    }
    std::vector<std::optional<std::string>> read = readInPlace(pieces);
    for (size_t k = 0; k < read.size(); ++k) heads[placeOf[k]] = std::move(read[k]);
    if (pieces.size() < files.size()) MediaTreeDrive::readHeadsOf(inPieces, n, heads);
}

std::optional<std::string> DiscDrive::contentsOf(const MediaEntry& file) {
    if (file.offset == MediaEntry::kNoOffset) return MediaTreeDrive::contentsOf(file);
    return std::move(readInPlace({{file.offset, static_cast<size_t>(file.size)}}).front());
}

}  // namespace zebdex
