// zeblist_bench: searches a catalog of 1 000 000 records through ZEBLIST on a scripted
// machine for a text that is in no record, and times it against `grep -c` for the same text
// on FILCAT.DTA in the same run; then presses ESC during such a search and times how long
// the search menu takes to come.
//
//   zeblist_bench [records]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "core/machine/scripted.h"
#include "viewer/zeblist.h"

namespace fs = std::filesystem;
using namespace zebdex;

namespace {

using Clock = std::chrono::steady_clock;
const char kText[] = "NOWHERE";
constexpr int kRepeats = 3;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

fs::path makeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zeblist-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void writeCatalog(const fs::path& work, long records) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(records) * kCatalogRecordLength);
    char name[32], comment[64], label[32];
    for (long n = 1; n <= records; ++n) {
        std::snprintf(name, sizeof name, "F%07ld.TXT", n);
        std::snprintf(comment, sizeof comment, "FILE NUMBER %07ld OF THE BENCH CATALOG", n);
        std::snprintf(label, sizeof label, "BENCH%04ld", n / 1000);
        CatalogRecord r{paddedFileName(name),
                        sizeText(static_cast<uint64_t>(n % 100000)),
                        "01/02/88",
                        padRight(label, 11),
                        padRight(comment, 40),
                        "  "};
        bytes += r.toBytes();
    }
    std::ofstream(work / kCatalogFile, std::ios::binary).write(bytes.data(), bytes.size());
    Dos dos(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    Config config;
    config.catalogUnsorted = "0";
    config.userListUnsorted = "0";
    std::string marker;
    configFile(dos, config, kConfigWrite, 1, marker);
}

// The same records one per line: grep's own speed on ordinary lines, beside its speed on
// FILCAT.DTA, which has no line ends and so is one line of 80 MB.
void writeLines(const fs::path& work) {
    std::ifstream in(work / kCatalogFile, std::ios::binary);
    std::ofstream out(work / "FILCAT.TXT", std::ios::binary);
    char record[kCatalogRecordLength];
    while (in.read(record, sizeof record)) {
        out.write(record, sizeof record);
        out.put('\n');
    }
}

double timeGrep(const fs::path& file) {
    const std::string command =
        "LC_ALL=C grep -c " + std::string(kText) + " '" + file.string() + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) == -1) std::fprintf(stderr, "grep failed\n");
    return seconds(Clock::now() - start);
}

// The fields' keys come from the script; then the search runs. Without an ESC time the run
// ends when the program waits for a key again (the end of the catalog); with one, ESC is
// pressed that long after the search began and the run ends at the next wait for a key.
class BenchConsole : public ScriptedConsole {
  public:
    BenchConsole(const std::string& keys, std::optional<Clock::duration> escAfter)
        : ScriptedConsole(keys), escAfter_(escAfter) {}

    Key readKey(int timeoutMs) override {
        if (keysLeft() > 0) {
            Key key = ScriptedConsole::readKey(timeoutMs);
            if (keysLeft() == 0) searchStart = Clock::now();
            return key;
        }
        const auto now = Clock::now();
        if (escAfter_ && !escPressed && now >= *searchStart + *escAfter_) {
            // Pressed at its moment; the program sees it when it next looks.
            escPressed = *searchStart + *escAfter_;
            escDuringSearch = timeoutMs == 0;
        }
        if (escPressed && !escRead) {
            escRead = true;
            return Key(1, kEsc);
        }
        if (timeoutMs != 0) {
            if (escAfter_ && !escPressed) {
                // The search ended before the ESC: pressed now, in the key loop.
                std::this_thread::sleep_until(*searchStart + *escAfter_);
                escPressed = Clock::now();
                escRead = true;
                return Key(1, kEsc);
            }
            waitAt = now;
            throw ScriptEnded();
        }
        return {};
    }

    std::optional<Clock::time_point> searchStart, escPressed, waitAt;
    bool escRead = false;
    bool escDuringSearch = false;

  private:
    std::optional<Clock::duration> escAfter_;
};

struct Run {
    double seconds = 0;  // from the search's start (or from ESC) to the next wait
    bool escDuringSearch = false;
};

Run runZeblist(const fs::path& work, char mode, std::optional<Clock::duration> escAfter) {
    auto owned = std::make_unique<BenchConsole>(
        std::string("<WAIT>") + mode + kText + "<ENTER><ENTER> ", escAfter);
    BenchConsole& console = *owned;
    auto dos = std::make_unique<Dos>(DriveMap{{2, DriveMapping{work, {}}}}, 2, work);
    auto printer = std::make_unique<Printer>((work / "LPT1.PRN").string());
    Machine machine(std::move(owned), std::move(dos), std::move(printer));
    Launcher launcher(machine);
    launcher.add("ZEBLIST", Zeblist::make);
    launcher.chain().colours = buildColourTable(3);
    try {
        launcher.run("ZEBLIST");
    } catch (const ScriptEnded&) {
    }
    if (!console.waitAt || !console.searchStart) {
        std::fprintf(stderr, "ZEBLIST stopped before the search ended\n");
        return {};
    }
    const auto from = escAfter ? *console.escPressed : *console.searchStart;
    return {seconds(*console.waitAt - from), console.escDuringSearch};
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path work = makeTempDir();
    std::printf("writing %ld records to %s\n", records, (work / kCatalogFile).c_str());
    writeCatalog(work, records);

    writeLines(work);
    double grep = 1e9, grepLines = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        grep = std::min(grep, timeGrep(work / kCatalogFile));
        grepLines = std::min(grepLines, timeGrep(work / "FILCAT.TXT"));
    }
    std::printf("grep -c on FILCAT.DTA %.3f s; on the same records one per line %.3f s\n", grep,
                grepLines);
    const struct {
        char mode;
        const char* what;
    } modes[] = {{'1', "file name"}, {'2', "name and comment"}, {'3', "comment"}, {'4', "label"}};
    for (const auto& m : modes) {
        double best = 1e9;
        for (int i = 0; i < kRepeats; ++i)
            best = std::min(best, runZeblist(work, m.mode, {}).seconds);
        std::printf(
            "search %-18s ZEBLIST %7.3f s   ratio to grep -c %5.2f (target <= 3), to grep -c "
            "on lines %5.2f\n",
            m.what, best, best / grep, best / grepLines);
    }
    double worst = 0;
    bool during = true;
    for (int i = 0; i < 5; ++i) {
        const Run esc = runZeblist(work, '2', std::chrono::microseconds(7500 + 1000 * i));
        worst = std::max(worst, esc.seconds);
        during = during && esc.escDuringSearch;
    }
    std::printf("ESC to the search menu during a search: at most %.4f s (target < 0.1 s)%s\n",
                worst, during ? "" : "  [the search had ended before some ESC]");
    fs::remove_all(work);
    return 0;
}
