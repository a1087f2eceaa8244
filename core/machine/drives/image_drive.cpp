/*
 * Answers DOS requests for names, file contents, free space and the label from a FAT image, kept
 * either in a host file or in memory. What needs the image gets it from volume(); name lookups
 * then pass through listing(), which walks down from the root, and find(), on which fileContents()
 * and both ways of reading a file rest. An unreachable directory is raised as DosError, while a
 * file that cannot be read gives an empty result or -1 with errno set. Writing a label discards
 * the open file, the volume and the kept listing together.
 */
#include "core/machine/drives/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
constexpr uint8_t kAttrMask = 0x3F;
constexpr uint8_t kLongName = 0x0F;

// A long-name entry has the volume bit set too, so that bit alone does not make a label: 0x28 is
// one, 0x0F is not.
bool isLabel(const FatEntry& e) {
    return (e.attr & dosattr::kVolume) && (e.attr & kAttrMask) != kLongName;
}

std::string labelOf(const FatEntry& e) {
    std::string label = e.raw;
    // On an all-blank label the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    label.erase(label.find_last_not_of(' ') + 1);
    return label;
}

bool isDotEntry(const FatEntry& e) {
    return e.name == "." || e.name == "..";
}

}  // namespace

ImageDrive::ImageDrive(fs::path image) : image_(std::move(image)) {}

// Here image_ is only a name for messages: with inMemory_ set, neither volume() nor writeLabel()
// opens it as a path.
ImageDrive::ImageDrive(std::string name, std::shared_ptr<const FlatImage> image)
    : image_(std::move(name)), volume_(FatVolume::read(std::move(image))), inMemory_(true) {}

ImageDrive::~ImageDrive() {
    close();
}

void ImageDrive::close() {
    // The listing must go with the volume, or listing() would serve entries from before the label
    // write.
    listed_.reset();
    if (inMemory_) return;  // nothing to read again
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    volume_.reset();
}

// The image is read at the first use and again after a label write. A file that changes
// under the drive is the medium drive's to notice: it opens the changed file anew.
const FatVolume* ImageDrive::volume() {
    // A failed open leaves fd_ negative, so the next call tries again. A file that opens but gives
    // no volume keeps its descriptor, and is not read again until close().
    if (!inMemory_ && fd_ < 0) {
        fd_ = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return nullptr;
        volume_ = FatVolume::read(fd_);
    }
    return volume_ ? &*volume_ : nullptr;
}

bool ImageDrive::ready() {
    return volume() != nullptr;
}

// The reference returned holds only until another directory is listed or close() runs. Names in
// dir must already be upper case, since only the entry's side is folded here.
const std::vector<FatEntry>& ImageDrive::listing(const DirPath& dir) {
    const FatVolume* v = volume();
    if (!v) throw DosError(doserr::kDiskNotReady, image_.filename().string());
    if (listed_ && listed_->first == dir) return listed_->second;
    std::vector<uint32_t> path = {v->rootCluster()};  // the clusters of the directories entered
    std::optional<std::vector<FatEntry>> entries = v->directory(0);
    for (const std::string& name : dir) {
        // An unreadable directory on the way down ends the walk and is reported below as a disk
        // error, not as a missing path.
        if (!entries) break;
        auto sub = std::find_if(entries->begin(), entries->end(), [&](const FatEntry& e) {
            return (e.attr & dosattr::kDirectory) && !isLabel(e) && !isDotEntry(e) &&
                   upperAscii(e.name) == name;
        });
        if (sub == entries->end()) throw DosError(doserr::kPathNotFound, name);
        // A sub-directory at no cluster, or at one of the directories above it, is damage:
        // the tree would never end.
        if (sub->cluster == 0 || std::find(path.begin(), path.end(), sub->cluster) != path.end())
            throw DosError(doserr::kDiskNotReady, name);
        path.push_back(sub->cluster);
        entries = v->directory(sub->cluster);
    }
    if (!entries) throw DosError(doserr::kDiskNotReady, image_.filename().string());
    listed_.emplace(dir, std::move(*entries));
    return listed_->second;
}

// Returns a copy, so the result outlives the kept listing. The first match wins, and with
// directory false both files and directories match.
std::optional<FatEntry> ImageDrive::find(const DirPath& dir, std::string_view name,
                                         bool directory) {
    std::string wanted = upperAscii(name);
    for (const FatEntry& e : listing(dir)) {
        if (isLabel(e) || isDotEntry(e) || upperAscii(e.name) != wanted) continue;
        if (directory && !(e.attr & dosattr::kDirectory)) continue;
        return e;
    }
    return std::nullopt;
}

// The upper-case name returned is fit to be a component of a DirPath, as listing() compares it.
std::optional<std::string> ImageDrive::subDir(const DirPath& dir, std::string_view name) {
    std::optional<FatEntry> e = find(dir, name, true);
    return e ? std::optional<std::string>(upperAscii(e->name)) : std::nullopt;
}

std::optional<std::string> ImageDrive::entry(const DirPath& dir, std::string_view name) {
    std::optional<FatEntry> e = find(dir, name, false);
    return e ? std::optional<std::string>(upperAscii(e->name)) : std::nullopt;
}

std::string ImageDrive::dosName(const DirPath&, const std::string& own) {
    return own;
}

std::optional<std::vector<DirEntry>> ImageDrive::search(const DirPath& dir,
                                                        std::string_view pattern, int mask) {
    std::vector<DirEntry> found;
    bool root = dir.empty();
    for (const FatEntry& e : listing(dir)) {
        DirEntry d;
        d.attr = e.attr & kAttrMask;
        if (isLabel(e)) {
            if (!root) continue;  // a label belongs to the root alone
            d.name = labelToDosName(labelOf(e));
        } else {
            if (root && isDotEntry(e)) continue;
            d.name = e.name;
            d.size = d.attr & dosattr::kDirectory ? 0 : e.size;
        }
        d.date = e.date;
        d.time = e.time;
        if (matchesPattern(pattern, d.name) && searchAdmits(d.attr, mask))
            found.push_back(std::move(d));
    }
    return found;
}

// A missing or damaged directory still throws from find(); errno tells only of the file itself.
std::optional<std::string> ImageDrive::fileContents(const DirPath& dir, const std::string& own,
                                                    uint32_t limit) {
    std::optional<FatEntry> e = find(dir, own, false);
    if (!e) {
        errno = ENOENT;
        return std::nullopt;
    }
    if (e->attr & dosattr::kDirectory) {
        errno = EISDIR;
        return std::nullopt;
    }
    // volume() cannot be null here, because find() has already thrown if there was none.
    std::optional<std::string> contents = volume()->contents(e->cluster, e->size, limit);
    if (!contents) errno = EIO;
    return contents;
}

int ImageDrive::openForReading(const DirPath& dir, const std::string& own, int) {
    std::optional<std::string> contents = fileContents(dir, own, UINT32_MAX);
    return contents ? memoryFile(own, *contents) : -1;
}

// Only the clusters that hold the head are read.
std::optional<std::string> ImageDrive::readHead(const DirPath& dir, const std::string& own,
                                                size_t n) {
    // Clamped before the cast, which would otherwise wrap: 5,000,000,000 would become 705,032,704
    // instead of 4,294,967,295.
    return fileContents(dir, own, static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)));
}

std::optional<FreeSpace> ImageDrive::freeSpace() {
    const FatVolume* v = volume();
    std::optional<uint32_t> free = v ? v->freeClusters() : std::nullopt;
    if (!free) return std::nullopt;
    // The product is taken in 64 bits: 2,000,000 free clusters of 8 sectors of 512 bytes make
    // 8,192,000,000 bytes, too many for 32. FAT12 and FAT16 cluster counts fit the 16-bit fields
    // below.
    if (v->bits() == 32)
        return dosFreeSpace(uint64_t{*free} * v->sectorsPerCluster() * v->bytesPerSector());
    FreeSpace space;
    space.sectorsPerCluster = static_cast<uint16_t>(v->sectorsPerCluster());
    space.freeClusters = static_cast<uint16_t>(*free);
    space.bytesPerSector = static_cast<uint16_t>(v->bytesPerSector());
    return space;
}

std::optional<std::string> ImageDrive::label() {
    const FatVolume* v = volume();
    if (!v) return std::nullopt;
    std::optional<FatEntry> e = v->labelEntry();
    return e ? std::optional<std::string>(labelOf(*e)) : std::nullopt;
}

void ImageDrive::writeLabel(const std::string& label, const std::string& dosName) {
    const FatVolume* v = volume();
    if (!v) throw DosError(doserr::kDiskNotReady, dosName);
    // An image whose mode lets no one write it is a write-protected diskette, even to a
    // user (root) whose open would succeed; one the user may not open for writing too.
    int fd = inMemory_ ? -1 : ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || (st.st_mode & 0222) == 0)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) throw DosError(doserr::kPermissionDenied, dosName);
    const std::time_t now = std::time(nullptr);
    const bool written = v->writeLabel(fd, label, packDosDate(now), packDosTime(now));
    ::close(fd);
    // Comes before the check of written, so that a failed write is followed by a fresh read too.
    // It also ends the life of v, which must not be used after it.
    close();  // read again: the label is new
    if (!written) throw DosError(doserr::kPermissionDenied, dosName);
}

std::unique_ptr<ReadOnlyDrive> flatImageDrive(std::string name,
                                              std::shared_ptr<const FlatImage> image) {
    return std::make_unique<ImageDrive>(std::move(name), std::move(image));
}

}  // namespace zebdex
