// DOS as the programs see it: drives A: to Z: (drive.h), a current drive
// and a current directory per drive, DOS paths with 8.3 names, directory searches, free
// space and volume labels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/machine/drives/drive.h"

namespace zebdex {

// One drive of the map: its host directory and, where the map names one, its label.
struct DriveMapping {
    std::filesystem::path host;
    std::optional<std::string> label;
};

// drive number (0 = A) -> mapping
using DriveMap = std::map<int, DriveMapping>;

constexpr int kDriveC = 2;  // C:, the host root and the current drive unless the map says otherwise

// The state of one directory search (the private search area).
struct SearchState {
    std::unique_ptr<DirSearch> rest;  // the entries still to come; nullptr once run out
    DirEntry current;
};

class Dos {
  public:
    // The map from ZEBDEX_DRIVES (e.g. "A=/srv/a;D=/home/me:MYDISK"), with C: as the host
    // root by default, the current drive C: and its current directory startDir.
    static DriveMap parseDriveMap(const std::string& mapText);
    static std::unique_ptr<Dos> fromEnvironment();

    // A start directory whose DOS path is longer than DOS allows (63 characters) gets a
    // drive of its own, the last free letter, which is then the current drive.
    Dos(DriveMap drives, int currentDrive, const std::filesystem::path& startDir);
    ~Dos();

    // The DOS version the suite reports: 3.30 unless a test sets another.
    int versionMajor() const { return versionMajor_; }
    int versionMinor() const { return versionMinor_; }
    void setVersion(int major, int minor) {
        versionMajor_ = major;
        versionMinor_ = minor;
    }

    int currentDrive() const;  // 0 = A
    void selectDrive(int drive);
    bool driveMapped(int drive) const;
    // The mappings whose host path does not exist or cannot be reached, each named with
    // its drive and the reason, for the user to see before the suite starts.
    std::vector<std::string> unreachableMappings() const;
    // True when the drive is mapped and holds its medium.
    bool driveReady(int drive) const;
    // The name of the file a drive holds where it is of a format no drive reads.
    std::optional<std::string> unknownFormat(int drive) const;
    // Current directory of a drive (-1: the current drive), without drive letter and
    // leading backslash; empty at the root.
    std::string currentDir(int drive = -1) const;
    // Change and make directories; false when DOS would refuse (an unmapped drive too). A
    // directory is never left upwards past the drive's root, and a symbolic link that leads
    // out of the drive's host directory cannot be entered.
    bool changeDir(const std::string& dosPath);
    bool makeDir(const std::string& dosPath);

    // The host path of a DOS path (drive letter optional, relative to the current directory).
    // The last component need not exist (a file about to be created); a missing directory
    // on the way raises DosError 76, an unmapped drive 71, a bad name 64.
    std::filesystem::path hostPath(const std::string& dosPath) const;
    // The full DOS form of a path: "C:\DIR\FILE.EXT".
    std::string fullDosPath(const std::string& dosPath) const;
    // Opens a file with open(2) flags: a file descriptor, or -1 with errno set. Path
    // failures raise DosError as hostPath does.
    int openFile(const std::string& dosPath, int flags) const;
    // The first n bytes of a file (all of it when shorter), read through its drive without
    // reading the rest where the drive can; nullopt when it cannot be opened or read. Path
    // failures raise DosError as hostPath does.
    std::optional<std::string> readHead(const std::string& dosPath, size_t n) const;
    // The heads of the files of a directory given by their DOS names, each as readHead
    // gives it (nullopt also for a name that is missing or may not be opened), read in one
    // call so that the drive reads them in the order they lie on its medium. Failures of the
    // directory's path raise DosError as hostPath does.
    std::vector<std::optional<std::string>> readHeads(const std::string& dosDir,
                                                      const std::vector<std::string>& names,
                                                      size_t n) const;
    // The host directory of a drive's current directory (-1: the current drive); an unmapped
    // drive raises DosError 71, a drive with no host directory behind it 75.
    std::filesystem::path hostDir(int drive = -1) const;

    // Directory search; results as DOS gives them: 0 found, 2 file not found,
    // 3 path not found, 15 invalid drive (a letter that is not mapped), 18 no more files.
    // A mapped drive that is not ready raises DosError 71, the critical error DOS reports
    // for an empty floppy drive.
    static constexpr int kInvalidDrive = 15;
    int findFirst(const std::string& pattern, int attrMask, SearchState& search);
    int findNext(SearchState& search);

    // Free space of drive number n (1 = A, 0 = the current drive); nullopt for an invalid
    // or not-ready drive.
    std::optional<FreeSpace> freeSpace(int driveNumber) const;
    // Makes a drive (0 = A) report this free space instead of its host's, as a test sets it.
    void setFreeSpace(int drive, FreeSpace space) { freeSpaceSet_[drive] = space; }

    // Volume labels: the label of a drive (nullopt when it has none); creating one with the
    // file-create service (attribute 8) returns a DOS error number (0 = done) and raises
    // DosError 70/71 where DOS would raise a critical error; renaming for VOLSET.
    std::optional<std::string> volumeLabel(int drive) const;
    int createVolumeLabel(int drive, const std::string& dosName);
    int renameVolumeLabel(int drive, const std::string& oldName, const std::string& newName);

    // A read of the whole disk in the path's drive ended: a changer inserts its next image.
    void readEnded(const std::string& dosPath);
    // What the changers hold ("A: disk3.img, 3 of 40"); empty without a changer.
    std::string mediaTitle() const;

  private:
    void substituteStartDrive(const std::filesystem::path& start);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int versionMajor_ = 3;
    int versionMinor_ = 30;
    std::map<int, FreeSpace> freeSpaceSet_;
};

}  // namespace zebdex
