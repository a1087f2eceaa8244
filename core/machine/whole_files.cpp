/*
 * Answers and changes whole files by handing host paths from Dos to system calls and raising
 * failures as DosError with the DOS name concerned. The functions keep no state between calls.
 * Renaming refuses an existing target, while replacing overwrites it in one rename.
 */
#include "core/machine/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/machine/unique_fd.h"

namespace zebdex {

namespace {
bool isDirectory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool fileExists(Dos& dos, const std::string& name) {
    try {
        // O_NONBLOCK keeps the open from waiting on a pipe with no writer.
        const UniqueFd fd(dos.openFile(name, O_RDONLY | O_NONBLOCK));
        return fd.isOpen() && !isDirectory(fd.get());
    } catch (const DosError&) {
        return false;
    }
}

void deleteFile(Dos& dos, const std::string& name) {
    if (unlink(dos.hostPath(name).c_str()) != 0) raiseHostError(errno, name);
}

void deleteIfExists(Dos& dos, const std::string& name) {
    try {
        deleteFile(dos, name);
    } catch (const DosError& e) {
        // Other failures, such as a denied delete, still reach the caller.
        if (e.code() != doserr::kFileNotFound) throw;
    }
}

void renameFile(Dos& dos, const std::string& from, const std::string& to) {
    std::filesystem::path source = dos.hostPath(from);
    std::filesystem::path target = dos.hostPath(to);
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) raiseHostError(errno, from);
    // Without this, a file renamed to its own name would be refused as an existing target.
    if (source == target) return;
    // The kernel tests and renames in one step, so a target made meanwhile is not overwritten.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS) raiseHostError(errno, to);
    // A file system without no-replace renames: test, then rename.
    if (lstat(target.c_str(), &st) == 0) throw DosError(doserr::kFileAlreadyExists, to);
    if (std::rename(source.c_str(), target.c_str()) != 0) raiseHostError(errno, to);
}

void replaceFile(Dos& dos, const std::string& work, const std::string& target) {
    std::filesystem::path source = dos.hostPath(work);
    std::filesystem::path dest = dos.hostPath(target);
    struct stat st {};
    // Tested first so that a missing work file is reported under its own name, not the target's.
    if (lstat(source.c_str(), &st) != 0) raiseHostError(errno, work);
    if (std::rename(source.c_str(), dest.c_str()) != 0) raiseHostError(errno, target);
}

}  // namespace zebdex
