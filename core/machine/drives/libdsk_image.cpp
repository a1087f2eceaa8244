#include "core/machine/drives/libdsk_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/machine/drives/drive.h"
#include "core/machine/process.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// No diskette's flat image is larger.
constexpr uint64_t kLargestOutput = 4 * 1024 * 1024;
constexpr uint64_t kMemoryLimit = 256 * 1024 * 1024;

// Where the private directories are made: $TMPDIR when it is set, else the memory file
// system where the host has one (the copy of the file is written and read at once), else
// /tmp.
fs::path temporaryParent() {
    const char* set = std::getenv("TMPDIR");
    if (set && *set) return set;
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
}

// A directory of this process's own, removed with all it holds when this ends.
class PrivateDir {
  public:
    PrivateDir() {
        std::string pattern = (temporaryParent() / "zebdex-dsk.XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool writeNewFile(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = true;
    while (written && !bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        written = n > 0;
        if (written) bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ::close(fd) == 0 && written;
}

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
// which it does not read otherwise), its messages kept off the terminal; true when it ended
// in time and well, and was not stopped.
bool runDsktrans(const fs::path& dir, const fs::path& in, int out, const std::string& type,
                 int timeLimitMs, int stopFd) {
    const std::optional<fs::path> program = findProgram("dsktrans");
    if (!program) return false;
    int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet < 0) return false;
    ChildProgram child;
    child.program = *program;
    // The type is always given: left to guess, libdsk takes names of its own for remote
    // and forked drives.
    // -noformat: the output is not first filled track by track, which every sector then
    // overwrites (a quarter of the conversion's time).
    child.args = {"-noformat", "-itype", type, "-otype", "raw", in.string(), "/proc/self/fd/0"};
    // Its temporary files go to the private directory, and no libdskrc of the user's
    // changes how it reads.
    child.env = {"TMPDIR=" + dir.string(), "HOME=" + dir.string(), "LC_ALL=C"};
    child.cwd = dir;
    child.stdinFd = out;
    child.stdoutFd = child.stderrFd = quiet;
    child.maxFileBytes = kLargestOutput + 1;
    child.maxMemoryBytes = kMemoryLimit;
    pid_t pid = startChild(child);
    ::close(quiet);
    if (pid < 0) return false;
    std::optional<int> status = waitChildFor(pid, timeLimitMs, stopFd);
    if (!status) {
        kill(pid, SIGKILL);
        waitChild(pid);
        return false;
    }
    return *status == 0;
}
}  // namespace

std::optional<std::string> convertWithLibdsk(std::string_view file, const std::string& type,
                                             int timeLimitMs, int stopFd) {
    PrivateDir dir;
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
