// Outside tools run on a copy of a file: the copy lives in a private directory under the
// temporary directory for the time of the run only, the tool's messages are kept off the
// terminal, and a tool that runs too long is killed. Used for the formats read by Debian's
// tools rather than by the suite (libdsk's diskette images, unar's archives), whose readers
// may crash or loop on damaged files: such a file costs a child, not the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine/process.h"

namespace zebdex {

// A directory of this process's own under $TMPDIR (else /dev/shm, else /tmp), removed with
// all it holds when this ends.
class PrivateDir {
  public:
    explicit PrivateDir(const char* prefix);
    ~PrivateDir();
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    // Empty when it could not be made.
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Writes a file that must not exist yet; false on any failure.
bool writeNewFile(const std::filesystem::path& path, std::string_view bytes);
// The whole file, if it holds at most limit bytes; nullopt when it cannot be read, is
// empty or is larger.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, uint64_t limit);

// Runs the child in dir (its working, home and temporary directory), its messages on
// /dev/null, its input and output where child.stdinFd and stdoutFd say (/dev/null for -1);
// killed after timeLimitMs, or as soon as stopFd (when not -1) becomes readable.
enum class ToolRun { Done, Failed, TimedOut };  // Done: ended in time with status 0
ToolRun runToolInDir(ChildProgram child, const std::filesystem::path& dir, int timeLimitMs,
                     int stopFd = -1);

}  // namespace zebdex
