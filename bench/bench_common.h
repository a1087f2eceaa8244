// What the benchmarks share: the clock, scratch folders, and a ZEBDEX that ends the run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/config.h"
#include "core/machine/dos.h"

namespace zebdex::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory in KiB of this process (RUSAGE_SELF) or of its largest waited-for
// child (RUSAGE_CHILDREN).
inline long maxRssKb(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// The middle value (of an even count, the upper middle one).
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The times of a piece of work and of the plain tool it is measured against, taken in turn
// run after run, and their medians and ranges.
class PairedTimes {
  public:
    // The times of one run; returns their ratio.
    double add(double work, double tool) {
        works_.push_back(work);
        tools_.push_back(tool);
        ratios_.push_back(work / tool);
        return ratios_.back();
    }
    size_t runs() const { return ratios_.size(); }
    double work() const { return median(works_); }
    double tool() const { return median(tools_); }
    double ratio() const { return median(ratios_); }
    double lowestRatio() const { return *std::min_element(ratios_.begin(), ratios_.end()); }
    double highestRatio() const { return *std::max_element(ratios_.begin(), ratios_.end()); }

    // One line: the medians of the pairs and the range of their ratios.
    void print(const std::string& what) const {
        if (ratios_.empty()) return;
        std::printf("%s: median of %zu pairs: whole %.3f s, tool %.3f s, ratio %.2f (%.2f-%.2f)\n",
                    what.c_str(), runs(), work(), tool(), ratio(), lowestRatio(), highestRatio());
    }

  private:
    std::vector<double> works_, tools_, ratios_;
};

// How many pairs each comparison takes.
constexpr int kPairs = 3;

// Times the whole job and the plain tool in turn, `pairs` times, the one that goes first
// alternating, so that both see the same moments of a machine shared with other work; each
// function returns the seconds it measured. Prints each pair, then the medians and range.
template <class Work, class Tool>
PairedTimes timeInTurn(const std::string& what, int pairs, Work&& work, Tool&& tool) {
    PairedTimes times;
    for (int pair = 1; pair <= pairs; ++pair) {
        double whole = 0, plain = 0;
        if (pair % 2 == 1) {
            whole = work();
            plain = tool();
        } else {
            plain = tool();
            whole = work();
        }
        std::printf("%s, pair %d: whole %.3f s, tool %.3f s, ratio %.2f\n", what.c_str(), pair,
                    whole, plain, times.add(whole, plain));
    }
    times.print(what);
    std::fflush(stdout);
    return times;
}

// The wall time of a shell command; its output is the command's own to redirect.
// Runs one program with no shell: args[0] looked up on the PATH, setting (NAME=value
// strings) added to its environment, its output written to `out`. The plain tool timed so
// costs only its own start (a shell would add a millisecond or so to each run). Prints a
// line when it cannot start or ends otherwise than with `status`. peakKb, when given, gets
// the program's largest resident size.
inline double timeProgram(std::initializer_list<std::string> args,
                          const std::string& out = "/dev/null", int status = 0,
                          std::initializer_list<std::string> setting = {}, long* peakKb = nullptr) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& s : setting) envp.push_back(const_cast<char*>(s.c_str()));
    for (char** e = ::environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = -1;
    int ended = -1;
    rusage usage{};
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        wait4(pid, &ended, 0, &usage);
    if (peakKb) *peakKb = usage.ru_maxrss;
    const double seconds = secondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    if (ended == -1 || !WIFEXITED(ended) || WEXITSTATUS(ended) != status)
        std::fprintf(stderr, "failed: %s\n", argv[0]);
    return seconds;
}

inline double timeShell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return secondsSince(start);
}

// A path as one word of a shell command (the scratch folders hold no quote).
inline std::string shellWord(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// A digest of a file's bytes (FNV-1a), printed so that runs before and after a change can
// show the files they wrote are the same.
inline uint64_t fileDigest(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    uint64_t hash = 14695981039346656037ull;
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

inline void printDigest(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        std::printf("  %s: absent\n", file.filename().c_str());
        return;
    }
    std::printf("  %s: %ju bytes, digest %016jx\n", file.filename().c_str(),
                static_cast<uintmax_t>(size), static_cast<uintmax_t>(fileDigest(file)));
}

// The largest resident size of a process so far (VmHWM), in KiB; 0 when it cannot be read.
inline long peakKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Starts a process's largest resident size again from its present size, so that the peak
// of one step can be told from the steps before it.
inline void resetPeak(int pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// A new empty folder under the temporary directory, named after the tag.
inline std::filesystem::path makeTempDir(const char* tag) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// ZEBDEX.CFG in work: the catalog BENCH with this sort flag, sorted with `sort < in > out`.
inline void writeSortConfig(const std::filesystem::path& work, const std::string& catalogUnsorted) {
    Dos dos(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    Config config;
    config.catalogUnsorted = catalogUnsorted;
    config.catalogName = "BENCH";
    config.sortUtility = "sort";
    config.sortParm1 = "<";
    config.sortParm2 = ">";
    std::string marker;
    configFile(dos, config, kConfigWrite, 1, marker);
    configFile(dos, config, kConfigWrite, 4, marker);
}

// The main program's stand-in: reaching it ends the run.
class MenuStandIn : public Program {
  public:
    using Program::Program;
    void run() override {}
};

}  // namespace zebdex::bench
