// page_bench: export --html on a catalog of 1 000 000 records (the catalog sort's benchmark
// catalog, its volumes in VOLIST), and the page it writes in headless Chromium:
//   the export against export --json of the same records, each to a file, in turn, three
//   pairs, medians and the range of the ratios (aim: no more than 1.5);
//   the page's size against FILCAT.DTA (aim: no larger);
//   opened from its file, the time until the first rows stand, as the page tells it
//   (data-shown-ms of #records: from the opening), and the browser's whole run against its
//   run on an empty page;
//   a search of all records from the address, as #count's data-ms tells it (aim: under
//   300 ms), for a text in no record and for one in many, in each mode.
//
//   page_bench [records]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/catalog_input.h"
#include "core/catalog.h"
#include "support/browser.h"
#include "support/host_files.h"

namespace fs = std::filesystem;
using namespace zebdex;

namespace {

// VOLIST for writeCatalog's labels: DISK1, DISK2, ..., 60 records each, 360K free on each
// tenth.
void writeVolumeList(const fs::path& file, long records) {
    std::ofstream out(file, std::ios::binary);
    out << kVolumeHeader << "\r\n";
    for (long v = 1; v <= (records + 59) / 60; ++v) {
        VolumeLine line{"DISK" + std::to_string(v), v % 10 == 0 ? " 360K" : "    "};
        out << line.text() << "\r\n";
    }
}

// The value of the attribute `name` of the element that begins with `start`; -1 if none.
double attribute(const std::string& dom, const std::string& start, const std::string& name) {
    const size_t at = dom.find(start);
    if (at == std::string::npos) return -1;
    const size_t value = dom.find(name + "=\"", at);
    if (value == std::string::npos || value > dom.find('>', at)) return -1;
    return std::atof(dom.c_str() + value + name.size() + 2);
}

// The browser's run on the page, and what the page told.
struct Opening {
    double seconds, shownMs, searchMs;
    std::string count;
};

Opening open(const std::string& url) {
    const auto start = bench::Clock::now();
    const testing::LoadedPage page = testing::HeadlessBrowser::open(url);
    Opening o{bench::secondsSince(start),
              attribute(page.dom, "<tbody id=\"records\"", "data-shown-ms"),
              attribute(page.dom, "<span id=\"count\"", "data-ms"), ""};
    const size_t count = page.dom.find("<span id=\"count\"");
    if (count != std::string::npos) {
        const size_t text = page.dom.find('>', count) + 1;
        o.count = page.dom.substr(text, page.dom.find('<', text) - text);
    }
    if (page.status != 0) std::fprintf(stderr, "chromium ended with %d\n", page.status);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const fs::path dir = bench::makeTempDir("page-bench");
    const fs::path catalog = dir / kCatalogFile;
    const long marked = bench::writeCatalog(catalog, records);
    writeVolumeList(dir / "VOLIST", records);
    std::printf("page_bench: %ld records (%ld marked deleted), FILCAT.DTA of %ju bytes\n", records,
                marked, static_cast<uintmax_t>(fs::file_size(catalog)));
    const std::string zebdex = ZEBDEX_BINARY, data = dir.string();
    const fs::path page = dir / "catalog.html", json = dir / "catalog.jsonl";
    bench::timeShell("cat " + bench::shellWord(catalog) + " > /dev/null");

    bench::timeInTurn(
        "export --html / export --json", bench::kPairs,
        [&] {
            return bench::timeProgram({zebdex, "--data", data, "export", "--html", page.string()});
        },
        [&] {
            return bench::timeProgram({zebdex, "--data", data, "export", "--json", json.string()});
        });
    const auto pageSize = fs::file_size(page), catalogSize = fs::file_size(catalog);
    std::printf("page %ju bytes, FILCAT.DTA %ju bytes: %.2f of it (JSON Lines %ju bytes)\n",
                static_cast<uintmax_t>(pageSize), static_cast<uintmax_t>(catalogSize),
                static_cast<double>(pageSize) / static_cast<double>(catalogSize),
                static_cast<uintmax_t>(fs::file_size(json)));

    if (!testing::HeadlessBrowser::available()) {
        std::printf("chromium is not installed: no times in the browser\n");
        fs::remove_all(dir);
        return 0;
    }
    const fs::path empty = dir / "empty.html";
    testing::writeHostFile(empty, "<!DOCTYPE html><title>empty</title>");
    std::vector<double> shown, whole, bare;
    for (int run = 1; run <= bench::kPairs; ++run) {
        const Opening o = open(testing::fileUrl(page));
        bare.push_back(open(testing::fileUrl(empty)).seconds);
        shown.push_back(o.shownMs);
        whole.push_back(o.seconds);
        std::printf("opening, run %d: first rows at %.0f ms, browser %.3f s (empty page %.3f s)\n",
                    run, o.shownMs, o.seconds, bare.back());
    }
    std::printf("opening: median of %d: first rows at %.0f ms; browser %.3f s, empty page %.3f s\n",
                bench::kPairs, bench::median(shown), bench::median(whole), bench::median(bare));

    const std::pair<const char*, const char*> searches[] = {
        {"NOWHERE", "name"}, {"NOWHERE", "all"}, {"NOWHERE", "comment"}, {"NOWHERE", "label"},
        {"zip", "name"},     {"club", "all"},    {"DISK7", "label"},
    };
    for (const auto& [text, mode] : searches) {
        std::vector<double> ms;
        std::string count;
        for (int run = 1; run <= bench::kPairs; ++run) {
            const Opening o =
                open(testing::fileUrl(page, std::string("find=") + text + "&in=" + mode));
            ms.push_back(o.searchMs);
            count = o.count;
        }
        std::printf("search %s in %s: median of %d: %.1f ms (%s)\n", text, mode, bench::kPairs,
                    bench::median(ms), count.c_str());
    }
    std::fflush(stdout);
    fs::remove_all(dir);
    return 0;
}
