/*
 * Puts a file into a drive: its contents decide which kind of read-only drive shows it, and the
 * calls on the drive are passed on to that one. Each call first goes through current(), which
 * checks the file's identity and opens it again when it has changed, so a file replaced on disk
 * acts like a changed diskette. MediaChanger adds a sorted list of files, puts in the next one
 * when the current has been read, and has the later ones prepared ahead.
 */
#include "core/machine/drives/medium_drive.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/machine/dos_error.h"
#include "core/machine/drives/archival_image.h"
#include "core/machine/drives/archive_drive.h"
#include "core/machine/drives/disc_drive.h"
#include "core/machine/drives/fat_volume.h"
#include "core/machine/drives/image_drive.h"
#include "core/machine/drives/iso_records.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
enum class Kind { Disc, Fat, Other };

Kind kindOf(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Kind::Other;
    // The ISO signature is tested first, so an image that carries both a disc and a FAT file
    // system opens as a disc.
    Kind kind = hasIsoSignature(fd) ? Kind::Disc : FatVolume::read(fd) ? Kind::Fat : Kind::Other;
    ::close(fd);
    return kind;
}

// A file that is a disk image by its size or its boot sector: a jump at its start, or the
// boot signature.
bool looksLikeDiskImage(const fs::path& file) {
    // With an error code, a size that cannot be read does not throw.
    std::error_code ec;
    if (hasDisketteSize(fs::file_size(file, ec))) return true;
    unsigned char boot[512];
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool read = readFileAt(fd, 0, boot, sizeof boot);
    ::close(fd);
    // The buffer is looked at only after a full read of 512 bytes. A file starting with 0xEB
    // passes, and so does one ending its first sector with 0x55 0xAA.
    return read && (boot[0] == 0xEB || boot[0] == 0xE9 || (boot[510] == 0x55 && boot[511] == 0xAA));
}

// The diskette of an archival image file, read into memory; not ready when it is damaged.
std::unique_ptr<ReadOnlyDrive> openArchival(const fs::path& file,
                                            std::shared_ptr<const FlatImage> diskette) {
    return flatImageDrive(file.filename().string(), std::move(diskette));
}
}  // namespace

// The order of tests matters: archival formats by the file's head, then disc and FAT, then
// archives, and last the loose look at size and boot sector, which would otherwise claim files the
// stricter tests know. nullptr means that no format fits.
std::unique_ptr<ReadOnlyDrive> openMedium(const fs::path& file) {
    if (std::optional<ArchivalFormat> format = archivalFormat(headOf(file)))
        return openArchival(file, archivalDiskette(file, *format));
    switch (kindOf(file)) {
        case Kind::Disc:
            return std::make_unique<DiscDrive>(file);
        case Kind::Fat:
            return std::make_unique<ImageDrive>(file);
        case Kind::Other:
            break;
    }
    if (std::unique_ptr<ReadOnlyDrive> archive = openArchive(file)) return archive;
    if (looksLikeDiskImage(file)) return std::make_unique<ImageDrive>(file);  // damaged
    return nullptr;
}

MediumDrive::MediumDrive(fs::path file) : file_(std::move(file)) {}

void MediumDrive::insert(fs::path file) {
    file_ = std::move(file);
    // The old drive goes at once, but the new file is opened only when current() is next called.
    drive_.reset();
    opened_ = false;
}

std::unique_ptr<ReadOnlyDrive> MediumDrive::openInserted(const fs::path& file) {
    return openMedium(file);
}

ReadOnlyDrive* MediumDrive::current() {
    std::optional<FileIdentity> identity = identityOf(file_);
    // A file that is gone empties the drive; if it comes back it is opened anew.
    if (!identity) {
        drive_.reset();
        opened_ = false;
        return nullptr;
    }
    // opened_ is also set when no format fits, so an unknown file is not tried again on each call,
    // only once its identity changes.
    if (!opened_ || *identity != identity_) {
        identity_ = *identity;
        drive_ = openInserted(file_);
        opened_ = true;
    }
    return drive_.get();
}

// The calls that need a medium fail alike for a file that is gone and for one of unknown format.
ReadOnlyDrive& MediumDrive::mediumOrThrow() {
    ReadOnlyDrive* d = current();
    if (!d) throw DosError(doserr::kDiskNotReady, file_.filename().string());
    return *d;
}

bool MediumDrive::ready() {
    ReadOnlyDrive* d = current();
    return d && d->ready();
}

std::optional<std::string> MediumDrive::subDir(const DirPath& dir, std::string_view name) {
    return mediumOrThrow().subDir(dir, name);
}

std::optional<std::string> MediumDrive::entry(const DirPath& dir, std::string_view name) {
    return mediumOrThrow().entry(dir, name);
}

std::string MediumDrive::dosName(const DirPath& dir, const std::string& own) {
    return mediumOrThrow().dosName(dir, own);
}

std::optional<std::vector<DirEntry>> MediumDrive::search(const DirPath& dir,
                                                         std::string_view pattern, int mask) {
    return mediumOrThrow().search(dir, pattern, mask);
}

std::unique_ptr<DirSearch> MediumDrive::openSearch(const DirPath& dir, std::string_view pattern,
                                                   int mask) {
    return mediumOrThrow().openSearch(dir, pattern, mask);
}

int MediumDrive::openForReading(const DirPath& dir, const std::string& own, int flags) {
    return mediumOrThrow().open(dir, own, flags);
}

std::optional<std::string> MediumDrive::readHead(const DirPath& dir, const std::string& own,
                                                 size_t n) {
    return mediumOrThrow().readHead(dir, own, n);
}

// The file in the drive is looked at once for all the heads.
std::vector<std::optional<std::string>> MediumDrive::readHeads(
    const DirPath& dir, const std::vector<std::string>& names, size_t n) {
    return mediumOrThrow().readHeads(dir, names, n);
}

std::optional<FreeSpace> MediumDrive::freeSpace() {
    // Without a medium this gives nullopt, as label() does, where the directory calls throw.
    ReadOnlyDrive* d = current();
    return d ? d->freeSpace() : std::nullopt;
}

std::optional<std::string> MediumDrive::label() {
    ReadOnlyDrive* d = current();
    return d ? d->label() : std::nullopt;
}

void MediumDrive::writeLabel(const std::string& label, const std::string& dosName) {
    ReadOnlyDrive* d = current();
    if (!d) throw DosError(doserr::kDiskNotReady, dosName);
    d->writeLabel(label, dosName);
}

std::optional<std::string> MediumDrive::unknownFormat() {
    // current() must come first, as it brings opened_ up to date. No drive with opened_ set means
    // that the file is there but no format fits it.
    if (current() || !opened_) return std::nullopt;
    return file_.filename().string();
}

MediaChanger::MediaChanger(const fs::path& pattern) : MediumDrive({}) {
    glob_t found{};
    // The matches need no order from glob, as they are sorted below once directories and other
    // non-regular files are left out.
    if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            struct stat st {};
            if (stat(found.gl_pathv[i], &st) == 0 && S_ISREG(st.st_mode))
                files_.emplace_back(found.gl_pathv[i]);
        }
    }
    globfree(&found);
    // Sorted as text, so "disk10.img" comes before "disk2.img".
    std::sort(files_.begin(), files_.end());
    if (!files_.empty()) insert(files_.front());
}

bool MediaChanger::isPattern(const fs::path& path) {
    return path.filename().string().find_first_of("*?[") != std::string::npos;
}

void MediaChanger::readEnded() {
    // Once the last file has been read the drive stays empty and further calls do nothing. With
    // three files, inserted_ goes 0, 1, 2, 3, and at 3 an empty path is inserted.
    if (inserted_ >= files_.size()) return;
    ++inserted_;
    insert(inserted_ < files_.size() ? files_[inserted_] : fs::path{});
}

std::unique_ptr<ReadOnlyDrive> MediaChanger::openInserted(const fs::path& file) {
    // The outer optional tells whether this file was prepared ahead; the pointer inside is its
    // diskette.
    std::optional<std::shared_ptr<const FlatImage>> ahead = ahead_.take(file);
    std::unique_ptr<ReadOnlyDrive> drive = ahead ? openArchival(file, *ahead) : openMedium(file);
    // Asks for the files after the inserted one; for the last file the span is empty. The check
    // keeps the offset within the list.
    if (inserted_ < files_.size()) ahead_.want(std::span(files_).subspan(inserted_ + 1));
    return drive;
}

std::optional<std::string> MediaChanger::medium() const {
    if (inserted_ >= files_.size()) return std::string("empty");
    // Counted from 1 for display: the second of three files gives "b.img, 2 of 3".
    return files_[inserted_].filename().string() + ", " + std::to_string(inserted_ + 1) + " of " +
           std::to_string(files_.size());
}

}  // namespace zebdex
