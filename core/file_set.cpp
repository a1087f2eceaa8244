#include "core/file_set.h"

#include "core/catalog_files.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_replacement.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"

namespace zebdex {

namespace {

const char kPlanned[] = "PLANNED";
const char kReady[] = "READY";

struct Marker {
    std::string state;
    std::vector<std::pair<std::string, std::string>> files;
};

Marker readMarker(Dos& dos) {
    Marker marker;
    TextFile file(dos, kFileSetMarker, TextFile::Mode::Input);
    if (!file.eof()) marker.state = file.lineInput();
    while (!file.eof()) {
        const std::string line = file.lineInput();
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            marker.files.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    return marker;
}

// A READY set's renames that are still to do, the marker kept until all are made; a
// PLANNED set's work files removed where they can be (a work file left behind only takes
// room: the files it was to replace are whole).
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
    deleteIfExists(dos, kFileSetMarker);
}

}  // namespace

FileSet::FileSet(Dos& dos, std::vector<std::pair<std::string, std::string>> files)
    : dos_(dos), files_(std::move(files)) {}

FileSet::~FileSet() {
    abandon();
}

void FileSet::saveMarker(const char* state) {
    std::string text = std::string(state) + "\r\n";
    for (const auto& [work, target] : files_) text += work + " " + target + "\r\n";
    if (const int err = replaceHostFile(dos_.hostPath(kFileSetMarker),
                                        [&](int fd) { return writeAll(fd, text); }))
        throw DosError(dosErrorOf(err), kFileSetMarker);
}

// A set an earlier job left unfinished is finished first: its marker is never written
// over while it still has renames to make.
void FileSet::plan() {
    completeFileSet(dos_);
    if (fileExists(dos_, kFileSetMarker)) throw DosError(doserr::kAccessError, kFileSetMarker);
    planned_ = true;
    saveMarker(kPlanned);
}

// Once the marker says READY the set is replaced, whatever happens next: a rename that
// fails leaves the marker for the next start to finish, never an undo.
void FileSet::commit() {
    saveMarker(kReady);
    planned_ = false;
    finish(dos_, Marker{kReady, files_});
}

void FileSet::abandon() noexcept {
    if (!planned_) return;
    try {
        finish(dos_, Marker{kPlanned, files_});
        planned_ = false;
    } catch (const DosError&) {
        // The marker stays: the next start removes what is left.
    }
}

void completeFileSet(Dos& dos) {
    try {
        // The marker, VOLIST (the volume sort's COPY) and USER.DAT are written anew through
        // work files of their own, which a kill may leave.
        for (const char* name : {kFileSetMarker, kVolumeFile, kUserTextFile})
            removeLeftoverWorkFiles(dos.hostPath(name));
        if (fileExists(dos, kFileSetMarker)) finish(dos, readMarker(dos));
    } catch (const DosError&) {
        // Left for the next start.
    }
}

std::string currentSetFile(Dos& dos, const std::string& name) {
    try {
        if (!fileExists(dos, kFileSetMarker)) return name;
        const Marker marker = readMarker(dos);
        if (marker.state != kReady) return name;
        for (const auto& [work, target] : marker.files)
            if (target == name && fileExists(dos, work)) return work;
    } catch (const DosError&) {
        // A marker that cannot be read names nothing: the file as it stands.
    }
    return name;
}

}  // namespace zebdex
