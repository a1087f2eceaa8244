/*
 * Finds whether an output path is one of the suite's own data files, and carries a command's
 * gathered text to a stream or descriptor. The path check stands apart from the writing and only
 * looks files up; it opens and changes nothing. Output errors stick: the first one is kept, later
 * bytes are dropped, and the caller learns of it from finish, which must therefore come last.
 */
#include "app/commands/output_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/catalog_files.h"
#include "core/config.h"
#include "core/errtrap.h"
#include "core/file_set.h"
#include "core/machine/directory_lock.h"
#include "core/machine/file_replacement.h"

namespace zebdex {

namespace {

// The files the suite keeps in its data directory, and the work files its jobs make there.
const char* const kDataFiles[] = {
    kCatalogFile,      kVolumeFile,      kQualifyFile,       kIndexFile,
    kFileList,         kFileList1,       kFileList2,         kFileList3,
    kWorkFile,         kVolumeWork,      kSortInputFile,     kSortOutputFile,
    kNewCatalogFile,   kNewIndexFile,    kCatalogCopy,       kVolumeCopy,
    kIndexCopy,        kVolumeSortInput, kVolumeSortHeading, kVolumeSortOutput,
    kVolumeJoinOutput, kSlotFile,        kSlotWork,          kMasterListFile,
    kUserListFile,     kUserTextFile,    kUserSortedFile,    kNewUserListFile,
    kConfigFileName,   kErrorLogFile,    kFileSetMarker,     DirectoryLock::kFileName,
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<std::string> dataFileAt(const std::filesystem::path& output,
                                      const std::filesystem::path& dataDir) {
    struct stat dir {
    }, outputDir{}, out{};
    if (::stat(dataDir.c_str(), &dir) != 0) return std::nullopt;
    // A bare name such as "out.csv" has an empty parent path, which stat can't look up, so the
    // current directory stands for it.
    const std::filesystem::path parent =
        output.has_parent_path() ? output.parent_path() : std::filesystem::path(".");
    const bool inDataDir = ::stat(parent.c_str(), &outputDir) == 0 && sameFile(dir, outputDir);
    const bool exists = ::stat(output.c_str(), &out) == 0;
    const std::string name = output.filename().string();
    for (const char* file : kDataFiles) {
        // The name test needs no existing file, so a data file not yet made is found too.
        if (inDataDir && strcasecmp(name.c_str(), file) == 0) return file;
        struct stat data {};
        if (exists && ::stat((dataDir / file).c_str(), &data) == 0 && sameFile(out, data))
            return file;
    }
    return std::nullopt;
}

void CommandOutput::write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return;
    const bool sent = fp_ ? std::fwrite(bytes.data(), 1, bytes.size(), fp_) == bytes.size()
                          : writeAll(fd_, bytes);
    // A short fwrite may leave errno at 0; EIO then keeps the failure from reading as success.
    if (!sent) error_ = errno ? errno : EIO;
}

void CommandOutput::send() {
    write(buffer_.view());
    buffer_.clear();
}

void CommandOutput::send(std::string_view text) {
    send();
    write(text);
}

bool CommandOutput::finish() {
    send();
    // fwrite may leave bytes in the stream's own buffer, so a full disk can show only here.
    if (error_ == 0 && fp_ && std::fflush(fp_) != 0) error_ = errno ? errno : EIO;
    errno = error_;
    return error_ == 0;
}

}  // namespace zebdex
