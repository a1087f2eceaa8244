// Loaded into the real zebdex (LD_PRELOAD) by the tests that kill it at a chosen moment.
// ZEBDEX_PAUSE names the moment: "rename:NAME" (the program is about to rename the file
// NAME) or "fwrite:NAME:N" (it is about to make its N-th write to the file NAME). There
// the program creates the file named by ZEBDEX_PAUSED and waits to be killed.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// True at the moment ZEBDEX_PAUSE names, for a call of this kind on this file.
bool isTheMoment(const char* call, const std::string& file) {
    static long calls = 0;
    const char* pausePlan = std::getenv("ZEBDEX_PAUSE");
    if (!pausePlan) return false;
    const std::string text = pausePlan;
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
        int fd = open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
    for (;;) pause();
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (isTheMoment("rename", baseName(from))) waitToBeKilled();
    return next(from, to);
}

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    const char* pausePlan = std::getenv("ZEBDEX_PAUSE");
    if (pausePlan && std::strncmp(pausePlan, "fwrite:", 7) == 0) {
        char link[64], path[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
        const ssize_t length = readlink(link, path, sizeof path - 1);
        if (length > 0) {
            path[length] = '\0';
            if (isTheMoment("fwrite", baseName(path))) waitToBeKilled();
        }
    }
    return next(data, size, count, stream);
}
