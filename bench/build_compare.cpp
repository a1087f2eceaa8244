// build_compare: two zebdex binaries driven the same way in a terminal (tmux) on the
// benchmarks' inputs, and every file they write compared byte for byte: a check that a
// change meant to keep behaviour kept the files the same.
// Each binary, on its own copies of the inputs:
// - option 1 reads a folder of `files` files into an empty catalog, then four more volumes;
//   1% of the first folder changed, F10 updates it; option 2 sorts the catalog; option 4
//   prints it (A, C and D); option 5 compares a folder with it; option 6 deletes its first
//   volume;
// - a generated catalog of `records` records (some marked for deletion) sorted, printed,
//   compared with the folder, its first volume deleted;
// - `zebdex convert-list` on every file of a folder of board lists, when one is named;
// - the sorted generated catalog compared (option 7) with a board list made from it, with
//   each list of that folder as it stands and as converted, given comments from a LISTA.DTA
//   (option X) and a USER.DTA (option Y) made from it, and, emptied, compared again.
// The folders' names are 8.3 names and their files get fixed times, so both runs read the
// same disks. Each job's files are then compared: same, or the first differing offset and
// the bytes there on each side. Exit status 1 when anything differs.
//
//   build_compare OLD NEW [files] [records] [lists]   (default: 20000 100000, no lists)
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/catalog_input.h"
#include "bench/folder_read.h"
#include "core/config.h"
#include "core/library.h"
#include "support/host_files.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace zebdex;
using namespace zebdex::bench;
using zebdex::testing::readHostFile;
using zebdex::testing::TmuxSession;

namespace {

constexpr std::chrono::minutes kLongest{5};
const char* const kCatalogFiles[] = {"FILCAT.DTA", "VOLIST",     "SEARCH.PTR",
                                     "FILSORT",    "FILCAT.BAK", "ZEBDEX.CFG"};
const char* const kPrintFiles[] = {"LPT1.PRN", "PRNTLIST.DAT", "PRNTLIST.ODD", "PRNTLIST.EVN"};
const char* const kCompareFiles[] = {"NOBUP.DTA", "NOBUP.DAT"};

struct Failed {
    std::string what;
};

// Every file under dir gets a time of its own, fixed by its place in name order, so two
// copies of a folder read alike whenever they are read.
void fixTimes(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    long at = 631152000;  // 1 January 1990
    for (const fs::path& file : files) {
        const timespec times[2] = {{at, 0}, {at, 0}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        at += 3607;
    }
}

// The CPU time zebdex has used, in clock ticks.
long cpuTicks(int pid) {
    const std::string stat = readHostFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    char state = 0;
    long utime = 0, stime = 0;
    std::sscanf(stat.c_str() + end + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                &state, &utime, &stime);
    return utime + stime;
}

// zebdex in a pane, stepped through its screens; a screen that does not come ends the run.
class Suite {
  public:
    Suite(const std::string& zebdex, const fs::path& work, const std::string& drives)
        : work_(work),
          tty_({.workDir = work,
                .env = {"ZEBDEX_DRIVES=C=" + work.string() + drives,
                        "ZEBDEX_LPT1=" + (work / "LPT1.PRN").string()},
                .program = zebdex}) {
        waitAt("ZEBDEX V3.0", 4, 8);
    }

    void type(const std::string& text) { tty_.type(text); }
    void press(const std::vector<std::string>& keys) { tty_.press(keys); }
    void waitAt(const std::string& text, int row, int col) {
        if (!tty_.waitForAt(text, row, col, kLongest)) throw Failed{"no \"" + text + "\""};
    }
    // Waits until zebdex has used no CPU for a second: the job the key started is done.
    void settle() {
        const int pid = tty_.pid();
        long last = -2;
        auto quietSince = Clock::now();
        for (;;) {
            const long ticks = cpuTicks(pid);
            if (ticks != last) {
                last = ticks;
                quietSince = Clock::now();
            } else if (secondsSince(quietSince) >= 1.0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void menu() { waitAt("ZEBDEX V3.0", 4, 8); }

    // Option 1 from the main menu, up to its path prompt.
    void startReading() {
        type("1");
        waitAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5);
        press({"Enter"});
        waitAt("ENTER DRIVE/PATH INFO:", 4, 5);
    }
    // At the path prompt: the path read, the label typed and filed with the key.
    void readDisk(const std::string& path, const std::string& label, const std::string& key) {
        type(path);
        press({"Enter"});
        waitAt("NO VOL/LABEL ON THIS DISK", 18, 41);
        type(label);
        press({key});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        waitAt("ENTER DRIVE/PATH INFO:", 4, 5);
        settle();
    }
    void sort() {
        type("2");
        const auto deadline = Clock::now() + kLongest;
        while (readHostFile(work_ / "ZEBDEX.CFG").substr(20, 1) != "0") {
            if (Clock::now() > deadline) throw Failed{"the catalog was not sorted"};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        menu();
        settle();
    }
    // Option 4: options A, C and D in turn, each left to finish before the next key.
    void print() {
        const std::string prompt = " Please select option (A,B,C,D or ESC):";
        type("4");
        waitAt(prompt, 18, 1);
        for (const char* option : {"A", "C", "D"}) {
            type(option);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            settle();
            waitAt(prompt, 18, 1);
        }
        press({"Escape"});
        menu();
    }
    // Option 5 on the one folder, its list also sent to NOBUP.DAT.
    void compare(const std::string& folder) {
        type("5");
        waitAt("ENTER DRIVE/PATH INFO:", 4, 42);
        type(folder);
        press({"Enter"});
        waitAt(folder, 2, 2);
        type("end");
        press({"Enter"});
        waitAt("Save this list?", 18, 41);
        type("n");
        waitAt("Press ESC to exit.", 19, 5);
        settle();
        type("p");
        waitAt("B.  SEND TO DISK FILE", 11, 30);
        type("b");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        settle();
        press({"Escape"});
        settle();
        press({"Escape"});
        menu();
    }
    // Option 6: the first volume chosen and deleted.
    void deleteFirstVolume() {
        type("6");
        waitAt("F1 ==> Select Vol/Labels to DELETE", 1, 41);
        press({"F1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        press({"F2"});
        menu();
        settle();
    }
    // Option 7 on the one list of C:\\BBS; the archive question answered N.
    void compareBoardList(const std::string& list) {
        type("7");
        waitAt("Enter path to the BBS file", 2, 5);
        press({"Enter"});
        waitAt(list, 1, 1);
        press({"Enter"});
        waitAt("Do you want to archive", 5, 5);
        type("N");
        menu();
    }
    // Option X or Y, left to run to its end.
    void addComments(const std::string& key) {
        type(key);
        settle();
        menu();
    }
    void quit() {
        type("q");
        tty_.waitForExit(kLongest);
    }

  private:
    fs::path work_;
    TmuxSession tty_;
};

// The files of a job, copied from the work folder into out/job.
template <class Names = std::initializer_list<std::string>>
void keep(const fs::path& work, const fs::path& out, const std::string& job, const Names& names) {
    fs::create_directories(out / job);
    for (const auto& name : names)
        if (fs::exists(work / name)) fs::copy_file(work / name, out / job / name);
}

// From the main menu: the catalog sorted, printed, compared with the folder in G: and its
// first volume deleted, the files of each job kept under a name ending in which.
void sortPrintCompareDelete(Suite& suite, const fs::path& work, const fs::path& out,
                            const std::string& which) {
    suite.sort();
    keep(work, out, "2-sort-" + which, kCatalogFiles);
    suite.print();
    keep(work, out, "3-print-" + which, kPrintFiles);
    suite.compare("G:\\");
    keep(work, out, "4-zebcomp-" + which, kCompareFiles);
    suite.deleteFirstVolume();
    keep(work, out, "5-delete-" + which, kCatalogFiles);
    suite.quit();
}

struct Inputs {
    fs::path folder, shared, compared, catalog, lists;
    long files = 0;
};

void readVolumes(const std::string& zebdex, const Inputs& in, const fs::path& out) {
    const fs::path work = out / "work-read", first = out / "first-volume";
    fs::create_directories(work);
    writeSortConfig(work, "0");
    fs::copy(in.folder, first);
    fixTimes(first);
    std::string drives = ";A=" + first.string() + ";G=" + in.compared.string();
    for (const char* drive : {"B", "D", "E", "F"})
        drives += std::string(";") + drive + "=" + in.shared.string();
    Suite suite(zebdex, work, drives);
    suite.startReading();
    suite.readDisk("a:", "VOL1", "Enter");
    keep(work, out, "1-read-first", kCatalogFiles);
    int volume = 2;
    for (const char* path : {"b:", "d:", "e:", "f:"})
        suite.readDisk(path, "VOL" + std::to_string(volume++), "Enter");
    keep(work, out, "1-read-five", kCatalogFiles);
    changeOnePercent(first, in.files);
    fixTimes(first);
    suite.readDisk("a:", "VOL1", "F10");
    keep(work, out, "6-f10", kCatalogFiles);
    suite.press({"Escape"});
    suite.menu();
    sortPrintCompareDelete(suite, work, out, "read");
}

void generatedCatalog(const std::string& zebdex, const Inputs& in, const fs::path& out) {
    const fs::path work = out / "work-generated";
    fs::create_directories(work);
    writeSortConfig(work, "1");
    fs::copy_file(in.catalog, work / "FILCAT.DTA");
    // The labels writeCatalog gives: one volume for every 60 records.
    const long records = static_cast<long>(fs::file_size(in.catalog)) / kCatalogRecordLength;
    std::string volumes = "VOLUMES\r\n";
    for (long volume = 1; volume <= (records + 59) / 60; ++volume)
        volumes += VolumeLine{"DISK" + std::to_string(volume), ""}.text() + "\r\n";
    std::ofstream(work / "VOLIST", std::ios::binary) << volumes;
    Suite suite(zebdex, work, ";G=" + in.compared.string());
    sortPrintCompareDelete(suite, work, out, "generated");
}

void convertLists(const std::string& zebdex, const Inputs& in, const fs::path& out) {
    if (in.lists.empty()) return;
    const fs::path job = out / "7-convert-list";
    fs::create_directories(job);
    for (const auto& entry : fs::directory_iterator(in.lists)) {
        const std::string name = entry.path().filename().string();
        const std::string command = shellWord(zebdex) + " convert-list " + shellWord(entry.path()) +
                                    " " + shellWord(job / (name + ".DAT")) + " >" +
                                    shellWord(job / (name + ".out")) + " 2>" +
                                    shellWord(job / (name + ".err"));
        const int status = std::system(command.c_str());
        std::ofstream(job / (name + ".status")) << status << "\n";
    }
}

// ZEBDEX.CFG of a sorted catalog and a sorted user list, the board's lists in C:\\BBS.
void writeMergeConfig(const fs::path& work) {
    Dos dos(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    Config config;
    config.catalogUnsorted = config.userListUnsorted = "0";
    config.bbsPath = "C:\\BBS";
    config.catalogName = "BENCH";
    std::string marker;
    for (int record = 1; record <= 4; ++record)
        configFile(dos, config, kConfigWrite, record, marker);
}

// A board's list made from a sorted catalog: every third name (every seventh of those in
// lower case), some twice, a name of the board's own after every fifth, continuation lines,
// page breaks, empty and short lines, and a last line without its CR LF.
std::string boardListOf(const std::string& catalog) {
    std::string list = " Files of the week\r\n\f\r\n";
    for (size_t r = 0; r * kCatalogRecordLength < catalog.size(); r += 3) {
        std::string name = catalog.substr(r * kCatalogRecordLength, kNameLength);
        if (r % 7 == 0)
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string line = name + "  12345 01-02-91  From the board\r\n";
        list += line;
        if (r % 13 == 0) list += line;
        if (r % 11 == 0) list += "             continued\r\n";
        if (r % 5 == 0) list += name.substr(0, kNameLength - 1) + "~ Only on the board\r\n";
        if (r % 97 == 0) list += "\f\r\n\r\nSHORT\r\n";
    }
    return list + "~~~~~~~~.~~~ The last line";
}

// LISTA.DTA and USER.DTA made from a sorted catalog: every fourth name with a comment of
// its own (every thousandth of those lines damaged), and every fifth with another.
void writeCommentLists(const std::string& catalog, const fs::path& work) {
    std::ofstream lista(work / "LISTA.DTA", std::ios::binary);
    std::ofstream users(work / "USER.DTA", std::ios::binary);
    for (size_t r = 0; r * kCatalogRecordLength < catalog.size(); ++r) {
        const std::string name = catalog.substr(r * kCatalogRecordLength, kNameLength);
        if (r % 4 == 0) {
            const std::string comment = "From the master list, entry " + std::to_string(r);
            lista << packText(name + comment) << (r % 4000 == 0 ? "\x80" : "") << "\r\n";
        }
        if (r % 5 == 0) users << name << padRight("The user's own, " + std::to_string(r), 40);
    }
    users << padRight("END", kNameLength + 40);
}

// The sorted generated catalog (as the run at hand sorted it) compared with board lists and
// given comments; then, emptied, compared once more.
void boardListsAndComments(const std::string& zebdex, const Inputs& in, const fs::path& out) {
    const fs::path work = out / "work-merges", board = work / "BBS";
    fs::create_directories(board);
    writeMergeConfig(work);
    fs::copy_file(out / "2-sort-generated" / "FILCAT.DTA", work / "FILCAT.DTA");
    std::ofstream(work / "VOLIST", std::ios::binary) << "VOLUMES\r\n";
    const std::string catalog = readHostFile(work / "FILCAT.DTA");
    std::ofstream(board / "GEN.DAT", std::ios::binary) << boardListOf(catalog);
    writeCommentLists(catalog, work);
    std::vector<std::pair<std::string, fs::path>> lists;  // each as its own list name
    if (!in.lists.empty()) {
        for (const auto& entry : fs::directory_iterator(in.lists))
            lists.emplace_back("L" + std::to_string(lists.size() + 1), entry.path());
        for (const auto& entry : fs::directory_iterator(out / "7-convert-list"))
            if (entry.path().extension() == ".DAT")
                lists.emplace_back("C" + std::to_string(lists.size() + 1), entry.path());
    }
    Suite suite(zebdex, work, "");
    // One list at a time in the folder, so that the chooser's first name is the one.
    auto compare = [&](const std::string& list, const std::string& job) {
        suite.compareBoardList(list);
        keep(board, out, job, {list + ".GET", list + ".SND"});
        for (const char* ending : {".DAT", ".GET", ".SND"}) fs::remove(board / (list + ending));
    };
    compare("GEN", "8-bbs-generated");
    for (const auto& [list, file] : lists) {
        fs::copy_file(file, board / (list + ".DAT"));
        compare(list, "8-bbs-" + file.filename().string());
    }
    suite.addComments("X");
    keep(work, out, "9-comments-lista", {"FILCAT.DTA"});
    suite.addComments("Y");
    keep(work, out, "9-comments-user", {"FILCAT.DTA"});
    fs::resize_file(work / "FILCAT.DTA", 0);
    std::ofstream(board / "GEN.DAT", std::ios::binary) << boardListOf(catalog);
    compare("GEN", "8-bbs-empty-catalog");
    suite.quit();
}

std::string bytesAt(const std::string& data, size_t offset) {
    std::string shown;
    for (size_t i = offset; i < data.size() && i < offset + 16; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(data[i]));
        shown += hex;
    }
    return shown.empty() ? "(end of file)" : shown;
}

// Every job's files of the two runs compared; returns how many differ.
int compareRuns(const fs::path& oldRun, const fs::path& newRun) {
    std::set<fs::path> files;
    for (const fs::path& run : {oldRun, newRun})
        for (const auto& job : fs::directory_iterator(run))
            if (std::isdigit(static_cast<unsigned char>(job.path().filename().string()[0])))
                for (const auto& file : fs::directory_iterator(job))
                    files.insert(fs::relative(file.path(), run));
    int differ = 0;
    for (const fs::path& file : files) {
        if (!fs::exists(oldRun / file) || !fs::exists(newRun / file)) {
            std::printf("DIFF  %s: written by the %s binary only\n", file.c_str(),
                        fs::exists(oldRun / file) ? "old" : "new");
            ++differ;
            continue;
        }
        const std::string a = readHostFile(oldRun / file), b = readHostFile(newRun / file);
        if (a == b) {
            std::printf("same  %s, %zu bytes\n", file.c_str(), a.size());
            continue;
        }
        const size_t at = static_cast<size_t>(
            std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())),
                          b.begin())
                .first -
            a.begin());
        std::printf("DIFF  %s: %zu and %zu bytes, first difference at offset %zu\n", file.c_str(),
                    a.size(), b.size(), at);
        std::printf("        old: %s\n        new: %s\n", bytesAt(a, at).c_str(),
                    bytesAt(b, at).c_str());
        ++differ;
    }
    return differ;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_compare OLD NEW [files] [records] [lists]\n");
        return 2;
    }
    Inputs in;
    in.files = argc > 3 ? std::atol(argv[3]) : 20'000;
    const long records = argc > 4 ? std::atol(argv[4]) : 100'000;
    if (argc > 5) in.lists = argv[5];
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!TmuxSession::available()) {
        std::fprintf(stderr, "build_compare: tmux is not installed\n");
        return 1;
    }
    const fs::path top = makeTempDir("build-compare");
    std::printf("inputs and runs in %s\n", top.c_str());
    in.folder = top / "FOLDER";
    in.shared = top / "SHARED";
    in.compared = top / "COMPARED";
    in.catalog = top / "GENERATED.DTA";
    for (const auto& [dir, count] : {std::pair{in.folder, in.files},
                                     {in.shared, in.files},
                                     {in.compared, in.files + in.files / 20}}) {
        fs::create_directories(dir);
        makeFolder(dir, count);
        fixTimes(dir);
    }
    writeCatalog(in.catalog, records);
    const fs::path runs[] = {top / "old", top / "new"};
    try {
        for (int i = 0; i < 2; ++i) {
            std::printf("running %s\n", argv[1 + i]);
            readVolumes(argv[1 + i], in, runs[i]);
            generatedCatalog(argv[1 + i], in, runs[i]);
            convertLists(argv[1 + i], in, runs[i]);
            boardListsAndComments(argv[1 + i], in, runs[i]);
        }
    } catch (const Failed& failed) {
        std::fprintf(stderr, "build_compare: %s; the runs are in %s\n", failed.what.c_str(),
                     top.c_str());
        return 1;
    }
    const int differ = compareRuns(runs[0], runs[1]);
    std::printf("%d file(s) differ; the runs are kept in %s\n", differ, top.c_str());
    return differ == 0 ? 0 : 1;
}
