/*
 * Replaces a host file through a locked work file and clears away work files left over. The shared
 * name pattern ties the two sides together: replaceHostFile creates such a name,
 * removeLeftoverWorkFiles matches it for one target and isReplacementWorkFile for any. The flock
 * held until the work file is closed makes removeIfUnused pass over it.
 */
#include "core/machine/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/machine/unique_fd.h"

namespace zebdex {

mode_t newFileMode() {
    // The umask can only be read by setting it, so it is put back at once; 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write of nothing sets no errno, so one is supplied for the caller.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {
// The work name of replaceHostFile: "." + target's name + ".zebdex." + six characters.
std::string workNamePrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + kWorkNameMark;
}
}  // namespace

bool isReplacementWorkFile(const std::string& name) {
    const size_t mark = sizeof kWorkNameMark - 1;
    // At least one character of a target's name must remain: ".a.zebdex.Xy12Qz" has 16, one more
    // than 1 + 8 + 6.
    return name.size() > 1 + mark + 6 && name[0] == '.' &&
           name.compare(name.size() - 6 - mark, mark, kWorkNameMark) == 0;
}

bool removeIfUnused(const std::filesystem::path& file) {
    // Opening neither follows a symbolic link nor waits on a FIFO.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) return false;
    return flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0;
}

void removeLeftoverWorkFiles(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = workNamePrefix(target);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            removeIfUnused(it->path());
    }
}

int replaceHostFile(const std::filesystem::path& target, const std::function<bool(int fd)>& write) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string work = (folder / (workNamePrefix(target) + "XXXXXX")).string();
    // mkostemp writes the name it chose into work, which the rename and unlink below use.
    UniqueFd fd(mkostemp(work.data(), O_CLOEXEC));
    if (!fd.isOpen()) return errno;
    // Held while it is written, so that a start tidying the folder leaves it alone.
    (void)flock(fd.get(), LOCK_EX | LOCK_NB);
    struct stat st {};
    (void)fchmod(fd.get(), stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode());
    bool whole = write(fd.get());
    // Saved now, since close may change errno.
    int err = errno;
    if (::close(fd.release()) != 0 && whole) {
        whole = false;
        err = errno;
    }
    if (whole && std::rename(work.c_str(), target.c_str()) == 0) return 0;
    if (whole) err = errno;
    ::unlink(work.c_str());
    // A write that failed without setting errno must not return 0, which means success.
    return err ? err : EIO;
}

}  // namespace zebdex
