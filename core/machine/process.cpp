#include "core/machine/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/machine/dosname.h"

extern char** environ;

namespace zebdex {

namespace {
bool isExecutableFile(const std::filesystem::path& path) {
    // Directories usually carry the execute bit too, hence the test for a regular file.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A file of this name in dir, the exact name first, then any name equal without case.
std::optional<std::filesystem::path> findInDir(const std::filesystem::path& dir,
                                               const std::string& name) {
    if (isExecutableFile(dir / name)) return dir / name;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return std::nullopt;
    std::string wanted = upperAscii(name);
    while (dirent* e = readdir(d.get())) {
        // A match that is not executable is passed over and the scan goes on, as several names may
        // differ only in case.
        if (upperAscii(e->d_name) == wanted && isExecutableFile(dir / e->d_name))
            return dir / e->d_name;
    }
    return std::nullopt;
}

// The name as given comes first, then without its DOS extension: "Sort.exe" gives "Sort.exe" and
// "Sort". A bare ".EXE" is not cut, so no empty name results.
std::vector<std::string> namesToTry(const std::string& name) {
    std::vector<std::string> names{name};
    std::string upper = upperAscii(name);
    for (const char* ext : {".EXE", ".COM", ".BAT"}) {
        if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ext) == 0)
            names.push_back(name.substr(0, name.size() - 4));
    }
    return names;
}

// The pointers lead into the given strings, which must stay alive and unchanged while the result
// is used. execve needs the closing null.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Every signal the suite catches, and those it ignores for itself, set back to the default
// action. Until then every signal is blocked: the child shares the suite's memory, where
// no handler of the suite may run.
void defaultSignals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_DFL) continue;
        const bool ignoredForTheSuite =
            sig == SIGPIPE || sig == SIGINT || sig == SIGQUIT || sig == SIGTERM || sig == SIGCHLD;
        if (now.sa_handler != SIG_IGN || ignoredForTheSuite) signal(sig, SIG_DFL);
    }
}

// In the child between vfork and exec only async-signal-safe calls are made, and nothing
// of the suite's memory is changed but this call's own frames.
bool setUpChild(const ChildProgram& child, const char* terminalPath) {
    defaultSignals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int terminal = -1;
    if (terminalPath) {
        // A session leader's first terminal becomes its controlling terminal.
        if (setsid() < 0) return false;
        terminal = open(terminalPath, O_RDWR | O_CLOEXEC);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) < 0) return false;
    }
    auto orTerminal = [terminal](int fd) { return fd >= 0 ? fd : terminal; };
    int fds[3] = {orTerminal(child.stdinFd), orTerminal(child.stdoutFd),
                  orTerminal(child.stderrFd)};
    // A source that is itself one of 0-2 is first moved out of the way: otherwise a dup2
    // below may overwrite it before it is used, or leave it close-on-exec.
    for (int& fd : fds)
        if (fd >= 0 && fd <= 2 && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) return false;
    for (int i = 0; i < 3; ++i)
        if (fds[i] >= 0 && dup2(fds[i], i) < 0) return false;
    auto limit = [](int resource, uint64_t bytes) {
        rlimit r{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        return bytes == 0 || setrlimit(resource, &r) == 0;
    };
    if (!limit(RLIMIT_FSIZE, child.maxFileBytes) || !limit(RLIMIT_AS, child.maxMemoryBytes))
        return false;
    return child.cwd.empty() || chdir(child.cwd.c_str()) == 0;
}

[[noreturn]] void execChild(const ChildProgram& child, const char* terminal, char* const* argv,
                            char* const* envp, int errorPipe) {
    // execve returns only on failure, so the lines below serve a failed setup and a failed exec
    // alike.
    if (setUpChild(child, terminal)) execve(child.program.c_str(), argv, envp);
    int err = errno;
    ssize_t ignored = write(errorPipe, &err, sizeof err);
    (void)ignored;
    // _exit, not exit: the forked copy must not flush the parent's stdio buffers or run its exit
    // handlers.
    _exit(127);
}
}  // namespace

pid_t startChild(const ChildProgram& child, const std::string& terminal) {
    std::vector<std::string> argStrings{child.program.string()};
    argStrings.insert(argStrings.end(), child.args.begin(), child.args.end());
    std::vector<std::string> envStrings = child.env;
    std::vector<char*> argv = cStrings(argStrings);
    std::vector<char*> envp = cStrings(envStrings);

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
    // vfork: the child runs in this process's memory, this thread waiting, until it starts
    // the program; none of the memory is copied, however large the suite has grown.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = vfork();
    if (pid == 0)
        execChild(child, terminal.empty() ? nullptr : terminal.c_str(), argv.data(), envp.data(),
                  errorPipe[1]);
    const int vforkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = vforkError;
    close(errorPipe[1]);
    if (pid < 0) {
        int err = errno;
        close(errorPipe[0]);
        errno = err;
        return -1;
    }
    int childErr = 0;
    ssize_t got;
    do {
        got = read(errorPipe[0], &childErr, sizeof childErr);
    } while (got < 0 && errno == EINTR);
    close(errorPipe[0]);
    if (got > 0) {
        waitChild(pid);
        errno = childErr;
        return -1;
    }
    return pid;
}

namespace {
// A child killed by signal 9 gives 137.
int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
}  // namespace

// Collects the child, so a pid is waited for once; when waitpid finds no such child the result is
// 127.
int waitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    return exitStatus(status);
}

// A returned value means that the child has been collected and its pid must not be waited for
// again.
std::optional<int> childEnded(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;
    return got < 0 ? 127 : exitStatus(status);
}

std::optional<int> waitChildFor(pid_t pid, int milliseconds, int stopFd) {
    // A descriptor of the process that becomes readable when it ends: waited on without a
    // poll loop. Where the kernel has none, the wait is for the end alone.
    int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) return waitChild(pid);
    pollfd waited[2] = {{process, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready;
    do {
        ready = poll(waited, stopFd >= 0 ? 2 : 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    close(process);
    if (ready == 0 || (waited[0].revents == 0 && waited[1].revents != 0)) return std::nullopt;
    return waitChild(pid);
}

namespace {
// The first file that find names in a directory of PATH, in their order; an empty entry (the
// current directory) is not searched.
template <class Find>
std::optional<std::filesystem::path> firstOnPath(Find&& find) {
    const char* pathVar = std::getenv("PATH");
    std::string path = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        if (std::optional<std::filesystem::path> found = find(dir)) return found;
    }
    return std::nullopt;
}

// A name with a "/" as it is, when it is an executable file.
std::optional<std::filesystem::path> asGiven(const std::string& name) {
    if (isExecutableFile(name)) return std::filesystem::path(name);
    return std::nullopt;
}
}  // namespace

std::optional<std::filesystem::path> findProgram(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return asGiven(name);
    for (const std::string& candidate : namesToTry(name)) {
        if (auto found =
                firstOnPath([&](const std::string& dir) { return findInDir(dir, candidate); }))
            return found;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findHostTool(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return asGiven(name);
    return firstOnPath([&](const std::string& dir) -> std::optional<std::filesystem::path> {
        std::filesystem::path file = std::filesystem::path(dir) / name;
        if (isExecutableFile(file)) return file;
        return std::nullopt;
    });
}

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& assignments) {
    std::vector<std::string> env = environment();
    for (const std::string& assignment : assignments) {
        // The key keeps its "=", so that setting LC_ALL does not remove a variable whose name
        // merely begins that way.
        std::string key = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(env,
                      [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
        env.push_back(assignment);
    }
    return env;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the word's text so that "" yields an empty word. A quote may also
    // open inside a word: a"b c"d is the one word ab cd.
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace zebdex
