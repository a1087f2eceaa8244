// Catalog files replaced together. The jobs that replace more than one of the catalog's
// files (delete volumes: FILCAT.DTA, VOLIST and SEARCH.PTR; the catalog sort: FILCAT.DTA
// and SEARCH.PTR) do it all or nothing, as seen by every later start of ZEBDEX, a kill at
// any moment included:
//
// 1. Before its first work file is made, the job saves the set's plan in the marker
//    CATALOG.SET: "PLANNED", then one line per file, its work name and the name it
//    replaces.
// 2. The job writes every work file whole and closes it.
// 3. It saves the marker again, now "READY", renames each work file over its file in the
//    order of the plan, and removes the marker.
//
// The marker itself is written through a work file of its own and renamed into place, so
// it is always whole. At its start ZEBDEX finishes what a marker tells
// (completeFileSet): a READY set has the rest of its renames made (a work file that is
// gone was renamed already), a PLANNED one has its work files removed, and the marker
// goes last, so a start killed while it does this does it again the next time. Either way
// the catalog's files belong together again: all old or all new.
//
// A job that fails or is stopped removes its work files and the marker (abandon, also done
// when a set that was not committed goes out of scope).
//
// A set can also hold a file the job appends to in place (a new volume's records added to
// FILCAT.DTA, its archives' members to MEMBERS.DTA): the plan names it with the length it
// had, and until the set is ready an undo cuts it back to that length.
//
// A marker is trusted only when it names the suite's own sets: each line a work name with
// the one file it replaces, or the catalog with a length, all in the data directory
// itself. Any other marker (one restored from an archive, written by hand, damaged) names
// nothing: it is removed, and no file it names is touched.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/machine/dos.h"

namespace zebdex {

inline constexpr char kFileSetMarker[] = "CATALOG.SET";

class FileSet {
  public:
    // The work files and the files they replace, in the order of the renames.
    FileSet(Dos& dos, std::vector<std::pair<std::string, std::string>> files);
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // A file the job appends to, named before plan(), which notes its length.
    void appendsTo(const std::string& name);
    // Saves the plan; before the first work file is made.
    void plan();
    // Every work file is whole: each takes the place of its file, as one step.
    void commit();
    // Removes the work files and the marker; the files stay as they were.
    void abandon() noexcept;

  private:
    void saveMarker(const char* state);

    Dos& dos_;
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::pair<std::string, long long>> appended_;
    bool planned_ = false;
};

// At the start: completes or undoes the set a marker left by a job names. A failure here
// (a folder that cannot be written) leaves the marker for the next start. True when the
// marker was not trusted and was removed unread.
bool completeFileSet(Dos& dos);

// For readers that never write (the shell commands), which must not finish a set
// themselves: the file that holds name as the newest whole set has it. While a READY set
// still has name's work file to rename, that is the work file; otherwise name itself, so a
// set a kill left half-replaced reads as all new, and a planned one as all old.
std::string currentSetFile(Dos& dos, const std::string& name);
// For the same readers: the length name had before a set not yet ready began to append to
// it, so that what the set appended reads as not there yet; nullopt when no such set
// appends to it.
std::optional<long long> lengthBeforeSet(Dos& dos, const std::string& name);

}  // namespace zebdex
