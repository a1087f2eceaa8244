// zeblist_bench: searches a catalog of 10 000 000 records through ZEBLIST on a scripted
// machine for a text that is in no record, in each of the four search modes, from the key
// that starts the search to the wait for a key at the end of the catalog; and compares it
// with `LC_ALL=C grep -ci` for the same text on the same records one per line (FILCAT.DTA
// itself has no line ends: to grep it is one line of 800 MB, a slower and so unfair form),
// and with the floor of reading the catalog from the page cache, `dd bs=1M` to /dev/null.
// Each two are timed in turn, three pairs per mode; the medians and the range of the ratios
// are printed. Then ESC is pressed during such a search and the time to the search menu is
// printed.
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

#include "bench/bench_common.h"
#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/machine/machine.h"
#include "core/machine/printer.h"
#include "support/scripted_console.h"
#include "viewer/zeblist.h"

namespace fs = std::filesystem;
using namespace zebdex;

namespace {

using bench::Clock;
const char kText[] = "NOWHERE";

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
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

// The same records one per line, as grep reads text fastest.
void writeLines(const fs::path& work) {
    std::ifstream in(work / kCatalogFile, std::ios::binary);
    std::ofstream out(work / "FILCAT.TXT", std::ios::binary);
    char record[kCatalogRecordLength];
    while (in.read(record, sizeof record)) {
        out.write(record, sizeof record);
        out.put('\n');
    }
}

// grep counts no line and so ends with status 1: that is its success here.
double timeGrep(const fs::path& file) {
    return bench::timeProgram({"grep", "-ci", kText, file.string()}, "/dev/null", 1, {"LC_ALL=C"});
}

// The catalog's bytes read from the page cache and dropped: what any search costs at least.
double timeRead(const fs::path& file) {
    return bench::timeProgram(
        {"dd", "if=" + file.string(), "of=/dev/null", "bs=1M", "status=none"});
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
    const long records = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = bench::makeTempDir("zeblist-bench");
    std::printf("writing %ld records to %s\n", records, (work / kCatalogFile).c_str());
    writeCatalog(work, records);

    writeLines(work);
    const struct {
        char mode;
        const char* what;
    } modes[] = {{'1', "file name"}, {'2', "name and comment"}, {'3', "comment"}, {'4', "label"}};
    for (const auto& m : modes) {
        bench::timeInTurn(
            std::string("search of ") + m.what + " / grep -ci on lines", bench::kPairs,
            [&] { return runZeblist(work, m.mode, {}).seconds; },
            [&] { return timeGrep(work / "FILCAT.TXT"); });
        bench::timeInTurn(
            std::string("search of ") + m.what + " / dd of the catalog", bench::kPairs,
            [&] { return runZeblist(work, m.mode, {}).seconds; },
            [&] { return timeRead(work / kCatalogFile); });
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
