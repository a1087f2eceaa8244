#include "core/machine/child_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace zebdex {

namespace {
// Where the private directories are made: $TMPDIR when it is set, else the memory file
// system where the host has one (the copy of the file is written and read at once), else
// /tmp.
fs::path temporaryParent() {
    const char* set = std::getenv("TMPDIR");
    if (set && *set) return set;
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
}
}  // namespace

PrivateDir::PrivateDir(const char* prefix) {
    std::string pattern = (temporaryParent() / (std::string(prefix) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
}

PrivateDir::~PrivateDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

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

std::optional<std::string> readWholeFile(const fs::path& path, uint64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= limit)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0 || bytes.empty() || bytes.size() > limit) return std::nullopt;
    return bytes;
}

ToolRun runToolInDir(ChildProgram child, const fs::path& dir, int timeLimitMs, int stopFd) {
    int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet < 0) return ToolRun::Failed;
    // Its temporary files go to the private directory, and no settings file of the user's
    // changes how it reads.
    child.env.insert(child.env.end(),
                     {"TMPDIR=" + dir.string(), "HOME=" + dir.string(), "LC_ALL=C"});
    child.cwd = dir;
    child.stderrFd = quiet;
    if (child.stdinFd < 0) child.stdinFd = quiet;
    if (child.stdoutFd < 0) child.stdoutFd = quiet;
    pid_t pid = startChild(child);
    ::close(quiet);
    if (pid < 0) return ToolRun::Failed;
    std::optional<int> status = waitChildFor(pid, timeLimitMs, stopFd);
    if (!status) {
        kill(pid, SIGKILL);
        waitChild(pid);
        return ToolRun::TimedOut;
    }
    return *status == 0 ? ToolRun::Done : ToolRun::Failed;
}

}  // namespace zebdex
