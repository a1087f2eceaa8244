/*
 * Holds what the drives share: default searches and head reads built on a drive's own search(),
 * entry() and open(), the refusals of a read-only drive, and helpers for free space, batched
 * reads, in-memory files and search masks. openSearch() wraps a finished search so that its
 * entries come one at a time. readHeads() looks up each name and passes it to readHead().
 * readPieces() sorts its pieces by offset, joins neighbours into one read and puts each result
 * back at the index of its piece.
 */
#include "core/machine/drives/drive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/machine/dos_error.h"
#include "core/threads.h"

namespace zebdex {

namespace {
constexpr uint16_t kBytesPerSector = 512;
constexpr uint16_t kMaxSectorsPerCluster = 64;
constexpr uint64_t kMaxClusters = 65535;

// A search whose entries were all found at its start.
class FoundEntries : public DirSearch {
  public:
    explicit FoundEntries(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
    std::optional<DirEntry> next() override {
        if (next_ == entries_.size()) return std::nullopt;
        // The entry is moved out, not copied; next_ only goes forward, so no emptied entry is
        // given again.
        return std::move(entries_[next_++]);
    }

  private:
    std::vector<DirEntry> entries_;
    size_t next_ = 0;
};
}  // namespace

std::unique_ptr<DirSearch> Drive::openSearch(const DirPath& dir, std::string_view pattern,
                                             int mask) {
    std::optional<std::vector<DirEntry>> found = search(dir, pattern, mask);
    if (!found) return nullptr;
    return std::make_unique<FoundEntries>(std::move(*found));
}

uint64_t FreeSpace::factorBytes() const {
    return uint64_t{sectorsPerCluster} * freeClusters * bytesPerSector;
}

FreeSpace dosFreeSpace(uint64_t freeBytes) {
    uint64_t sectors = freeBytes / kBytesPerSector;
    uint16_t perCluster = 1;
    // Doubles the cluster until the count fits in 16 bits. 100 MB is 204800 sectors: 1 and 2 to
    // the cluster leave 204800 and 102400, too many; 4 leave 51200. At 64 it stops, and the count
    // is capped below instead.
    while (perCluster < kMaxSectorsPerCluster && sectors / perCluster > kMaxClusters)
        perCluster *= 2;
    FreeSpace fs;
    fs.sectorsPerCluster = perCluster;
    fs.freeClusters = static_cast<uint16_t>(std::min(sectors / perCluster, kMaxClusters));
    fs.bytesPerSector = kBytesPerSector;
    fs.exactBytes = freeBytes;
    return fs;
}

std::optional<std::string> Drive::readHead(const DirPath& dir, const std::string& own, size_t n) {
    // O_NONBLOCK keeps the open from waiting for a writer when the entry turns out to be a pipe.
    const int fd = open(dir, own, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string head(n, '\0');
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, head.data() + done, n - done, static_cast<off_t>(done));
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    // Cuts the zero padding off when the file ended before n bytes; an empty file gives an empty
    // string, not nullopt.
    head.resize(done);
    return head;
}

namespace {
// Pieces read together when the gap between them is at most this, in reads of at most
// kLongestRead bytes (a longer piece is read alone): a buffer small enough for the heap to
// keep, not one mapped and given back to the system, its pages cleared anew, at every call.
constexpr uint64_t kLargestGap = 16 * 1024;
constexpr uint64_t kLongestRead = 64 * 1024;

// Reads as much of [offset, offset + length) as the file holds; the bytes read.
size_t readUpTo(int fd, uint64_t offset, char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got =
            pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        // An error ends the read just as the end of the file does; callers see only a count that
        // is too small.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}
}  // namespace

bool readFileAt(int fd, uint64_t offset, void* buffer, size_t length) {
    return readUpTo(fd, offset, static_cast<char*>(buffer), length) == length;
}

namespace {
// Pieces read on threads side by side when there are at least this many to each: copying
// them out of the system's cache is what such a read spends its time on.
constexpr size_t kPiecesToAThread = 512;
constexpr size_t kMostThreads = 2;

// The pieces order[first, last) (by offset) read into their places of read.
void readInOrder(int fd, const std::vector<FilePiece>& pieces, const std::vector<uint32_t>& order,
                 size_t first, size_t last, std::vector<std::optional<std::string>>& read) {
    std::string buffer;
    while (first < last) {
        // Each round gathers a run of pieces into one read. Pieces of 100 bytes at offsets 0 and
        // 1000 lie 900 apart, so a single read of 1100 bytes serves both. The first piece of a run
        // is not measured against kLongestRead, so a longer one is still read whole.
        const uint64_t start = pieces[order[first]].offset;
        uint64_t end = start + pieces[order[first]].length;
        size_t through = first + 1;
        for (; through < last; ++through) {
            const FilePiece& p = pieces[order[through]];
            const uint64_t pieceEnd = p.offset + p.length;
            if (p.offset > end + kLargestGap || pieceEnd - start > kLongestRead) break;
            // A piece may lie inside an earlier, longer one, so the end must not move back.
            end = std::max(end, pieceEnd);
        }
        buffer.resize(static_cast<size_t>(end - start));
        const size_t got = readUpTo(fd, start, buffer.data(), buffer.size());
        for (; first < through; ++first) {
            const FilePiece& p = pieces[order[first]];
            // After a short read, the pieces that lie wholly within the bytes got are still given;
            // the others stay nullopt.
            if (p.offset + p.length - start <= got)
                read[order[first]].emplace(buffer, static_cast<size_t>(p.offset - start), p.length);
        }
    }
}
}  // namespace

std::vector<std::optional<std::string>> readPieces(int fd, const std::vector<FilePiece>& pieces) {
    std::vector<std::optional<std::string>> read(pieces.size());
    std::vector<uint32_t> order;
    order.reserve(pieces.size());
    for (uint32_t i = 0; i < pieces.size(); ++i) {
        // An empty piece succeeds without a read, even past the end of the file.
        if (pieces[i].length == 0)
            read[i].emplace();
        else
            order.push_back(i);
    }
    auto byOffset = [&](uint32_t a, uint32_t b) { return pieces[a].offset < pieces[b].offset; };
    if (!std::is_sorted(order.begin(), order.end(), byOffset))
        std::stable_sort(order.begin(), order.end(), byOffset);
    // 1000 pieces stay on one part; from 1024 on there are two.
    const size_t parts = std::clamp<size_t>(order.size() / kPiecesToAThread, 1, kMostThreads);
    inParallel(parts, [&](size_t part) {
        // The parts meet without gap or overlap: 1025 pieces split into [0, 512) and [512, 1025).
        // Each part fills other elements of read, which has its full size already, so no lock is
        // needed.
        readInOrder(fd, pieces, order, order.size() * part / parts,
                    order.size() * (part + 1) / parts, read);
    });
    return read;
}

std::vector<std::optional<std::string>> Drive::readHeads(const DirPath& dir,
                                                         const std::vector<std::string>& names,
                                                         size_t n) {
    std::vector<std::optional<std::string>> heads;
    heads.reserve(names.size());
    for (const std::string& name : names) {
        std::optional<std::string> head;
        try {
            // An entry that may not be opened raises DosError. Caught here, it costs that one head
            // alone, and heads keeps the order and length of names.
            if (std::optional<std::string> own = entry(dir, name)) head = readHead(dir, *own, n);
        } catch (const DosError&) {
        }
        heads.push_back(std::move(head));
    }
    return heads;
}

int memoryFile(const std::string& name, const std::string& contents) {
    int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            close(fd);
            // Set after close(), which could change errno itself.
            errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // The writes moved the file position to the end; a reader of the descriptor has to start at
    // the first byte.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::filesystem::path ReadOnlyDrive::hostFile(const DirPath&, const std::string& own) {
    throw DosError(doserr::kPermissionDenied, own);
}

int ReadOnlyDrive::open(const DirPath& dir, const std::string& own, int flags) {
    // The access mode is a field of its own, not a set of flags: O_RDONLY is 0 and cannot be
    // tested as a bit.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND))) {
        errno = EROFS;
        return -1;
    }
    return openForReading(dir, own, flags);
}

bool ReadOnlyDrive::makeDir(const DirPath&, const std::string&) {
    return false;
}

std::optional<std::filesystem::path> ReadOnlyDrive::hostDir(const DirPath&) {
    return std::nullopt;
}

void ReadOnlyDrive::writeLabel(const std::string&, const std::string& dosName) {
    throw DosError(doserr::kPermissionDenied, dosName);
}

bool searchAdmits(uint8_t attr, int mask) {
    if (attr & dosattr::kVolume) return (mask & dosattr::kVolume) != 0;
    if (mask == dosattr::kVolume) return false;
    constexpr uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
    // Each special bit of the entry must also be in the mask. With mask 18 (hidden and directory)
    // a hidden file, 2, leaves 0 and is admitted; a system file, 4, leaves 4 and is not. Read-only
    // and archive bits bar nothing.
    return (attr & kSpecial & ~mask) == 0;
}

}  // namespace zebdex
