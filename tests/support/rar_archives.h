// RAR archives written for tests, where no tool of Debian writes one: the members stored
// (not compressed), in the RAR 4 block format (as RAR 1.5 to 4.x write it) or the RAR 5
// format, every header and every file with its CRC.
#pragma once

#include <string>
#include <vector>

namespace zebdex::testing {

enum class RarFormat { Rar4, Rar5 };

// A member's date: RAR 4 keeps it as a DOS date and time (local), RAR 5 as Unix time (this
// one read as UTC), so that both read back alike in UTC. Seconds even, as DOS keeps them.
struct RarDate {
    int year = 2001, month = 2, day = 3, hour = 15, minute = 4, second = 6;
};

struct RarMember {
    std::string path;   // "/" between names
    std::string bytes;  // a file's contents
    RarDate date{};
    bool directory = false;
};

// The bytes of an archive of the members, in their order, as a Windows host writes them.
std::string rarArchive(RarFormat format, const std::vector<RarMember>& members);

}  // namespace zebdex::testing
