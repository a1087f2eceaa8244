// shell_bench: the shell commands on a catalog of 10 000 000 records (the catalog sort's
// benchmark catalog), each against the plain tool that does the nearest job:
//   zebdex find of a text in no record, against `LC_ALL=C grep -ci` of the same text in the
//   same records one per line (FILCAT.DTA has no line ends, and grep reads lines fastest);
//   zebdex export --csv, against `iconv -f CP437 -t UTF-8` of FILCAT.DTA and against `cat`;
//   zebdex duplicates, against `cut -c1-19 | sort | uniq -d` on the records one per line
//   (the name and size text that make a file's key), its peak memory printed.
// Both run as processes with their output to /dev/null, in turn, three pairs each, the
// files read once before so that both find them in memory; the medians and the range of
// the ratios are printed.
//
//   shell_bench [records]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_common.h"
#include "bench/catalog_input.h"
#include "core/catalog.h"

namespace fs = std::filesystem;
using namespace zebdex;

namespace {

const char kText[] = "NOWHERE";

// The same records one per line.
void writeLines(const fs::path& catalog, const fs::path& lines) {
    std::ifstream in(catalog, std::ios::binary);
    std::ofstream out(lines, std::ios::binary);
    char record[kCatalogRecordLength];
    while (in.read(record, sizeof record)) {
        out.write(record, sizeof record);
        out.put('\n');
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    const fs::path dir = bench::makeTempDir("shell-bench");
    const fs::path catalog = dir / kCatalogFile, lines = dir / "FILCAT.TXT";
    bench::writeCatalog(catalog, records);
    writeLines(catalog, lines);
    std::printf("shell_bench: %ld records, FILCAT.DTA of %ju bytes\n", records,
                static_cast<uintmax_t>(fs::file_size(catalog)));
    const std::string zebdex = ZEBDEX_BINARY, data = dir.string();
    bench::timeShell("cat " + bench::shellWord(catalog) + " " + bench::shellWord(lines) +
                     " > /dev/null");

    // Nothing found: status 1 is the success of both.
    bench::timeInTurn(
        "find / grep -ci on lines", bench::kPairs,
        [&] {
            return bench::timeProgram({zebdex, "--data", data, "find", kText}, "/dev/null", 1);
        },
        [&] {
            return bench::timeProgram({"grep", "-ci", kText, lines.string()}, "/dev/null", 1,
                                      {"LC_ALL=C"});
        });
    bench::timeInTurn(
        "export --csv / iconv", bench::kPairs,
        [&] {
            return bench::timeProgram({zebdex, "--data", data, "export", "--csv"});
        },
        [&] {
            return bench::timeProgram({"iconv", "-f", "CP437", "-t", "UTF-8", catalog.string()});
        });
    bench::timeInTurn(
        "export --csv / cat", bench::kPairs,
        [&] {
            return bench::timeProgram({zebdex, "--data", data, "export", "--csv"});
        },
        [&] {
            return bench::timeProgram({"cat", catalog.string()});
        });
    long peak = 0;
    bench::timeInTurn(
        "duplicates / cut -c1-19 | sort | uniq -d", bench::kPairs,
        [&] {
            long runPeak = 0;
            const double seconds = bench::timeProgram({zebdex, "--data", data, "duplicates"},
                                                      "/dev/null", 0, {}, &runPeak);
            peak = std::max(peak, runPeak);
            return seconds;
        },
        [&] {
            return bench::timeShell("export LC_ALL=C; cut -c1-19 " + bench::shellWord(lines) +
                                    " | sort | uniq -d > /dev/null");
        });
    std::printf("  duplicates: peak memory %ld KiB\n", peak);
    fs::remove_all(dir);
    return 0;
}
