/*
 * Takes write permission away from a path, tries whether a write is still possible, as it is for
 * root, and if so sets the immutable flag of Linux. A second try decides effective_, so a file
 * system that refuses the flag is reported through it. The destructors lift the flag first,
 * because chmod fails while it is set.
 */
#include "support/read_only_dir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zebdex::testing {

namespace {
bool setImmutable(const std::filesystem::path& path, bool on) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first because the later call replaces the whole set.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

bool canCreateIn(const std::filesystem::path& dir) {
    std::filesystem::path probe = dir / ".write-probe";
    // O_EXCL makes sure that the probe removed afterwards is one created here.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}
bool canWrite(const std::filesystem::path& file) {
    int fd = open(file.c_str(), O_WRONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
}
}  // namespace

ReadOnlyDir::ReadOnlyDir(std::filesystem::path dir) : dir_(std::move(dir)) {
    chmod(dir_.c_str(), 0555);
    if (canCreateIn(dir_)) immutable_ = setImmutable(dir_, true);
    effective_ = !canCreateIn(dir_);
}

ReadOnlyDir::~ReadOnlyDir() {
    if (immutable_) setImmutable(dir_, false);
    // The mode becomes 0755 whatever it was before.
    chmod(dir_.c_str(), 0755);
}

ReadOnlyFile::ReadOnlyFile(std::filesystem::path file) : file_(std::move(file)) {
    chmod(file_.c_str(), 0444);
    if (canWrite(file_)) immutable_ = setImmutable(file_, true);
    effective_ = !canWrite(file_);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (immutable_) setImmutable(file_, false);
    chmod(file_.c_str(), 0644);
}

}  // namespace zebdex::testing
