#include "core/archive_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "core/catalog_files.h"
#include "core/file_set.h"
#include "core/library.h"
#include "core/machine/dos_error.h"
#include "core/machine/dosname.h"
#include "core/machine/file_replacement.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

namespace {

const char kKept[] = "KEPT";  // the last archive is kept beside the new one
const char kNew[] = "NEW";    // the catalog had no archive

// What the marker holds to undo the job.
struct Undo {
    bool kept = false;
    std::string date, time;
};

// The name the last archive is kept under while the new one is made: NAME.AR$.
std::string keptArchive(const std::string& archive) {
    return archive.substr(0, archive.size() - 1) + "$";
}

// A date or a time as the configuration holds it: digits and separators, or blanks.
bool isStamp(const std::string& text, char separator, size_t width) {
    if (text.size() > width) return false;
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != separator && c != ' ') return false;
    return true;
}

// The marker's undo, or nothing when it is not one the suite wrote.
std::optional<Undo> readMarker(Dos& dos) {
    TextFile file(dos, kArchiveMarker, TextFile::Mode::Input);
    std::string lines[3];
    for (std::string& line : lines) {
        if (file.eof()) return std::nullopt;
        line = file.lineInput();
    }
    if (!file.eof()) return std::nullopt;
    Undo undo{lines[0] == kKept, lines[1], lines[2]};
    if ((lines[0] != kKept && lines[0] != kNew) || !isStamp(undo.date, '-', 12) ||
        !isStamp(undo.time, ':', 8))
        return std::nullopt;
    return undo;
}

void saveMarker(Dos& dos, const Undo& undo) {
    const std::string text =
        std::string(undo.kept ? kKept : kNew) + "\r\n" + undo.date + "\r\n" + undo.time + "\r\n";
    if (const int err = replaceHostFile(dos.hostPath(kArchiveMarker),
                                        [&](int fd) { return writeAll(fd, text); }))
        throw DosError(dosErrorOf(err), kArchiveMarker);
}

// The archive put back as it was, then the date, then the marker removed: a start killed
// on the way does it again.
void putBack(Dos& dos, const std::string& archive, const Undo& undo) {
    const std::string kept = keptArchive(archive);
    if (undo.kept) {
        if (fileExists(dos, kept)) replaceFile(dos, kept, archive);
    } else {
        deleteIfExists(dos, archive);
    }
    Config config;
    std::string marker;
    configFile(dos, config, kConfigRead, 1, marker);
    config.archiveDate = undo.date;
    config.archiveTime = undo.time;
    configFile(dos, config, kConfigWrite, 1, marker);
    deleteIfExists(dos, kArchiveMarker);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The files a restore replaces, and the names they are kept under while it runs.
const std::pair<const char*, const char*> kRestoredSet[] = {
    {kCatalogFile, "FILCAT.RS$"}, {kQualifyFile, "QUALIFY.RS$"}, {kVolumeFile, "VOLIST.RS$"},
    {kIndexFile, "SEARCH.RS$"},   {kMemberFile, "MEMBERS.RS$"},  {kConfigFileName, "ZEBDEX.RS$"},
};
constexpr size_t kRestoredFiles = sizeof kRestoredSet / sizeof kRestoredSet[0];

// The marker's line: for each file of the set, "1" when it was kept; or nothing when the
// marker is not one the suite wrote.
std::optional<std::string> readRestoreMarker(Dos& dos) {
    TextFile file(dos, kRestoreMarker, TextFile::Mode::Input);
    if (file.eof()) return std::nullopt;
    const std::string kept = file.lineInput();
    if (!file.eof() || kept.size() != kRestoredFiles ||
        kept.find_first_not_of("01") != std::string::npos)
        return std::nullopt;
    return kept;
}

void removeKeptCopies(Dos& dos) {
    for (const auto& [file, copy] : kRestoredSet) deleteIfExists(dos, copy);
}

// The set as it was before the restore: each file kept put back, each file that was not
// there removed, any marker the archive brought removed with them, and the restore's marker
// last, so that a start killed on the way does it again.
void putBackSet(Dos& dos, const std::string& kept) {
    for (size_t n = 0; n < kRestoredFiles; ++n) {
        const auto& [file, copy] = kRestoredSet[n];
        if (kept[n] == '0') {
            deleteIfExists(dos, file);
        } else if (fileExists(dos, copy)) {
            replaceFile(dos, copy, file);
        }
    }
    removeKeptCopies(dos);
    deleteIfExists(dos, kFileSetMarker);
    deleteIfExists(dos, kArchiveMarker);
    deleteIfExists(dos, kRestoreMarker);
}

}  // namespace

std::string archiveOf(const Config& config, const std::string& name) {
    return config.archivePath + "\\" + name + ".ARC";
}

ArchiveJob::ArchiveJob(Dos& dos, std::string archive) : dos_(dos), archive_(std::move(archive)) {}

ArchiveJob::~ArchiveJob() {
    if (!open_) return;
    try {
        undo();
    } catch (const DosError&) {
        // Left to the next start, which finds the marker.
    }
}

void ArchiveJob::begin(const std::string& lastDate, const std::string& lastTime) {
    const std::filesystem::path host = dos_.hostPath(archive_);
    existed_ = ::stat(host.c_str(), &before_) == 0 && S_ISREG(before_.st_mode);
    if (existed_) {
        std::error_code error;
        std::filesystem::copy_file(host, dos_.hostPath(keptArchive(archive_)),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) throw DosError(dosErrorOf(error.value()), keptArchive(archive_));
    }
    lastDate_ = trimmed(lastDate, 2);
    lastTime_ = trimmed(lastTime, 2);
    saveMarker(dos_, {existed_, lastDate_, lastTime_});
    open_ = true;
}

bool ArchiveJob::made() {
    int fd = -1;
    try {
        fd = dos_.openFile(archive_, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } catch (const DosError&) {
        return false;  // its folder is gone
    }
    if (fd < 0) return false;
    struct stat st {};
    char byte = 0;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool made = regular && st.st_size > 0 && ::pread(fd, &byte, 1, 0) == 1 &&
                      !(existed_ && sameFile(st, before_));
    ::close(fd);
    return made;
}

void ArchiveJob::commit() {
    deleteFile(dos_, kArchiveMarker);
    open_ = false;
    try {
        deleteIfExists(dos_, keptArchive(archive_));
    } catch (const DosError&) {
        // Left to the next start.
    }
}

void ArchiveJob::undo() {
    open_ = false;
    putBack(dos_, archive_, {existed_, lastDate_, lastTime_});
}

bool undoCutArchiveJob(Dos& dos) try {
    removeLeftoverWorkFiles(dos.hostPath(kArchiveMarker));
    const bool marked = fileExists(dos, kArchiveMarker);
    if (!fileExists(dos, kConfigFileName)) {
        if (marked) deleteFile(dos, kArchiveMarker);
        return marked;
    }
    Config config;
    std::string routine;
    configFile(dos, config, kConfigRead, 3, routine);
    configFile(dos, config, kConfigRead, 4, routine);
    const std::string name = trimmed(upperAscii(config.catalogName), 2);
    const std::optional<Undo> undo = marked ? readMarker(dos) : std::nullopt;
    const bool refused = marked && (!undo || !isCatalogName(name));
    if (refused) deleteFile(dos, kArchiveMarker);
    if (!isCatalogName(name)) return refused;
    const std::string archive = archiveOf(config, name);
    if (undo && !refused) {
        putBack(dos, archive, *undo);
    } else {
        deleteIfExists(dos, keptArchive(archive));
    }
    return refused;
} catch (const DosError&) {
    return false;  // left for the next start
}

RestoreJob::~RestoreJob() {
    if (!open_) return;
    try {
        putBackSet(dos_, kept_);
    } catch (const DosError&) {
        // Left to the next start, which finds the marker.
    }
}

void RestoreJob::begin() {
    kept_.clear();
    for (const auto& [file, copy] : kRestoredSet) {
        const bool there = fileExists(dos_, file);
        kept_ += there ? '1' : '0';
        if (!there) continue;
        std::error_code error;
        std::filesystem::copy_file(dos_.hostPath(file), dos_.hostPath(copy),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) throw DosError(dosErrorOf(error.value()), copy);
    }
    const std::string text = kept_ + "\r\n";
    if (const int err = replaceHostFile(dos_.hostPath(kRestoreMarker),
                                        [&](int fd) { return writeAll(fd, text); }))
        throw DosError(dosErrorOf(err), kRestoreMarker);
    open_ = true;
}

void RestoreJob::commit() {
    deleteFile(dos_, kRestoreMarker);
    open_ = false;
    try {
        removeKeptCopies(dos_);
    } catch (const DosError&) {
        // Left to the next start.
    }
}

bool undoCutRestoreJob(Dos& dos) try {
    removeLeftoverWorkFiles(dos.hostPath(kRestoreMarker));
    if (!fileExists(dos, kRestoreMarker)) {
        removeKeptCopies(dos);
        return false;
    }
    if (const std::optional<std::string> kept = readRestoreMarker(dos)) {
        putBackSet(dos, *kept);
        return false;
    }
    deleteFile(dos, kRestoreMarker);
    removeKeptCopies(dos);
    return true;
} catch (const DosError&) {
    return false;  // left for the next start
}

}  // namespace zebdex
