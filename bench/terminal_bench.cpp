// terminal_bench: the real zebdex in a terminal (tmux), started at its main menu. Option 1
// reads a folder of 100 000 files, timed from the Enter after the path to the label
// dialogue, beside `find -maxdepth 1 -printf '%f %s %TD\n'` and the same read on the
// scripted machine; option 2 sorts a catalog of 1 000 000 records, timed from the key to
// the menu's new file count, in turn with GNU sort alone on the same FILSORT, three times. All in
// one run; the ratios and the peak memory of zebdex are printed. The end of a timed step is seen by
// reading the screen back from tmux every 5 ms (and the few milliseconds tmux takes to answer).
//
//   terminal_bench [files] [records]     (default: 100000 1000000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/catalog_input.h"
#include "bench/folder_read.h"
#include "core/machine/command.h"
#include "support/config_records.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;
using zebdex::testing::TmuxSession;

namespace {

constexpr std::chrono::minutes kLongest{5};

// Waits until the text stands at row and column, looking every 5 ms.
bool waitClosely(const TmuxSession& tty, const std::string& text, int row, int col) {
    const auto deadline = Clock::now() + kLongest;
    while (tty.text(row, col, static_cast<int>(text.size())) != text) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The largest resident size of a process so far, in KiB (0 when it cannot be read).
long peakKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

TmuxSession::Options sessionIn(const fs::path& work, const std::string& drives) {
    return {.workDir = work,
            .env = {"ZEBDEX_DRIVES=" + drives, "ZEBDEX_LPT1=" + (work / "LPT1.PRN").string()},
            .term = "screen-256color",
            .program = {}};
}

// Says which screen did not come, and shows the one that is there.
bool fail(const TmuxSession& tty, const char* what) {
    std::fprintf(stderr, "terminal_bench: %s; the screen:\n", what);
    for (const std::string& line : tty.screen()) std::fprintf(stderr, "|%s|\n", line.c_str());
    return false;
}

// zebdex leaves the main menu with q; the peak memory it reached is printed first.
void quit(TmuxSession& tty, const char* what) {
    std::printf("%-34s peak memory of zebdex %ld KiB\n", what, peakKb(tty.pid()));
    tty.type("q");
    tty.waitForExit();
}

// Times a read of A: from the path prompt in two parts: from the Enter after the path to the
// label dialogue, and from the key that files the disk there (Enter after BENCH for a new
// volume, F10 for the update of a catalogued one) to the path prompt again. Negative when a
// screen does not come.
struct ReadTimes {
    double read = -1;
    double filed = -1;
};

ReadTimes readAndFile(TmuxSession& tty, const char* fileKey) {
    ReadTimes times;
    tty.type("a:");
    auto start = Clock::now();
    tty.press({"Enter"});
    if (!waitClosely(tty, "NO VOL/LABEL ON THIS DISK", 18, 41)) return times;
    times.read = secondsSince(start);
    tty.type("BENCH");
    start = Clock::now();
    tty.press({fileKey});
    const std::string dialogue = "NO VOL/LABEL ON THIS DISK";
    const auto deadline = Clock::now() + kLongest;
    while (tty.text(18, 41, static_cast<int>(dialogue.size())) == dialogue)
        if (Clock::now() >= deadline) return times;
    if (!waitClosely(tty, "ENTER DRIVE/PATH INFO:", 4, 5)) return times;
    times.filed = secondsSince(start);
    return times;
}

bool benchRead(long files) {
    const fs::path work = makeTempDir("terminal-bench-work");
    const fs::path scriptedWork = makeTempDir("terminal-bench-scripted");
    const fs::path floppy = makeTempDir("terminal-bench-disk");
    std::printf("making %ld files in %s\n", files, floppy.c_str());
    makeFolder(floppy, files);
    writeSortConfig(scriptedWork, "");
    std::ofstream(work / "ZEBDEX.CFG", std::ios::binary) << testing::cfgFile(
        testing::cfgRecord1(), "", "",
        testing::cfgRecord4(
            {.catalogName = "BENCH", .sortUtility = "sort", .parm1 = "<", .parm2 = ">"}));

    const double find = timeFind(floppy);
    const double scripted = timeZebread(scriptedWork, floppy, "<ENTER>A:<ENTER><ESC><ESC>");
    TmuxSession tty(sessionIn(work, "C=" + work.string() + ";A=" + floppy.string()));
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu");
    tty.type("1");
    if (!tty.waitForAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5))
        return fail(tty, "no toggle question");
    tty.press({"Enter"});
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5)) return fail(tty, "no path prompt");
    const ReadTimes first = readAndFile(tty, "Enter");
    if (first.filed < 0) return fail(tty, "no label dialogue or no path prompt after the read");

    std::printf("option 1, %ld files: terminal %.3f s, scripted %.3f s, find %.3f s\n", files,
                first.read, scripted, find);
    std::printf("%-34s terminal/find %.2f   scripted/find %.2f   terminal/scripted %.2f\n",
                "  ratios", first.read / find, scripted / find, first.read / scripted);

    // 1% changed: half of them deleted, as many new ones added.
    const long changed = files / 100;
    for (long n = 0; n < changed / 2; ++n) fs::remove(floppy / fileName(n * 200));
    for (long n = 0; n < changed / 2; ++n) makeFile(floppy / fileName(files + n), 10);
    const ReadTimes again = readAndFile(tty, "F10");
    if (again.filed < 0) return fail(tty, "no label dialogue or no path prompt after F10");
    const double firstWhole = first.read + first.filed, againWhole = again.read + again.filed;
    std::printf(
        "F10 with 1%% changed: terminal %.3f s (read %.3f s, update %.3f s), first read "
        "%.3f s (read %.3f s, new volume %.3f s)\n",
        againWhole, again.read, again.filed, firstWhole, first.read, first.filed);
    std::printf("%-34s F10/first read %.2f\n", "  ratio", againWhole / firstWhole);
    tty.press({"Escape"});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu after option 1");
    quit(tty, "  option 1");
    for (const fs::path& dir : {work, scriptedWork, floppy}) fs::remove_all(dir);
    return true;
}

// Option 2 and GNU sort alone are timed in turn, three times, zebdex started anew on the
// unsorted catalog each time; each pair's ratio is printed, then the medians.
bool benchSort(long records) {
    constexpr int kRuns = 3;
    const fs::path work = makeTempDir("terminal-bench-sort");
    SortRun sort(work);
    const long marked = writeCatalog(work / "UNSORTED.DTA", records);
    fs::copy_file(work / "UNSORTED.DTA", work / "FILCAT.DTA");
    sort.keepSortInput(work, work / "BENCH.IN");
    std::ofstream(work / "VOLIST", std::ios::binary) << "VOLUMES\r\n";

    PairedTimes times;
    for (int run = 1; run <= kRuns; ++run) {
        fs::copy_file(work / "UNSORTED.DTA", work / "FILCAT.DTA",
                      fs::copy_options::overwrite_existing);
        sort.writeConfig("sort");
        TmuxSession tty(sessionIn(work, "C=" + work.string()));
        if (!tty.waitForAt("ZEBDEX V3.0", 4, 8, kLongest)) return fail(tty, "no main menu");
        sync();  // each timed run starts with nothing left to write back
        const auto start = Clock::now();
        tty.type("2");
        if (!waitClosely(tty, numberItem(records - marked), 20, 69))
            return fail(tty, "no main menu with the sorted count");
        const double terminal = secondsSince(start);
        quit(tty, "  option 2");
        const double utility = sort.timeUtilityAlone();
        std::printf(
            "option 2, %ld records, run %d: terminal %.3f s, GNU sort alone %.3f s, "
            "ratio %.2f\n",
            records, run, terminal, utility, times.add(terminal, utility));
    }
    std::printf(
        "option 2, %ld records (%ld marked), median of %zu: terminal %.3f s, "
        "GNU sort alone %.3f s\n",
        records, marked, times.runs(), times.work(), times.tool());
    std::printf("%-34s terminal/sort %.2f\n", "  ratio (median)", times.ratio());
    fs::remove_all(work);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    const long records = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!TmuxSession::available()) {
        std::fprintf(stderr, "terminal_bench: tmux is not installed\n");
        return 1;
    }
    const bool ok = benchRead(files) && benchSort(records);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
