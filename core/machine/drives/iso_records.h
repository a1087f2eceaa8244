// The few things of an ISO 9660 disc that libarchive does not give, read from the disc
// itself: the volume identifier of the primary volume descriptor, and each entry's hidden
// flag, recording date and place in its directory, as the directory records hold them.
// Every extent is checked against the image, and a directory met twice (a cycle) or a tree
// deeper or larger than any disc holds is damage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zebdex {

struct IsoRecord {
    bool directory = false;
    bool hidden = false;
    uint16_t date = 0;  // DOS packed date and time of the recording date as stored
    uint16_t time = 0;
    uint64_t order = 0;   // the record's place on the disc: directories are in name order
    bool listed = false;  // set by a reader of the disc that met the entry
};

struct IsoDisc {
    std::string volumeId;  // blanks trimmed
    // By path from the root: names as isoPathKey gives them, joined with "/".
    std::unordered_map<std::string, IsoRecord> records;
};

// True when the file open on fd has the signature of an ISO 9660 volume.
bool hasIsoSignature(int fd);
// The disc in the image open on fd; nullopt when it holds no primary volume descriptor or
// its directories are damaged.
std::optional<IsoDisc> readIsoDisc(int fd);

// An ISO 9660 name as DOS was shown it: the version (";1") dropped, then a trailing dot,
// upper case.
std::string isoDosForm(std::string_view name);

}  // namespace zebdex
