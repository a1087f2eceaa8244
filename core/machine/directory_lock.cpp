#include "core/machine/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zebdex {

namespace {
pid_t readPid(int fd) {
    char buf[32] = {};
    ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    long pid = std::strtol(buf, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The holder writes its number just after it takes the lock: a copy that started at the
// same instant may read the file before that, so an empty one is read again for a while.
pid_t holderOf(int fd) {
    constexpr int kTries = 100;
    constexpr useconds_t kPauseUs = 5000;
    pid_t pid = readPid(fd);
    for (int n = 0; pid == 0 && n < kTries; ++n) {
        usleep(kPauseUs);
        pid = readPid(fd);
    }
    return pid;
}

void writePid(int fd) {
    const std::string text = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0) return;  // a lock file only readable here names no one
    [[maybe_unused]] ssize_t n = pwrite(fd, text.data(), text.size(), 0);
}
}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& dir) {
    // Never through a link another user may have put there.
    const std::filesystem::path file = dir / kFileName;
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Another user's lock file: a descriptor for reading takes the lock as well.
    if (fd_ < 0 && errno == EACCES) fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return;
    int r;
    do {
        r = flock(fd_, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) {
        state_ = State::Held;
        writePid(fd_);
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::Busy;
        holder_ = holderOf(fd_);
    }
    close(fd_);
    fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
}

}  // namespace zebdex
