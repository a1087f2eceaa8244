#include "core/machine/drives/drive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/machine/dos_error.h"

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
    while (perCluster < kMaxSectorsPerCluster && sectors / perCluster > kMaxClusters)
        perCluster *= 2;
    FreeSpace fs;
    fs.sectorsPerCluster = perCluster;
    fs.freeClusters = static_cast<uint16_t>(std::min(sectors / perCluster, kMaxClusters));
    fs.bytesPerSector = kBytesPerSector;
    fs.exactBytes = freeBytes;
    return fs;
}

bool readFileAt(int fd, uint64_t offset, void* buffer, size_t length) {
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> Drive::readHead(const DirPath& dir, const std::string& own, size_t n) {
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
    head.resize(done);
    return head;
}

int memoryFile(const std::string& name, const std::string& contents) {
    int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            close(fd);
            errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::filesystem::path ReadOnlyDrive::hostFile(const DirPath&, const std::string& own) {
    throw DosError(doserr::kPermissionDenied, own);
}

int ReadOnlyDrive::open(const DirPath& dir, const std::string& own, int flags) {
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
    return (attr & kSpecial & ~mask) == 0;
}

}  // namespace zebdex
