// Loaded into the real zebdex (LD_PRELOAD) by the tests that kill it at a chosen moment or
// give it a full disk. An event is a rename or a removal of any file, or a write (fwrite,
// write, writev, pwrite, a truncation) to a regular file.
//
// ZEBDEX_PAUSE names the moment: "rename:NAME" (the program is about to rename the file
// NAME), "fwrite:NAME:N" (it is about to make its N-th fwrite to the file NAME),
// "write:NAME:N" (its N-th write of any kind to NAME) or "event:N" (it is about to make its
// N-th event). There the program creates the file named by ZEBDEX_PAUSED and waits to be
// killed; or, when ZEBDEX_CUT names "FILE:BYTES", cuts FILE (in the current directory) to
// that many bytes, as another program would, and goes on.
// ZEBDEX_TRACE names a file to which each event is appended as a line: "rename NAME",
// "remove NAME" or "write NAME".
// ZEBDEX_FULL names files, separated by commas, every write to which fails as on a full
// disk (ENOSPC).
//
// Only zebdex itself is watched: the programs it runs (the sort utility) load the shim
// too, and it leaves them alone; unless ZEBDEX_EVENTS names a file, which then numbers the
// events of zebdex and of every program it runs as one sequence (each event appends a byte
// to it), so that a moment can fall inside the archiver as well. The file ZEBDEX_PAUSED
// holds the number of the process held there.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool watched() {
    static const bool isWatched = [] {
        if (std::getenv("ZEBDEX_EVENTS")) return true;
        char path[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return false;
        path[length] = '\0';
        const char* slash = std::strrchr(path, '/');
        return std::strcmp(slash ? slash + 1 : path, "zebdex") == 0;
    }();
    return isWatched;
}

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The name of the regular file open as fd; empty for anything else (the terminal).
std::string regularFileName(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "";
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    return baseName(path);
}

std::string plan() {
    const char* text = std::getenv("ZEBDEX_PAUSE");
    return text ? text : "";
}

// True at the moment a "rename:" or "fwrite:" plan names, for a call of this kind on this
// file.
bool isTheNamedMoment(const char* call, const std::string& file) {
    static std::atomic<long> calls{0};
    const std::string text = plan();
    const std::string prefix = std::string(call) + ":";
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = text.substr(prefix.size());
    const size_t colon = rest.find(':');
    const std::string name = rest.substr(0, colon);
    if (strcasecmp(name.c_str(), file.c_str()) != 0) return false;
    const long wanted = colon == std::string::npos ? 1 : std::atol(rest.c_str() + colon + 1);
    return ++calls == wanted;
}

[[noreturn]] void waitToBeKilled() {
    if (const char* flag = std::getenv("ZEBDEX_PAUSED")) {
        static const WriteFunction write = real<WriteFunction>("write");
        const std::string pid = std::to_string(getpid());
        const std::string work = std::string(flag) + ".new";
        int fd = open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)write(fd, pid.data(), pid.size());
            close(fd);
            static auto next = real<int (*)(const char*, const char*)>("rename");
            (void)next(work.c_str(), flag);
        }
    }
    for (;;) pause();
}

// The moment ZEBDEX_PAUSE names has come.
void atTheMoment() {
    const char* cut = std::getenv("ZEBDEX_CUT");
    if (!cut) waitToBeKilled();
    const std::string text = cut;
    const size_t colon = text.rfind(':');
    static auto next = real<int (*)(const char*, off_t)>("truncate");
    if (colon != std::string::npos)
        (void)next(text.substr(0, colon).c_str(), std::atol(text.c_str() + colon + 1));
}

// The number of this event: counted in the process, or in the file ZEBDEX_EVENTS names.
long nextEventNumber() {
    static std::atomic<long> events{0};
    const char* shared = std::getenv("ZEBDEX_EVENTS");
    if (!shared) return ++events;
    const int fd = open(shared, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return ++events;
    static const WriteFunction write = real<WriteFunction>("write");
    struct stat st {};
    (void)flock(fd, LOCK_EX);
    const bool counted = write(fd, "x", 1) == 1 && fstat(fd, &st) == 0;
    close(fd);
    return counted ? static_cast<long>(st.st_size) : ++events;
}

// An event of zebdex: traced, and held there when it is the one ZEBDEX_PAUSE names.
void event(const char* kind, const std::string& file) {
    const long n = nextEventNumber();
    if (const char* trace = std::getenv("ZEBDEX_TRACE")) {
        static const WriteFunction write = real<WriteFunction>("write");
        const int fd = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string line = std::string(kind) + " " + file + "\n";
            (void)write(fd, line.data(), line.size());
            close(fd);
        }
    }
    const std::string text = plan();
    if (text.rfind("event:", 0) == 0 && std::atol(text.c_str() + 6) == n) atTheMoment();
}

// True when writes to this file fail as on a full disk.
bool isFull(const std::string& file) {
    const char* list = std::getenv("ZEBDEX_FULL");
    if (!list || file.empty()) return false;
    const std::string names = std::string(",") + list + ",";
    return names.find("," + file + ",") != std::string::npos;
}

// Before a write to fd: the event, and false (errno ENOSPC) when the disk is to be full.
bool mayWrite(int fd) {
    if (!watched()) return true;
    const std::string file = regularFileName(fd);
    if (file.empty()) return true;
    if (isTheNamedMoment("write", file)) atTheMoment();
    event("write", file);
    if (!isFull(file)) return true;
    errno = ENOSPC;
    return false;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (watched()) {
        if (isTheNamedMoment("rename", baseName(from))) atTheMoment();
        event("rename", baseName(from));
    }
    return next(from, to);
}

extern "C" int unlink(const char* path) {
    static auto next = real<int (*)(const char*)>("unlink");
    if (watched()) event("remove", baseName(path));
    return next(path);
}

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
    static auto next = real<int (*)(int, const char*, int)>("unlinkat");
    if (watched()) event("remove", baseName(path));
    return next(dirfd, path, flags);
}

extern "C" int remove(const char* path) {
    static auto next = real<int (*)(const char*)>("remove");
    if (watched()) event("remove", baseName(path));
    return next(path);
}

extern "C" int truncate(const char* path, off_t length) {
    static auto next = real<int (*)(const char*, off_t)>("truncate");
    if (watched()) event("write", baseName(path));
    return next(path, length);
}

extern "C" int ftruncate(int fd, off_t length) {
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    return mayWrite(fd) ? next(fd, length) : -1;
}

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (watched()) {
        const std::string file = regularFileName(fileno(stream));
        if (!file.empty() && isTheNamedMoment("fwrite", file)) atTheMoment();
        if (!mayWrite(fileno(stream))) return 0;
    }
    return next(data, size, count, stream);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const WriteFunction next = real<WriteFunction>("write");
    return mayWrite(fd) ? next(fd, data, size) : -1;
}

extern "C" ssize_t writev(int fd, const struct iovec* pieces, int count) {
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    return mayWrite(fd) ? next(fd, pieces, count) : -1;
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return mayWrite(fd) ? next(fd, data, size, offset) : -1;
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return mayWrite(fd) ? next(fd, data, size, offset) : -1;
}
