#include "core/machine/drives/libdsk_image.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/machine/child_tool.h"
#include "core/machine/drives/drive.h"
#include "core/machine/process.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// No diskette's flat image is larger.
constexpr uint64_t kLargestOutput = 4 * 1024 * 1024;
constexpr uint64_t kMemoryLimit = 256 * 1024 * 1024;

// The bytes the child wrote into the memory file.
std::optional<std::string> readMemoryFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > kLargestOutput)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    if (!readFileAt(fd, 0, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

// Runs dsktrans on in, writing the flat image into the memory file out (its standard input,
// which it does not read otherwise); true when it ended in time and well, and was not
// stopped.
bool runDsktrans(const fs::path& dir, const fs::path& in, int out, const std::string& type,
                 int timeLimitMs, int stopFd) {
    const std::optional<fs::path> program = findHostTool("dsktrans");
    if (!program) return false;
    ChildProgram child;
    child.program = *program;
    // The type is always given: left to guess, libdsk takes names of its own for remote
    // and forked drives.
    // -noformat: the output is not first filled track by track, which every sector then
    // overwrites (a quarter of the conversion's time).
    child.args = {"-noformat", "-itype", type, "-otype", "raw", in.string(), "/proc/self/fd/0"};
    child.stdinFd = out;
    child.maxFileBytes = kLargestOutput + 1;
    child.maxMemoryBytes = kMemoryLimit;
    return runToolInDir(child, dir, timeLimitMs, stopFd) == ToolRun::Done;
}
}  // namespace

std::optional<std::string> convertWithLibdsk(std::string_view file, const std::string& type,
                                             int timeLimitMs, int stopFd) {
    PrivateDir dir("zebdex-dsk");
    if (dir.path().empty()) return std::nullopt;
    const fs::path in = dir.path() / "in";
    int out = memfd_create("diskette", MFD_CLOEXEC);
    if (out < 0) return std::nullopt;
    std::optional<std::string> image;
    if (writeNewFile(in, file) && runDsktrans(dir.path(), in, out, type, timeLimitMs, stopFd))
        image = readMemoryFile(out);
    ::close(out);
    return image;
}

}  // namespace zebdex
