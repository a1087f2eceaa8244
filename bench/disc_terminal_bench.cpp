// disc_terminal_bench: the real zebdex in a terminal (tmux) reading a CD-ROM image as drive
// A: through option 1 and filing it as a new volume, against `isoinfo -l -R` listing the
// same disc (run with no shell). The disc (genisoimage, label BENCHDISC) holds its files in
// its root, of 0 to 4999 bytes. Each pair starts a new zebdex on an empty catalog and types
// the path; the time runs from the Enter after the path (the label then taken as it stands
// with a second Enter, typed ahead) to the catalog written and the path prompt seen again. Beside
// it, the terminal's own share: the time from a key typed at the path prompt to its echo seen,
// which no program can make shorter. The medians and ranges are printed for each size, with the
// peak memory of zebdex and the digest of the catalog.
//
//   disc_terminal_bench [files...] (default: 10000 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/folder_read.h"
#include "bench/tmux_wait.h"
#include "support/config_records.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;
using zebdex::testing::TmuxSession;

namespace {

// A read takes a few hundredths of a second at 10 000 files, which a shared machine moves by
// as much: more pairs than the three of the longer benchmarks.
constexpr int kDiscPairs = 7;

bool fail(const TmuxSession& tty, const char* what) {
    std::fprintf(stderr, "disc_terminal_bench: %s; the screen:\n", what);
    for (const std::string& line : tty.screen()) std::fprintf(stderr, "|%s|\n", line.c_str());
    return false;
}

struct Run {
    double seconds = -1;  // the read and its filing
    double echo = -1;     // a key at the path prompt to its echo
    long peakKb = 0;
};

// One zebdex on the empty catalog in work, the disc as A:, from the main menu to the path
// prompt after the disc is filed in a catalog of catalogBytes.
bool readDisc(const fs::path& work, const fs::path& disc, uintmax_t catalogBytes, Run& run) {
    TmuxSession tty({.workDir = work,
                     .env = {"ZEBDEX_DRIVES=C=" + work.string() + ";A=" + disc.string(),
                             "ZEBDEX_LPT1=" + (work / "LPT1.PRN").string()},
                     .term = "screen-256color",
                     .program = ZEBDEX_BINARY});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu");
    if (const char* missing = toPathPrompt(tty)) return fail(tty, missing);
    tty.type("a");
    if (!waitClosely(tty, "a", 4, 29)) return fail(tty, "no echo at the path prompt");
    auto start = Clock::now();
    tty.type(":");
    if (!waitClosely(tty, "a:", 4, 29)) return fail(tty, "no echo at the path prompt");
    run.echo = secondsSince(start);
    resetPeak(tty.pid());
    start = Clock::now();
    tty.press({"Enter", "Enter"});
    // The catalog is written whole just before the path prompt comes back: looked for without
    // asking tmux, so that the wait costs the read nothing.
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    std::error_code ec;
    while (fs::file_size(work / "FILCAT.DTA", ec) != catalogBytes) {
        if (Clock::now() >= deadline) return fail(tty, "no catalog after the read");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!waitClosely(tty, "ENTER DRIVE/PATH INFO:", 4, 5))
        return fail(tty, "no path prompt after the read");
    run.seconds = secondsSince(start);
    run.peakKb = peakKb(tty.pid());
    tty.press({"Escape"});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return fail(tty, "no main menu after option 1");
    tty.type("q");
    tty.waitForExit();
    return true;
}

bool benchDisc(long files) {
    const fs::path dir = makeTempDir("disc-terminal-bench");
    const fs::path empty = dir / "empty", work = dir / "work";
    const auto made = Clock::now();
    const fs::path disc = makeDisc(dir, files);
    if (disc.empty()) {
        std::fprintf(stderr, "genisoimage failed\n");
        return false;
    }
    std::printf("a disc of %ld files made in %.2f s\n", files, secondsSince(made));
    fs::create_directories(empty);
    std::ofstream(empty / "ZEBDEX.CFG", std::ios::binary)
        << zebdex::testing::cfgFile(zebdex::testing::cfgRecord1(), "", "",
                                    zebdex::testing::cfgRecord4({.catalogName = "BENCH"}));
    const std::string what = "option 1, a disc of " + std::to_string(files) +
                             " files, read and "
                             "filed / isoinfo -l -R";
    bool ok = true;
    long peak = 0;
    std::vector<double> echoes;
    timeInTurn(
        what, kDiscPairs,
        [&]() -> double {
            fs::remove_all(work);
            fs::copy(empty, work);
            Run run;
            if (!readDisc(work, disc, static_cast<uintmax_t>(files) * 80, run)) return ok = false;
            echoes.push_back(run.echo);
            peak = std::max(peak, run.peakKb);
            return run.seconds;
        },
        [&] {
            return timeProgram({"isoinfo", "-l", "-R", "-i", disc.string()});
        });
    std::printf("  the terminal's own share, a key to its echo: median %.3f s\n", median(echoes));
    std::printf("  peak memory of zebdex in the read: %ld KiB\n", peak);
    const uintmax_t records = ok ? fs::file_size(work / "FILCAT.DTA") / 80 : 0;
    ok = recordsAsExpected(records, static_cast<uintmax_t>(files)) && ok;
    printDigest(work / "FILCAT.DTA");
    fs::remove_all(dir);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!TmuxSession::available()) {
        std::fprintf(stderr, "disc_terminal_bench: tmux is not installed\n");
        return 1;
    }
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {10'000, 100'000};
    bool ok = true;
    for (long files : sizes) ok = benchDisc(files) && ok;
    return ok ? 0 : 1;
}
