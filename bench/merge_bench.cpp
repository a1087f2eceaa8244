// merge_bench: the passes that walk the sorted catalog beside a sorted list, each run in the
// real zebdex in a terminal (tmux) from the main menu's key to the screen that ends it,
// against the plain tool that does the nearest job on the same data one record a line:
// - option X (LISTA.DTA, a comment for every fourth name) and option Y (USER.DTA, the same)
//   against an awk hash join writing the same records;
// - the BBS compare (option 7, a board list of half as many names as the catalog has
//   records) against `cut -c1-12 | comm -23` and `comm -13` on the same names.
// Three pairs each, the one that goes first alternating; the catalog is put back before
// every merge. The digests of the files written are printed, so that runs before and after
// a change can show them the same.
//
//   merge_bench [records] [zebdex] [passes]
// (default 1000000 records, the zebdex of the build, and the passes XY7: the menu keys of
// those to time)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/catalog_input.h"
#include "bench/tmux_wait.h"
#include "core/catalog.h"
#include "core/library.h"
#include "support/config_records.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;
using zebdex::testing::TmuxSession;

namespace {

constexpr std::chrono::minutes kLongest{5};
constexpr size_t kNameWidth = 12;
const char kComment[] = "Added by the club's master list";
const char kMenuTitle[] = "ZEBDEX V3.0";

// The inputs, written once in work.
struct Inputs {
    fs::path catalog;       // the sorted catalog as it is before a merge
    fs::path lines;         // the same records one a line
    fs::path commentList;   // name and comment (40), a line each, for the awk join
    fs::path boardNames;    // the board list's names one a line
    fs::path catalogNames;  // the catalog's names one a line
};

std::string padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

std::vector<std::string> sortedRecords(long records) {
    NameGenerator gen(777);
    std::vector<std::string> all;
    all.reserve(static_cast<size_t>(records));
    for (long r = 1; r <= records; ++r) {
        CatalogRecord rec;
        rec.name = paddedFileName(gen.next());
        rec.size = sizeText(static_cast<uint64_t>(gen.dist(0, 900000)));
        rec.date = dateText(gen.dist(1, 12), gen.dist(1, 28), gen.dist(1984, 1992));
        rec.label = "DISK" + std::to_string(1 + (r - 1) / 60);
        all.push_back(rec.toBytes());
    }
    std::sort(all.begin(), all.end());
    return all;
}

Inputs writeInputs(const fs::path& work, long records) {
    const Inputs in{work / "SORTED.DTA", work / "lines.txt", work / "comments.txt",
                    work / "board.txt", work / "names.txt"};
    const std::vector<std::string> all = sortedRecords(records);
    std::ofstream catalog(in.catalog, std::ios::binary), lines(in.lines, std::ios::binary),
        list(in.commentList, std::ios::binary), lista(work / "LISTA.DTA", std::ios::binary),
        users(work / "USER.DTA", std::ios::binary), names(in.catalogNames, std::ios::binary);
    std::string lastListed;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& record = all[i];
        const std::string name = record.substr(0, kNameWidth);
        catalog << record;
        lines << record << '\n';
        names << name << '\n';
        if (i % 4 != 0 || name == lastListed) continue;
        lastListed = name;
        const std::string comment = padded(kComment, 40);
        list << name << comment << '\n';
        lista << packText(name + kComment) << "\r\n";
        users << name << comment;
    }
    users << padded("END", kNameWidth + 40);

    // The board's list: names of another user's diskettes, sorted, each once.
    NameGenerator gen(4242);
    std::vector<std::string> board;
    for (long i = 0; i < records / 2; ++i) board.push_back(paddedFileName(gen.next()));
    std::sort(board.begin(), board.end());
    board.erase(std::unique(board.begin(), board.end()), board.end());
    fs::create_directory(work / "BBS");
    std::ofstream dat(work / "BBS" / "CLUB.DAT", std::ios::binary),
        boardNames(in.boardNames, std::ios::binary);
    for (const std::string& name : board) {
        dat << name << "  12345 01-02-91  A program from the board\r\n";
        boardNames << name << '\n';
    }
    return in;
}

void writeConfig(const fs::path& work) {
    std::ofstream(work / "ZEBDEX.CFG", std::ios::binary) << testing::cfgFile(
        testing::cfgRecord1("", "", "0", "0"), "C:\\BBS", "",
        testing::cfgRecord4(
            {.catalogName = "BENCH", .sortUtility = "sort", .parm1 = "<", .parm2 = ">"}));
    std::ofstream(work / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
}

double failed(const TmuxSession& tty, const char* what) {
    std::fprintf(stderr, "merge_bench: %s; the screen:\n", what);
    for (const std::string& line : tty.screen()) std::fprintf(stderr, "|%s|\n", line.c_str());
    return -1;
}

// Waits until what the program wrote to its terminal holds this many bells (a merge beeps
// three times at its end, even one too short for its screen ever to be shown), looking
// every 5 ms for at most five minutes; false when they never came.
bool waitForBells(const fs::path& output, long bells) {
    const auto deadline = Clock::now() + kLongest;
    for (;;) {
        std::ifstream in(output, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (std::count(bytes.begin(), bytes.end(), '\a') >= bells) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// One pass from the main menu: the key, then the time until the screen that ends it.
// A merge ends back at the main menu after its beeps; the compare at its archive question,
// answered N.
double timePass(const fs::path& work, const std::string& zebdex, const Inputs& in, char key) {
    fs::copy_file(in.catalog, work / kCatalogFile, fs::copy_options::overwrite_existing);
    TmuxSession tty(
        {.workDir = work, .env = {"ZEBDEX_DRIVES=C=" + work.string()}, .program = zebdex});
    if (!tty.waitForAt(kMenuTitle, 4, 8, kLongest)) return failed(tty, "no main menu");
    const fs::path output = work / "terminal.out";
    fs::remove(output);
    tty.recordOutput(output);
    sync();
    const auto start = Clock::now();
    double seconds = 0;
    if (key == '7') {
        tty.type("7");
        if (!waitClosely(tty, "Enter path to the BBS file", 2, 5)) return failed(tty, "no path");
        tty.press({"Enter"});
        if (!waitClosely(tty, "CLUB", 1, 1)) return failed(tty, "no chooser");
        tty.press({"Enter"});
        if (!waitClosely(tty, "Do you want to archive", 5, 5))
            return failed(tty, "no archive question");
        seconds = secondsSince(start);
        tty.type("N");
    } else {
        tty.type(std::string(1, key));
        if (!waitForBells(output, 3)) return failed(tty, "no three beeps");
        if (!waitClosely(tty, kMenuTitle, 4, 8)) return failed(tty, "no menu after the merge");
        seconds = secondsSince(start);
    }
    if (!tty.waitForAt(kMenuTitle, 4, 8, kLongest)) return failed(tty, "no menu at the end");
    tty.type("q");
    tty.waitForExit();
    return seconds;
}

const char kAwkJoin[] =
    "NR==FNR{c[substr($0,1,12)]=substr($0,13);next}"
    "{n=substr($0,1,12); if((n in c) && substr($0,39)~/^ *$/) $0=substr($0,1,38) c[n]; print}";

bool benchPass(const fs::path& work, const std::string& zebdex, const Inputs& in, char key,
               const std::string& what, const std::string& tool) {
    bool ok = true;
    timeInTurn(
        what, kPairs,
        [&] {
            const double s = timePass(work, zebdex, in, key);
            ok = ok && s >= 0;
            return s;
        },
        [&] { return timeShell(tool); });
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const std::string zebdex = argc > 2 ? argv[2] : "";
    const std::string passes = argc > 3 ? argv[3] : "XY7";
    const auto chosen = [&](char key) { return passes.find(key) != std::string::npos; };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!TmuxSession::available()) {
        std::fprintf(stderr, "merge_bench: tmux is not installed\n");
        return 1;
    }
    const fs::path work = makeTempDir("merge-bench");
    const Inputs in = writeInputs(work, records);
    writeConfig(work);
    std::printf("merge_bench: %ld records\n", records);
    const std::string awk = "LC_ALL=C awk '" + std::string(kAwkJoin) + "' " +
                            shellWord(in.commentList) + " " + shellWord(in.lines) + " > " +
                            shellWord(work / "joined.txt");
    const std::string comm = "export LC_ALL=C; cut -c1-12 " + shellWord(in.boardNames) +
                             " | comm -23 - " + shellWord(in.catalogNames) + " > /dev/null; " +
                             "cut -c1-12 " + shellWord(in.boardNames) + " | comm -13 - " +
                             shellWord(in.catalogNames) + " > /dev/null";
    timeShell("find " + shellWord(work) + " -type f -exec cat {} + > /dev/null");
    bool ok = true;
    if (chosen('X')) {
        ok = benchPass(work, zebdex, in, 'X', "option X / awk join", awk);
        printDigest(work / kCatalogFile);
    }
    if (ok && chosen('Y')) {
        ok = benchPass(work, zebdex, in, 'Y', "option Y / awk join", awk);
        printDigest(work / kCatalogFile);
    }
    if (ok && chosen('7')) {
        ok = benchPass(work, zebdex, in, '7', "BBS compare / cut | comm -23, -13", comm);
        printDigest(work / "BBS" / "CLUB.GET");
        printDigest(work / "BBS" / "CLUB.SND");
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
