// One drive behind DOS: what a directory search, an open, free space and the label services
// need of it. Host directories and disk images are its back ends; DOS itself (paths, the
// current directories, the search state, the label rules) is the same for all of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

namespace dosattr {
constexpr uint8_t kReadOnly = 1;
constexpr uint8_t kHidden = 2;
constexpr uint8_t kSystem = 4;
constexpr uint8_t kVolume = 8;
constexpr uint8_t kDirectory = 16;
constexpr uint8_t kArchive = 32;
// A search's mask that admits every entry: hidden, system, the label and directories (30).
constexpr uint8_t kEveryEntry = kHidden | kSystem | kVolume | kDirectory;
}  // namespace dosattr

// Not a DOS attribute: added to a search's mask by a caller that needs of each entry only
// its name and whether it is a directory or hidden, so that a host directory whose listing
// tells each entry's kind is searched without the status of every file. Such entries may
// leave size, time and the read-only bit unset.
constexpr int kSearchNamesAndKinds = 0x100;

// One entry found by a directory search, as DOS puts it in the transfer area.
struct DirEntry {
    std::string name;  // 8.3 name, NAME.EXT form, upper case
    uint8_t attr = 0;
    uint32_t size = 0;      // as DOS holds it: at most 4 GB - 1
    uint64_t hostSize = 0;  // the whole size of the host file, where there is one
    uint16_t date = 0;      // DOS packed date: day bits 0-4, month 5-8, year-1980 9-15
    uint16_t time = 0;      // DOS packed time
};

// The free space of a drive: the three 16-bit factors DOS reports, which hold at most 2 GB,
// and, where the drive counts them itself, the free bytes to the byte.
struct FreeSpace {
    uint16_t sectorsPerCluster = 0;
    uint16_t freeClusters = 0;
    uint16_t bytesPerSector = 0;
    uint64_t exactBytes = 0;  // 0: the factors tell all there is

    uint64_t factorBytes() const;  // the three factors multiplied
    uint64_t bytes() const { return exactBytes ? exactBytes : factorBytes(); }
};

// Free space in the terms DOS reports it: 512-byte sectors, as few sectors to the cluster
// as keep the count within 16 bits, at most 65535 clusters of 64 sectors (2 GB); the
// bytes themselves kept whole beside them.
FreeSpace dosFreeSpace(uint64_t freeBytes);

// Reads length bytes at an offset of the file open on fd; false on an error or a short read.
bool readFileAt(int fd, uint64_t offset, void* buffer, size_t length);

// A piece of a file: length bytes at offset.
struct FilePiece {
    uint64_t offset = 0;
    size_t length = 0;
};
// The pieces of the file open on fd, each in the place of its piece; nullopt for one that the
// file ends before or that cannot be read. They are read in the order they lie in the file,
// neighbours in one read, so that many small pieces cost few system calls and no seek back.
std::vector<std::optional<std::string>> readPieces(int fd, const std::vector<FilePiece>& pieces);

// A file's contents as an open file of its own (in memory), for the programs' file layer;
// -1 with errno set when it cannot be made.
int memoryFile(const std::string& name, const std::string& contents);

// A directory of a drive: the names of its directories from the root, each as the drive
// itself names it (host names on a host directory, 8.3 names on a disk image).
using DirPath = std::vector<std::string>;

// True when a directory search with this attribute mask reports an entry: hidden, system
// and directory entries only when the mask asks for them; the label only with attribute 8,
// and nothing else when the mask is the label attribute alone.
bool searchAdmits(uint8_t attr, int mask);

// A directory search under way: its entries one at a time, in the order DOS finds them.
class DirSearch {
  public:
    virtual ~DirSearch() = default;
    // The next entry; nullopt when there are no more.
    virtual std::optional<DirEntry> next() = 0;
};

class Drive {
  public:
    virtual ~Drive() = default;

    // False when the drive holds no medium (a missing directory or image, an empty changer).
    virtual bool ready() = 0;

    // The drive's own name of the sub-directory `name` (a DOS name) of dir; nullopt when
    // there is none, or it may not be entered.
    virtual std::optional<std::string> subDir(const DirPath& dir, std::string_view name) = 0;
    // The drive's own name of the entry `name` of dir; nullopt when missing. Raises DosError
    // 70 for an entry that may not be opened.
    virtual std::optional<std::string> entry(const DirPath& dir, std::string_view name) = 0;
    // The DOS name of an entry given by the drive's own name.
    virtual std::string dosName(const DirPath& dir, const std::string& own) = 0;

    // The entries of dir matching the DOS pattern that the mask admits, in the order DOS
    // finds them: "." and ".." in every directory but the root, the label in the root.
    // nullopt when the directory cannot be read.
    virtual std::optional<std::vector<DirEntry>> search(const DirPath& dir,
                                                        std::string_view pattern, int mask) = 0;
    // The same search, its entries given one at a time (by a drive whose search finds them
    // all at once, from those); nullptr when the directory cannot be read.
    virtual std::unique_ptr<DirSearch> openSearch(const DirPath& dir, std::string_view pattern,
                                                  int mask);

    // The host file of an entry (own may name one not made yet), for opening, creating,
    // deleting and renaming; DosError 70 where the drive's files cannot be written.
    virtual std::filesystem::path hostFile(const DirPath& dir, const std::string& own) = 0;
    // Opens an entry with open(2) flags: a file descriptor, or -1 with errno set (EROFS
    // where the drive's files cannot be written).
    virtual int open(const DirPath& dir, const std::string& own, int flags) = 0;
    // The first n bytes of a file (all of it when it is shorter), for telling what it is
    // without reading the rest; nullopt when it cannot be opened or read. By default the
    // file is opened and its head read; a drive whose open reads the whole file reads less.
    virtual std::optional<std::string> readHead(const DirPath& dir, const std::string& own,
                                                size_t n);
    // The heads of many files of dir at once, given by their DOS names, each as readHead
    // gives it (nullopt also for a name that is missing or may not be opened), so that a
    // drive may read them in the order they lie on its medium. By default each is looked up
    // and its head read in turn.
    virtual std::vector<std::optional<std::string>> readHeads(const DirPath& dir,
                                                              const std::vector<std::string>& names,
                                                              size_t n);
    virtual bool makeDir(const DirPath& dir, const std::string& own) = 0;
    // The host directory behind dir, where there is one (programs run in it).
    virtual std::optional<std::filesystem::path> hostDir(const DirPath& dir) = 0;

    virtual std::optional<FreeSpace> freeSpace() = 0;

    virtual std::optional<std::string> label() = 0;
    // Writes the label (creating or renaming it); DosError 70 when the medium cannot take it.
    virtual void writeLabel(const std::string& label, const std::string& dosName) = 0;

    // A read of the whole disk ended (catalogued or given up): a changer inserts its next.
    virtual void readEnded() {}
    // What a changer holds, for the terminal's title ("disk3.img, 3 of 40"); nullopt for a
    // drive that is no changer.
    virtual std::optional<std::string> medium() const { return std::nullopt; }
    // The name of the file in the drive where the drive is not ready because the file is of
    // a format the suite does not read (a flux image, any other file), so that the user is
    // told to convert it; nullopt otherwise.
    virtual std::optional<std::string> unknownFormat() { return std::nullopt; }
};

// A drive whose medium is read and never written (a disk image, a disc, an archive): every
// write is refused as on a write-protected disk, and it has no host directory, so a back end
// says only how it reads. A back end whose medium yields a flat diskette image (an archive's
// one member, an archival image's sectors decoded) hands them as a FlatImage (flat_image.h:
// the bytes and the sectors that failed) to flatImageDrive (image_drive.h), which reads them
// with the FAT reader, as the archive and medium drives do.
class ReadOnlyDrive : public Drive {
  public:
    // DosError 70.
    std::filesystem::path hostFile(const DirPath& dir, const std::string& own) final;
    // EROFS for an open that writes, creates or truncates; else openForReading.
    int open(const DirPath& dir, const std::string& own, int flags) final;
    bool makeDir(const DirPath& dir, const std::string& own) final;
    std::optional<std::filesystem::path> hostDir(const DirPath& dir) final;
    // DosError 70; a disk image overrides it, the label being the one thing written into it.
    void writeLabel(const std::string& label, const std::string& dosName) override;

  protected:
    // Opens an entry for reading with those open(2) flags (none of them a write): a file
    // descriptor, or -1 with errno set.
    virtual int openForReading(const DirPath& dir, const std::string& own, int flags) = 0;
};

}  // namespace zebdex
