// Host-side file helpers for tests: whole files read and written byte for byte, their write
// times set, the DOS error number an action raises, and the output of a shell command.
#pragma once

#include <sys/resource.h>
#include <utime.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/machine/dos_error.h"

namespace zebdex::testing {

inline std::string readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sets a host file's last-write time to noon (local time) of the given day.
inline void setWriteTime(const std::filesystem::path& path, int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    const utimbuf times{t, t};
    utime(path.c_str(), &times);
}

inline void writeHostFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The error number of the DosError the action raises; 0 when it raises none.
inline int dosErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DosError& e) {
        return e.code();
    }
    return 0;
}

// What a shell command line prints on its standard output.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    while (pipe && !std::feof(pipe.get())) {
        size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get());
        if (n == 0) break;
        out.append(buffer, n);
    }
    return out;
}

// While it lives, files of this process cannot grow past a few hundred bytes: a write
// beyond fails as on a full disk (the signal that would end the process is ignored).
class FileSizeLimit {
  public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = 300;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace zebdex::testing
