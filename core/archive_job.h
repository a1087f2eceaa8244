// Archiving the current catalog as one step that a kill cannot leave half done. The
// configuration takes the archive's date before the archiver runs, so that the archive
// carries it; until the archive made has been checked, the marker ARCHIVE.SET in the data
// directory holds what undoes that: the last date and time, and whether the catalog had an
// archive before, which is then kept beside it as NAME.AR$ (an archiver replacing an archive
// may leave none for a moment). A start that finds the marker puts the last archive and the
// last date back; either way the configuration never dates an archive that is not there.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/config.h"
#include "core/machine/dos.h"

namespace zebdex {

inline constexpr char kArchiveMarker[] = "ARCHIVE.SET";

// The archive of the catalog name in the archive path: PATH\NAME.ARC.
std::string archiveOf(const Config& config, const std::string& name);

class ArchiveJob {
  public:
    // The archive (a DOS name) about to be made.
    ArchiveJob(Dos& dos, std::string archive);
    // Undone, when it was begun and neither committed nor undone (a failure on the way).
    ~ArchiveJob();
    ArchiveJob(const ArchiveJob&) = delete;
    ArchiveJob& operator=(const ArchiveJob&) = delete;

    // Keeps the archive there is and saves the marker: before the new date is written.
    void begin(const std::string& lastDate, const std::string& lastTime);
    // True when the archiver left an archive that is there, holds bytes, can be read and is
    // not the one that was there before. An archiver can end as if it had succeeded and
    // leave an empty archive (a full disk), none it can be read from, or the old one.
    bool made();
    // The new archive stands: the marker goes, then the archive kept.
    void commit();
    // The archive as it was before (an empty or unreadable one left by the archiver goes),
    // the last date and time back in the configuration, and the marker gone.
    void undo();

  private:
    Dos& dos_;
    std::string archive_, lastDate_, lastTime_;
    struct stat before_ {};
    bool existed_ = false, open_ = false;
};

// At the start, under the lock: undoes the archive job a kill cut short, or removes the
// archive a finished one still kept. True when the marker was not the suite's own: it was
// removed and nothing was touched.
bool undoCutArchiveJob(Dos& dos);

// Restoring an archive over the current catalog, as one step too. The un-archiver writes
// the catalog's files in place, one after another; before it runs, each file of the set
// there is (the catalog, QUALIFY.DAT, VOLIST, SEARCH.PTR, the member index and ZEBDEX.CFG)
// is kept as a copy (FILCAT.RS$ and the like), and the marker RESTORE.SET says which were
// there. Until the un-archiver has ended, a start that finds the marker puts the kept files
// back and removes those the restore added: the catalog is all old or all new.
inline constexpr char kRestoreMarker[] = "RESTORE.SET";

class RestoreJob {
  public:
    explicit RestoreJob(Dos& dos) : dos_(dos) {}
    // Undone, when it was begun and not committed (a failure on the way).
    ~RestoreJob();
    RestoreJob(const RestoreJob&) = delete;
    RestoreJob& operator=(const RestoreJob&) = delete;

    // Keeps the set's files and saves the marker: before the un-archiver runs.
    void begin();
    // The restored set stands: the marker goes, then the copies kept.
    void commit();

  private:
    Dos& dos_;
    std::string kept_;  // per file of the set, "1" when it was there
    bool open_ = false;
};

// At the start, under the lock, before any other marker is looked at (a restore cut short
// may have brought one): undoes the restore a kill cut short, or removes the copies a
// finished one still kept. True when the marker was not the suite's own: it was removed and
// nothing was touched.
bool undoCutRestoreJob(Dos& dos);

}  // namespace zebdex
