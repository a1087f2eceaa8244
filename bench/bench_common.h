// What the benchmarks share: the clock, scratch folders, and a ZEBDEX that ends the run.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
// run after run, and their medians.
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

  private:
    std::vector<double> works_, tools_, ratios_;
};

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
