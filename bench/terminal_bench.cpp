// terminal_bench: the real zebdex in a terminal (tmux), started at its main menu, each step
// timed from the key to the screen that ends it, seen by reading the screen back from tmux
// every 5 ms (and the few milliseconds tmux takes to answer).
// - Option 1 reads a folder of 100 000 files as a new volume, from the Enter after the path
//   to the path prompt again (the read and its filing), against the plain tool's listing
//   `find -maxdepth 1 -printf '%f %s %T@\n'`; then, with 1% of its files changed, the same
//   folder is read and filed with F10 as an update of that volume, against find on it. Three pairs,
//   each in a new zebdex on an empty catalog; the peak memory of zebdex in each step (the new read,
//   the F10) is printed.
// - Option 2 sorts a catalog of 1 000 000 records, from the key to the menu's new file
//   count, against GNU sort alone on the same FILSORT; three pairs.
// - ESC during a ZEBLIST search of the sorted catalog for a text in no record: from the key
//   to the search menu seen, three times.
// Each comparison prints its pairs, then the medians and the range of the ratios.
//
//   terminal_bench [files] [records] [zebdex]
//   (default: 100000 1000000, the zebdex of the build; another binary keeps a long run
//   apart from builds made meanwhile)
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
#include "bench/tmux_wait.h"
#include "core/machine/command_interpreter.h"
#include "core/number_text.h"
#include "support/config_records.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;
using zebdex::testing::TmuxSession;

namespace {

constexpr std::chrono::minutes kLongest{5};

// zebdex: the binary to run, empty for the build's.
TmuxSession::Options sessionIn(const fs::path& work, const std::string& drives,
                               const std::string& zebdex) {
    return {.workDir = work,
            .env = {"ZEBDEX_DRIVES=" + drives, "ZEBDEX_LPT1=" + (work / "LPT1.PRN").string()},
            .term = "screen-256color",
            .program = zebdex};
}

// Says which screen did not come, and shows the one that is there.
bool fail(const TmuxSession& tty, const char* what) {
    std::fprintf(stderr, "terminal_bench: %s; the screen:\n", what);
    for (const std::string& line : tty.screen()) std::fprintf(stderr, "|%s|\n", line.c_str());
    return false;
}

// Times a read from the path prompt, from the Enter after the path to the path prompt
// again: the read, then the label BENCH typed in the label dialogue and the key that files
// the disk there (Enter for a new volume, F10 for the update of a catalogued one). The peak
// memory of zebdex during the step goes to peak. Negative when a screen does not come.
double readAndFile(TmuxSession& tty, const char* path, const char* fileKey, long& peak) {
    tty.type(path);
    resetPeak(tty.pid());
    const auto start = Clock::now();
    tty.press({"Enter"});
    if (!waitClosely(tty, "NO VOL/LABEL ON THIS DISK", 18, 41)) return -1;
    tty.type("BENCH");
    tty.press({fileKey});
    const std::string dialogue = "NO VOL/LABEL ON THIS DISK";
    const auto deadline = Clock::now() + kLongest;
    while (tty.text(18, 41, static_cast<int>(dialogue.size())) == dialogue)
        if (Clock::now() >= deadline) return -1;
    if (!waitClosely(tty, "ENTER DRIVE/PATH INFO:", 4, 5)) return -1;
    const double seconds = secondsSince(start);
    peak = std::max(peak, peakKb(tty.pid()));
    return seconds;
}

// One zebdex on the empty catalog in work: the new read of A:, then, with 1% of its files
// changed (and the plain tool's listing of it so changed timed), the F10 of A:. The folder
// is as it was made again at the end.
bool readBoth(const std::string& zebdex, const fs::path& work, const fs::path& floppy, long files,
              double& read, double& update, double& findUpdate, long& readPeak, long& updatePeak) {
    TmuxSession tty(sessionIn(work, "C=" + work.string() + ";A=" + floppy.string(), zebdex));
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu");
    if (const char* missing = toPathPrompt(tty)) return fail(tty, missing);
    read = readAndFile(tty, "a:", "Enter", readPeak);
    if (read < 0) return fail(tty, "no label dialogue or no path prompt after the read");
    changeOnePercent(floppy, files);
    findUpdate = timeFind(floppy);
    update = readAndFile(tty, "a:", "F10", updatePeak);
    undoOnePercent(floppy, files);
    if (update < 0) return fail(tty, "no label dialogue or no path prompt after F10");
    tty.press({"Escape"});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu after option 1");
    tty.type("q");
    tty.waitForExit();
    return true;
}

bool benchRead(long files, const std::string& zebdex) {
    const fs::path empty = makeTempDir("terminal-bench-empty");
    const fs::path work = makeTempDir("terminal-bench-work");
    const fs::path floppy = makeTempDir("terminal-bench-disk");
    std::printf("making %ld files in %s\n", files, floppy.c_str());
    makeFolder(floppy, files);
    std::ofstream(empty / "ZEBDEX.CFG", std::ios::binary) << testing::cfgFile(
        testing::cfgRecord1(), "", "",
        testing::cfgRecord4(
            {.catalogName = "BENCH", .sortUtility = "sort", .parm1 = "<", .parm2 = ">"}));

    PairedTimes reads, updates;
    long readPeak = 0, updatePeak = 0;
    for (int pair = 1; pair <= kPairs; ++pair) {
        double findRead = 0, findUpdate = 0, read = 0, update = 0;
        if (pair % 2 == 0) findRead = timeFind(floppy);
        fs::remove_all(work);
        fs::copy(empty, work);
        if (!readBoth(zebdex, work, floppy, files, read, update, findUpdate, readPeak, updatePeak))
            return false;
        if (pair % 2 == 1) findRead = timeFind(floppy);
        std::printf(
            "option 1, %ld files, pair %d: new volume %.3f s, find %.3f s, ratio %.2f; "
            "F10 with 1%% changed %.3f s, find %.3f s, ratio %.2f\n",
            files, pair, read, findRead, reads.add(read, findRead), update, findUpdate,
            updates.add(update, findUpdate));
    }
    reads.print("option 1, new volume / find");
    updates.print("option 1, F10 with 1% changed / find");
    std::printf("  F10 against the new volume (medians) %.2f\n", updates.work() / reads.work());
    std::printf("  peak memory of zebdex: new volume %ld KiB, F10 %ld KiB\n", readPeak, updatePeak);
    for (const char* name : {"FILCAT.DTA", "VOLIST", "SEARCH.PTR"}) printDigest(work / name);
    for (const fs::path& dir : {empty, work, floppy}) fs::remove_all(dir);
    return true;
}

// Option 2 and GNU sort alone are timed in turn, three pairs, zebdex started anew on the
// unsorted catalog each time. The catalog is left sorted, for the search that follows.
bool benchSort(const fs::path& work, long records, const std::string& zebdex) {
    SortRun sort(work);
    const long marked = writeCatalog(work / "UNSORTED.DTA", records);
    fs::copy_file(work / "UNSORTED.DTA", work / "FILCAT.DTA");
    sort.keepSortInput(work, work / "BENCH.IN");
    std::ofstream(work / "VOLIST", std::ios::binary) << "VOLUMES\r\n";

    bool ok = true;
    long peak = 0;
    timeInTurn(
        "option 2, " + std::to_string(records) + " records / GNU sort alone", kPairs,
        [&]() -> double {
            fs::copy_file(work / "UNSORTED.DTA", work / "FILCAT.DTA",
                          fs::copy_options::overwrite_existing);
            sort.writeConfig("sort");
            TmuxSession tty(sessionIn(work, "C=" + work.string(), zebdex));
            if (!tty.waitForAt("ZEBDEX V3.0", 4, 8, kLongest)) return ok = fail(tty, "no menu");
            sync();  // each timed run starts with nothing left to write back
            resetPeak(tty.pid());
            const auto start = Clock::now();
            tty.type("2");
            if (!waitClosely(tty, numberItem(records - marked), 20, 69))
                return ok = fail(tty, "no main menu with the sorted count");
            const double seconds = secondsSince(start);
            peak = std::max(peak, peakKb(tty.pid()));
            tty.type("q");
            tty.waitForExit();
            return seconds;
        },
        [&] { return sort.timeUtilityAlone(); });
    std::printf("  %ld records, %ld marked; peak memory of zebdex %ld KiB\n", records, marked,
                peak);
    for (const char* name : {"FILCAT.DTA", "SEARCH.PTR"}) printDigest(work / name);
    return ok;
}

// ESC pressed during searches of the catalog for a text in no record (option 2 of the
// search menu): the time from the key to the search menu seen.
bool benchEscape(const fs::path& work, const std::string& zebdex) {
    TmuxSession tty(sessionIn(work, "C=" + work.string(), zebdex));
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8, kLongest)) return fail(tty, "no main menu");
    tty.type("3");
    const std::string menu = "1.  Search file-name only.";
    std::vector<double> times;
    for (int run = 1; run <= kPairs; ++run) {
        if (!tty.waitForAt(menu, 4, 26)) return fail(tty, "no search menu");
        tty.type("2");
        if (!tty.waitForAt("ENTER STRING TO LOOK FOR:", 12, 5)) return fail(tty, "no fields");
        if (run == 1) tty.type("NOWHERE");  // kept in the field for the later runs
        tty.press({"Enter", "Enter", "Enter"});
        if (!tty.waitForAt("File Name:", 21, 5)) return fail(tty, "no list screen");
        // Sent straight to the pane: press() waits after an ESC, to keep it apart from the
        // keys after it, and that wait is no part of the program's answer.
        const auto start = Clock::now();
        tty.tmux({"send-keys", "-t", "zebdex", "Escape"});
        if (!waitClosely(tty, menu, 4, 26)) return fail(tty, "no search menu after ESC");
        times.push_back(secondsSince(start));
        std::printf("ESC during a search, run %d: %.3f s to the search menu\n", run, times.back());
    }
    std::printf("ESC during a search: median %.3f s (%.3f-%.3f)\n", median(times),
                *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    tty.press({"Escape"});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu after ZEBLIST");
    tty.type("q");
    tty.waitForExit();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    const long records = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    const std::string zebdex = argc > 3 ? argv[3] : "";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!TmuxSession::available()) {
        std::fprintf(stderr, "terminal_bench: tmux is not installed\n");
        return 1;
    }
    const fs::path work = makeTempDir("terminal-bench-sort");
    const bool ok =
        benchRead(files, zebdex) && benchSort(work, records, zebdex) && benchEscape(work, zebdex);
    fs::remove_all(work);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
