// Diskette images that Debian's libdsk reads (TeleDisk, CopyQM, CPCEMU DSK and EDSK),
// converted to a flat image by its dsktrans in a child process. libdsk is never linked into
// the suite: its readers crash on damaged files, so a damaged file costs a child, not the
// program. The child reads a copy of the file in a private directory, never the file itself
// (dsktrans opens its input for writing), writes the flat image into a file in memory, puts
// libdsk's unpacked temporary files in the private directory (under $TMPDIR when it is set,
// else /dev/shm or /tmp), and is killed when it runs too long or writes too much; the
// directory is removed whatever the child did.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zebdex {

// A diskette converts in a few hundredths of a second; a child still running after this is
// looping on a damaged file.
constexpr int kLibdskTimeLimitMs = 5000;

// The flat image of the file's bytes, read as libdsk's image type (a name dsktrans -types
// lists: "tele", "copyqm", "dsk", "edsk"); nullopt when dsktrans is missing, fails, is
// killed at the time limit, or writes nothing. A stop descriptor, once readable, kills the
// child at once as the time limit does (a conversion no longer wanted).
std::optional<std::string> convertWithLibdsk(std::string_view file, const std::string& type,
                                             int timeLimitMs = kLibdskTimeLimitMs, int stopFd = -1);

}  // namespace zebdex
