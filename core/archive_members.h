// What an archive on the media holds: its members' paths, sizes, dates and kinds, listed
// without extracting anything. The formats of the era that libarchive reads (ZIP, LZH, 7z,
// CAB, RAR, tar and its compressions) are read in process; ARC, PAK, ARJ and ZOO, which it
// does not read, by Debian's unar (lsar -j) in a child with a time limit, on a copy of the
// file in a private directory that lasts for the listing only. Which it is is known from
// the file's first bytes, never from its name: a text file named .ZIP lists nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

struct ArchiveMember {
    std::string path;  // as stored, in UTF-8 (a name in code page 437 converted)
    std::optional<uint64_t> size;
    std::string date;  // "YYYY-MM-DD HH:MM" as the archive's clock had it; empty when none
    bool directory = false;
};

// How a file is listed, known from its first bytes.
enum class ArchiveKind { None, Libarchive, Unar };

// The bytes archiveKindOf looks at (a tar header's "ustar" ends at 262).
inline constexpr size_t kArchiveHeadBytes = 262;
ArchiveKind archiveKindOf(std::string_view head);

// Why an archive gave no members.
enum class ListingFailure { None, Damaged, Encrypted, TimedOut };

struct ArchiveListing {
    std::vector<ArchiveMember> members;
    ListingFailure failure = ListingFailure::None;
};

// Lists the archive open on fd (which is taken and closed). A damaged archive, one whose
// members' headers are encrypted, or one whose lister fails, gives no members and says why;
// one whose members' data alone is encrypted lists them as any other.
ArchiveListing listArchive(int fd, ArchiveKind kind);

}  // namespace zebdex
