// The few things of an ISO 9660 disc that libarchive does not give, read from the disc
// itself: the volume identifier of the primary volume descriptor, and each entry's hidden
// flag, recording date, data length and place in its directory, as the directory records
// hold them.
// Every extent is checked against the image, and a directory met twice (a cycle) or a tree
// deeper or larger than any disc holds is damage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

struct IsoRecord {
    std::string name;  // as isoDosForm gives it
    bool directory = false;
    bool hidden = false;
    uint16_t date = 0;  // DOS packed date and time of the recording date as stored
    uint16_t time = 0;
    uint64_t size = 0;      // of a file: the data length of its extents, as DOS was shown it
    uint32_t contents = 0;  // of a directory: the index of its IsoDirectory
    // Of a file whose data lies in the image in one piece (one extent, not interleaved):
    // where it begins; kInPieces otherwise.
    static constexpr uint64_t kInPieces = UINT64_MAX;
    uint64_t offset = kInPieces;
};

// One directory's records (a further extent of a file left out) in the order the disc
// holds them, which is the order DOS lists them in.
struct IsoDirectory {
    std::vector<IsoRecord> records;
    std::vector<uint32_t> byName;  // record indices in name order, equal names in disc order
    bool uniqueNames = true;
};

struct IsoDisc {
    std::string volumeId;                   // blanks trimmed
    std::vector<IsoDirectory> directories;  // the root first
    size_t records = 0;                     // in all directories

    // The index of the record of an ISO 9660 name (by its DOS form, isoDosForm) in a
    // directory; of two records of one name the later; nullopt when there is none. guess:
    // the record it is likely to be, looked at first (libarchive lists a disc mostly in
    // record order).
    std::optional<uint32_t> find(uint32_t directory, std::string_view isoName,
                                 uint32_t guess) const;
};

// True when the file open on fd has the signature of an ISO 9660 volume.
bool hasIsoSignature(int fd);
// The disc in the image open on fd; nullopt when it holds no primary volume descriptor or
// its directories are damaged.
std::optional<IsoDisc> readIsoDisc(int fd);

// An ISO 9660 name as DOS was shown it: the version (";1") dropped, then a trailing dot,
// upper case.
std::string isoDosForm(std::string_view name);
// The name with the version and the trailing dot dropped, not yet upper case.
std::string_view isoNameStem(std::string_view name);

}  // namespace zebdex
