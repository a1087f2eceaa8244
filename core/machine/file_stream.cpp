#include "core/machine/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/machine/dos_error.h"
#include "core/machine/unique_fd.h"

namespace zebdex {

namespace {
// What a file opened with these flags may be. Whatever is read, or appended to (a data
// file of the suite), is a regular file: anything else (a FIFO, a device) is opened
// without waiting and refused, so that it cannot hold the program. A file written
// afresh may also be a device or FIFO, as DOS programs write to NUL or a printer.
bool mustBeRegular(int flags) {
    return (flags & O_ACCMODE) != O_WRONLY || (flags & O_APPEND);
}

bool isAcceptable(int fd, int flags) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return S_ISREG(st.st_mode) || !mustBeRegular(flags);
}
}  // namespace

FileStream::FileStream(Dos& dos, const std::string& name, int flags, const char* mode, int notFound,
                       Buffer buffer) {
    const int wait = mustBeRegular(flags) ? O_NONBLOCK : 0;
    UniqueFd fd(dos.openFile(name, flags | wait));
    if (!fd.isOpen()) raiseHostError(errno, name, notFound);
    if (!isAcceptable(fd.get(), flags) ||
        (wait && fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~wait) != 0))
        throw DosError(doserr::kAccessError, name);
    std::FILE* fp = fdopen(fd.get(), mode);
    if (!fp) raiseHostError(errno, name);
    fd.release();
    fp_.reset(fp);
    if (buffer == Buffer::Own) {
        fp_.get_deleter().buffer = std::make_unique_for_overwrite<char[]>(kFileBlockSize);
        setvbuf(fp, fp_.get_deleter().buffer.get(), _IOFBF, kFileBlockSize);
    } else {
        setvbuf(fp, nullptr, _IOFBF, kFileBlockSize);
    }
}

void FileStream::close(const std::string& name) {
    if (!fp_) return;
    // The stream is closed whatever fclose returns; only then is its buffer freed.
    Closer closer = std::move(fp_.get_deleter());
    if (std::fclose(fp_.release()) != 0) raiseHostError(errno, name);
}

}  // namespace zebdex
