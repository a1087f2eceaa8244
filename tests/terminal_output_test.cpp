// The passes that go through the whole catalog write the screen to the terminal a bounded
// number of times, not once for every record: run through the suite's terminal back end,
// a catalog ten times as large makes at most twice the bytes. Each pass on 20 000 and on
// 200 000 records (the folder reads on 5 000 and 50 000 files), with the keys only the reads
// that wait take. The terminal is sent what
// changed at most every 30 ms, so a machine slow enough to make the large pass last longer
// may add an update for each 30 ms of it (of the few lines a pass changes: far less than
// kUpdateBytes); more than that can only be updates made for records, not for time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "catread/zebread.h"
#include "core/library.h"
#include "hdcomp/zebcomp.h"
#include "support/counting_terminal.h"
#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

constexpr long kSmall = 20'000;
constexpr long kLarge = 200'000;
constexpr size_t kUpdateBytes = 2048;
// The passes that read a folder read a tenth as many files: making them is most of the
// time such a test takes.
constexpr long kSmallFolder = 5'000;
constexpr long kLargeFolder = 50'000;

std::string name(long n, char first = 'F') {
    char text[32];
    std::snprintf(text, sizeof text, "%c%07ld.DAT", first, n);
    return text;
}

// A sorted catalog of the records, spread over the volumes V1 ... V4.
std::string catalogOf(long records) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(records) * 80);
    for (long n = 1; n <= records; ++n)
        bytes += catalogRecord(name(n), "V" + std::to_string(n % 4 + 1));
    return bytes;
}

// The merge lists: a comment for every fourth name.
std::string masterList(long records) {
    std::string text;
    for (long n = 1; n <= records; n += 4)
        text += packText(padRight(paddedFileName(name(n)), 12) + "A comment") + "\r\n";
    return text;
}
std::string userList(long records) {
    std::string bytes;
    for (long n = 1; n <= records; n += 4) bytes += userRecord(paddedFileName(name(n)), "Mine");
    return bytes + kEndRecord;
}
// A board's list of every other name of the catalog, then of as many it does not hold.
std::string boardList(long records) {
    std::string text;
    for (char first : {'F', 'G'})
        for (long n = 1; n <= records; n += 2)
            text += paddedFileName(name(n, first)) + " 1234 from the board\r\n";
    return text;
}

// C:\\DISK holding an empty file for each name of the catalog.
void filesOf(ScriptedMachine& m, long files) {
    const std::filesystem::path disk = m.dir() / "DISK";
    std::filesystem::create_directories(disk);
    for (long n = 1; n <= files; ++n)
        close(open((disk / name(n)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

std::string volumeList() {
    return "VOLUMES\r\nV1          360K\r\nV2          360K\r\nV3          360K\r\n"
           "V4          360K\r\n";
}

struct Pass {
    const char* what;
    const char* program;
    const char* actionCode;
    const char* catalogFlag;
    const char* keys;
    std::function<void(ScriptedMachine&, long)> setUp;
    const char* reached = "ZEBDEX";  // empty: the keys run out at the pass's last screen
    long small = kSmall, large = kLarge;
};

struct Output {
    size_t bytes = 0;
    double seconds = 0;
};

// What the pass sent to the terminal on a catalog of `records`, and how long it took.
Output terminalOutput(const Pass& pass, long records) {
    Zebdex02Run run(pass.actionCode, pass.catalogFlag);
    ScriptedMachine& m = run.m();
    Launcher& launcher = run.launcher();
    launcher.add("ZEBDEX01", [](Machine& machine, ChainState& c, Launcher& l) {
        return std::make_unique<Zebdex01>(machine, c, l);
    });
    launcher.add("ZEBSORT", [](Machine& machine, ChainState& c, Launcher& l) {
        return std::make_unique<Zebsort>(machine, c, l);
    });
    launcher.add("ZEBREAD", Zebread::make);
    launcher.add("ZEBCOMP", Zebcomp::make);
    m.write("FILCAT.DTA", catalogOf(records));
    m.write("VOLIST", volumeList());
    pass.setUp(m, records);
    auto bytes = std::make_shared<std::atomic<size_t>>(0);
    m.console().showOn(std::make_unique<CountingTerminal>(bytes));
    m.keys(pass.keys);
    const auto start = std::chrono::steady_clock::now();
    const bool ended = m.run(launcher, pass.program);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ended, *pass.reached != 0) << pass.what;
    EXPECT_EQ(run.reached(), pass.reached) << pass.what;
    m.console().showOn(nullptr);
    return {*bytes, took.count()};
}

const Pass kPasses[] = {
    {"the catalog sort", "ZEBSORT", "", "1", "", [](ScriptedMachine&, long) {}},
    {"X, the master list merged", "ZEBDEX01", chaincode::kMasterComments, "0", "",
     [](ScriptedMachine& m, long n) { m.write("LISTA.DTA", masterList(n)); }},
    {"Y, the user's list merged", "ZEBDEX01", chaincode::kUserComments, "0", "",
     [](ScriptedMachine& m, long n) { m.write("USER.DTA", userList(n)); }},
    {"the BBS compare", "ZEBDEX02", chaincode::kCompareBbsLists, "0", "C:\\BBS<ENTER><ENTER>N",
     [](ScriptedMachine& m, long n) {
         std::filesystem::create_directories(m.dir() / "BBS");
         m.write("BBS/BOARD.DAT", boardList(n));
     }},
    {"print C", "ZEBDEX02", chaincode::kPrintCatalog, "0", "C<ESC>", [](ScriptedMachine&, long) {}},
    {"the volume delete", "ZEBDEX02", chaincode::kDeleteVolumes, "0", "<F1><F2>",
     [](ScriptedMachine&, long) {}},
    {"ZEBCOMP", "ZEBCOMP", "", "0", "C:\\DISK<ENTER>END<ENTER>N",
     [](ScriptedMachine& m, long n) {
         filesOf(m, n);
         m.write("SEARCH.PTR", "F, 1\r\n");
     },
     "", kSmallFolder, kLargeFolder},
    {"ZEBREAD, a new volume", "ZEBREAD", "", "0", "<ENTER>C:\\DISK<ENTER>WORK<ENTER><ESC>", filesOf,
     "ZEBDEX", kSmallFolder, kLargeFolder},
    {"F10, a volume updated", "ZEBREAD", "", "0", "<ENTER>C:\\DISK<ENTER>V1<F10><ESC>", filesOf,
     "ZEBDEX", kSmallFolder, kLargeFolder},
};

class TerminalOutput : public ::testing::TestWithParam<Pass> {};

TEST_P(TerminalOutput, TenTimesTheRecordsAtMostTwiceTheBytes) {
    const Pass& pass = GetParam();
    const Output small = terminalOutput(pass, pass.small);
    const Output large = terminalOutput(pass, pass.large);
    EXPECT_GT(small.bytes, 0u);
    const auto updates = static_cast<size_t>(large.seconds / 0.030);
    EXPECT_LE(large.bytes, 2 * small.bytes + updates * kUpdateBytes)
        << pass.what << ": " << small.bytes << " bytes for " << pass.small << " records, "
        << large.bytes << " for " << pass.large << " in " << large.seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Passes, TerminalOutput, ::testing::ValuesIn(kPasses),
                         [](const ::testing::TestParamInfo<Pass>& info) {
                             return std::to_string(info.index);
                         });

}  // namespace
}  // namespace zebdex::testing
