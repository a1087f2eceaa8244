#include "core/machine/drives/drive.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zebdex {

namespace {
constexpr uint16_t kBytesPerSector = 512;
constexpr uint16_t kMaxSectorsPerCluster = 64;
constexpr uint64_t kMaxClusters = 65535;
}  // namespace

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

bool searchAdmits(uint8_t attr, int mask) {
    if (attr & dosattr::kVolume) return (mask & dosattr::kVolume) != 0;
    if (mask == dosattr::kVolume) return false;
    constexpr uint8_t kSpecial = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
    return (attr & kSpecial & ~mask) == 0;
}

}  // namespace zebdex
