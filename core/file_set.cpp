#include "core/file_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "core/catalog_files.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_replacement.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

namespace {

const char kPlanned[] = "PLANNED";
const char kReady[] = "READY";

// The sets the suite's jobs make: each work name with the one file it replaces.
const std::pair<std::string_view, std::string_view> kSetRenames[] = {
    {kNewCatalogFile, kCatalogFile}, {kNewIndexFile, kIndexFile},  // the catalog sort
    {kCatalogCopy, kCatalogFile},    {kVolumeCopy, kVolumeFile},   // delete volumes
    {kIndexCopy, kIndexFile},        {kVolumeWork, kVolumeFile},   // a volume read
    {kMemberWork, kMemberFile},  // the member index: a volume read, delete volumes
};
// The files a set appends to: a new volume's records and its archives' members.
const std::string_view kSetAppends[] = {kCatalogFile, kMemberFile};

struct Marker {
    std::string state;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, long long>> appended;
};

bool isRename(std::string_view work, std::string_view target) {
    return std::find(std::begin(kSetRenames), std::end(kSetRenames), std::pair{work, target}) !=
           std::end(kSetRenames);
}

// A length as the marker holds it: decimal digits only; -1 for anything else.
long long lengthOf(std::string_view text) {
    if (text.empty() || text.size() > 18) return -1;
    long long length = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

// The marker's plan, or nothing when any part of it is not one of the suite's own.
std::optional<Marker> readMarker(Dos& dos) {
    Marker marker;
    TextFile file(dos, kFileSetMarker, TextFile::Mode::Input);
    if (!file.eof()) marker.state = file.lineInput();
    if (marker.state != kPlanned && marker.state != kReady) return std::nullopt;
    while (!file.eof()) {
        const std::string line = file.lineInput();
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) return std::nullopt;
        const std::string first = line.substr(0, blank), second = line.substr(blank + 1);
        if (isRename(first, second)) {
            marker.files.emplace_back(first, second);
        } else if (const long long length = lengthOf(second);
                   length >= 0 && std::find(std::begin(kSetAppends), std::end(kSetAppends),
                                            first) != std::end(kSetAppends)) {
            marker.appended.emplace_back(first, length);
        } else {
            return std::nullopt;
        }
    }
    return marker;
}

long long fileLength(Dos& dos, const std::string& name) {
    struct stat st {};
    return ::stat(dos.hostPath(name).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// A file the set appended to, cut back to the length it had before.
void cutBack(Dos& dos, const std::string& name, long long length) {
    const std::filesystem::path host = dos.hostPath(name);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || st.st_size <= length) return;
    if (::truncate(host.c_str(), static_cast<off_t>(length)) != 0)
        throw DosError(dosErrorOf(errno), name);
}

// A READY set's renames that are still to do, the marker kept until all are made; a
// PLANNED set's work files removed where they can be (a work file left behind only takes
// room: the files it was to replace are whole), and the files it appended to cut back.
void finish(Dos& dos, const Marker& marker) {
    for (const auto& [work, target] : marker.files) {
        if (marker.state == kReady) {
            if (fileExists(dos, work)) replaceFile(dos, work, target);
            continue;
        }
        try {
            deleteIfExists(dos, work);
        } catch (const DosError&) {
            // Not removed; see above.
        }
    }
    if (marker.state != kReady)
        for (const auto& [name, length] : marker.appended) cutBack(dos, name, length);
    deleteIfExists(dos, kFileSetMarker);
}

}  // namespace

FileSet::FileSet(Dos& dos, std::vector<std::pair<std::string, std::string>> files)
    : dos_(dos), files_(std::move(files)) {}

FileSet::~FileSet() {
    abandon();
}

void FileSet::appendsTo(const std::string& name) {
    appended_.emplace_back(name, 0);
}

void FileSet::saveMarker(const char* state) {
    std::string text = std::string(state) + "\r\n";
    for (const auto& [work, target] : files_) text += work + " " + target + "\r\n";
    for (const auto& [name, length] : appended_)
        text += name + " " + std::to_string(length) + "\r\n";
    if (const int err = replaceHostFile(dos_.hostPath(kFileSetMarker),
                                        [&](int fd) { return writeAll(fd, text); }))
        throw DosError(dosErrorOf(err), kFileSetMarker);
}

// A set an earlier job left unfinished is finished first: its marker is never written
// over while it still has renames to make. The lengths of the files appended to are taken
// after that, since finishing it may have put another file in their place.
void FileSet::plan() {
    completeFileSet(dos_);
    if (fileExists(dos_, kFileSetMarker)) throw DosError(doserr::kAccessError, kFileSetMarker);
    for (auto& [name, length] : appended_) length = fileLength(dos_, name);
    planned_ = true;
    saveMarker(kPlanned);
}

// Once the marker says READY the set is replaced, whatever happens next: a rename that
// fails leaves the marker for the next start to finish, never an undo.
void FileSet::commit() {
    saveMarker(kReady);
    planned_ = false;
    finish(dos_, Marker{kReady, files_, appended_});
}

void FileSet::abandon() noexcept {
    if (!planned_) return;
    try {
        finish(dos_, Marker{kPlanned, files_, appended_});
        planned_ = false;
    } catch (const DosError&) {
        // The marker stays: the next start removes what is left.
    }
}

bool completeFileSet(Dos& dos) {
    try {
        // The marker, VOLIST (the volume sort's COPY) and USER.DAT are written anew through
        // work files of their own, which a kill may leave.
        for (const char* name : {kFileSetMarker, kVolumeFile, kUserTextFile})
            removeLeftoverWorkFiles(dos.hostPath(name));
        if (!fileExists(dos, kFileSetMarker)) return false;
        if (const std::optional<Marker> marker = readMarker(dos)) {
            finish(dos, *marker);
            return false;
        }
        deleteIfExists(dos, kFileSetMarker);
        return true;
    } catch (const DosError&) {
        // Left for the next start.
    }
    return false;
}

std::optional<long long> lengthBeforeSet(Dos& dos, const std::string& name) {
    try {
        if (!fileExists(dos, kFileSetMarker)) return std::nullopt;
        const std::optional<Marker> marker = readMarker(dos);
        if (!marker || marker->state == kReady) return std::nullopt;
        for (const auto& [file, length] : marker->appended)
            if (file == name) return length;
    } catch (const DosError&) {
        // A marker that cannot be read names nothing: the file as it stands.
    }
    return std::nullopt;
}

std::string currentSetFile(Dos& dos, const std::string& name) {
    try {
        if (!fileExists(dos, kFileSetMarker)) return name;
        const std::optional<Marker> marker = readMarker(dos);
        if (!marker || marker->state != kReady) return name;
        for (const auto& [work, target] : marker->files)
            if (target == name && fileExists(dos, work)) return work;
    } catch (const DosError&) {
        // A marker that cannot be read names nothing: the file as it stands.
    }
    return name;
}

}  // namespace zebdex
