#include "core/machine/drives/libdsk_image.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/machine/process.h"

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// A diskette converts in a few hundredths of a second; a child still running after this is
// looping on a damaged file.
constexpr int kTimeLimitMs = 5000;
// No diskette's flat image is larger.
constexpr uint64_t kLargestOutput = 4 * 1024 * 1024;
constexpr uint64_t kMemoryLimit = 256 * 1024 * 1024;

// A directory of this process's own under the temporary directory, removed with all it
// holds when this ends.
class PrivateDir {
  public:
    PrivateDir() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "zebdex-dsk.XXXXXX").string();
        if (ec) pattern = "/tmp/zebdex-dsk.XXXXXX";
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

std::optional<std::string> readWholeFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= kLargestOutput)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0 || bytes.empty() || bytes.size() > kLargestOutput) return std::nullopt;
    return bytes;
}

// Runs dsktrans on in, writing out, with its messages kept off the terminal; true when it
// ended in time and well.
bool runDsktrans(const fs::path& dir, const fs::path& in, const fs::path& out,
                 const std::string& type) {
    static const std::optional<fs::path> program = findProgram("dsktrans");
    if (!program) return false;
    int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet < 0) return false;
    ChildProgram child;
    child.program = *program;
    // The type is always given: left to guess, libdsk takes names of its own for remote
    // and forked drives.
    child.args = {"-itype", type, "-otype", "raw", in.string(), out.string()};
    // Its temporary files go to the private directory, and no libdskrc of the user's
    // changes how it reads.
    child.env = {"TMPDIR=" + dir.string(), "HOME=" + dir.string(), "LC_ALL=C"};
    child.cwd = dir;
    child.stdinFd = child.stdoutFd = child.stderrFd = quiet;
    child.maxFileBytes = kLargestOutput + 1;
    child.maxMemoryBytes = kMemoryLimit;
    pid_t pid = startChild(child);
    ::close(quiet);
    if (pid < 0) return false;
    std::optional<int> status = waitChildFor(pid, kTimeLimitMs);
    if (!status) {
        kill(pid, SIGKILL);
        waitChild(pid);
        return false;
    }
    return *status == 0;
}
}  // namespace

std::optional<std::string> convertWithLibdsk(std::string_view file, const std::string& type) {
    PrivateDir dir;
    if (dir.path().empty()) return std::nullopt;
    const fs::path in = dir.path() / "in", out = dir.path() / "out";
    if (!writeNewFile(in, file) || !runDsktrans(dir.path(), in, out, type)) return std::nullopt;
    return readWholeFile(out);
}

}  // namespace zebdex
