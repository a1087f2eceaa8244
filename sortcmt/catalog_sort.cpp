// The catalog sort: FILCAT.DTA without its records marked for deletion, in the order of
// the padded file names as the configured sort utility leaves them, and SEARCH.PTR, the
// number of the first record for each first character.
//
// The catalog is streamed: FILSORT is written record by record, and the new catalog is
// built from FILSORT1 one line and one record at a time. The new catalog and its index are
// written under work names and put in place only when both are complete, so a failure
// leaves the old catalog with its old index. The catalog-unsorted flag is set while the
// two are put in place and cleared only after both, so no interruption leaves a new
// catalog with an old index marked sorted.
#include <cstdlib>

#include "core/catalog.h"
#include "core/errtrap.h"
#include "core/machine/command.h"
#include "core/machine/files.h"
#include "core/machine/machine.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

namespace {

// The record number at the end of a FILSORT1 line (after its last comma); 0 when there
// is none.
long recordNumberOf(const std::string& line) {
    size_t comma = line.rfind(',');
    if (comma == std::string::npos) return 0;
    char* end = nullptr;
    long value = std::strtol(line.c_str() + comma + 1, &end, 10);
    for (; *end; ++end)
        if (static_cast<unsigned char>(*end) > 32) return 0;
    return value;
}

// The name field as FILSORT carries it: a line file, so the bytes that would end or
// break its line (CR, LF, end of text) are blanks there. The record keeps its bytes.
std::string sortKey(std::string name) {
    for (char& c : name)
        if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
    return name;
}

// A record number as a number item right-aligned to the width of the largest one, so
// that lines of equal names sort in record order and every sort keeps that order.
std::string sortNumber(long r, size_t width) {
    const std::string item = numberItem(r);
    return item.size() >= width ? item : std::string(width - item.size(), ' ') + item;
}

// Builds SEARCH.PTR while the sorted records go by: a line for the first record and for
// every record whose first character is greater than the one indexed last.
class FirstLetterIndex {
  public:
    explicit FirstLetterIndex(TextFile& file) : file_(file) {}
    void add(unsigned char first, long k) {
        if (written_ && first <= last_) return;
        file_.printLine(std::string(1, static_cast<char>(first)) + ", " + std::to_string(k));
        last_ = first;
        written_ = true;
    }

  private:
    TextFile& file_;
    unsigned char last_ = 0;
    bool written_ = false;
};

}  // namespace

void Zebdex01::sortCatalog() {
    try {
        configFile(machine_.dos(), config_, kConfigRead, 4, marker_);
        showSortNotice();
        long lines = writeSortInput();

        machine_.screen().setTextColor(14, 0);
        machine_.screen().clear();
        machine_.screen().locate(1, 1);
        marker_ = "DO.THE.SORTING";
        runSortUtility(kSortInputFile, kSortOutputFile);

        buildSortedCatalog(lines);
        setCatalogFlag("1");
        replaceCatalog();
        setCatalogFlag("0");
    } catch (const DosError& error) {
        sortFailed(error.code());
    }
    machine_.beep(3);
    transferTo("ZEBDEX");
}

void Zebdex01::showSortNotice() {
    static const char* const kNotice[] = {
        "Please hold on while I sort things out, remember that this",
        "sorting is dependent on the SORT utility, as set up in the",
        "configuration from option '8', must be either in your current",
        "directory or pathed to.",
    };
    for (int i = 0; i < 4; ++i) lib_.printAt(kNotice[i], 5 + i, 10, colour(4));
    lib_.printAt("  This sorting may take a while, you might want to grab a", 11, 10, colour(4));
    lib_.printAt("cup of coffee or something.", 12, 10, colour(4));
    lib_.printAt("  I'll beep three times when I'm done to let you know.", 14, 10, colour(14));
}

// FILSORT: the name field and the record number of every record not marked for deletion.
long Zebdex01::writeSortInput() {
    Dos& dos = machine_.dos();
    TextFile out(dos, kSortInputFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    long n = catalog.count();
    const size_t width = numberItem(n).size();
    long lines = 0;
    for (long r = 1; r <= n; ++r) {
        std::string bytes = catalog.file().get(r);
        if (CatalogRecord::fromBytes(bytes).markedForDeletion()) continue;
        out.printLine(sortKey(bytes.substr(0, 12)) + "," + sortNumber(r, width));
        ++lines;
    }
    out.close();
    catalog.close();
    return lines;
}

// Runs the sort command from input to output. An output left over from an earlier run
// is removed first, so that only what the utility writes now can be taken as its result.
void Zebdex01::runSortUtility(const std::string& input, const std::string& output) {
    deleteIfExists(machine_.dos(), output);
    runCommand(machine_, sortCommand(config_, input, output));
}

// FILCAT1.DTA and SEARCH1.PTR from FILSORT1. FILSORT1 must hold exactly the lines of
// FILSORT, each naming a record of the catalog; anything else is a failed sort.
void Zebdex01::buildSortedCatalog(long lines) {
    Dos& dos = machine_.dos();
    marker_ = "SORT.COMPLETE";
    TextFile sorted(dos, kSortOutputFile, TextFile::Mode::Input);
    TextFile indexFile(dos, kNewIndexFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    long n = catalog.count();
    deleteIfExists(dos, kNewCatalogFile);
    RandomFile newCatalog(dos, kNewCatalogFile, kCatalogRecordLength);
    FirstLetterIndex index(indexFile);

    marker_ = "GET.THE.DATA1";
    long k = 0;
    while (!sorted.eof()) {
        long r = recordNumberOf(sorted.lineInput());
        if (++k > lines || r < 1 || r > n) throw DosError(kBadRecordNumber, kSortOutputFile);
        std::string bytes = catalog.file().get(r);
        lib_.printAt(bytes.substr(0, 12), 4, 3, colour(4));
        newCatalog.put(k, bytes);
        index.add(static_cast<unsigned char>(bytes[0]), k);
    }
    if (k < lines) throw DosError(doserr::kInputPastEnd, kSortOutputFile);

    marker_ = "ALL.DONE.READ";
    sorted.close();
    indexFile.close();
    catalog.close();
    newCatalog.close();
}

// The new catalog takes the place of the old one, then its index that of the old index.
void Zebdex01::replaceCatalog() {
    Dos& dos = machine_.dos();
    machine_.screen().clear();
    replaceFile(dos, kNewCatalogFile, kCatalogFile);
    replaceFile(dos, kNewIndexFile, kIndexFile);
    deleteFile(dos, kSortInputFile);
    deleteFile(dos, kSortOutputFile);
}

void Zebdex01::setCatalogFlag(const char* flag) {
    configFile(machine_.dos(), config_, kConfigRead, 1, marker_);
    config_.catalogUnsorted = flag;
    configFile(machine_.dos(), config_, kConfigWrite, 1, marker_);
}

void Zebdex01::sortFailed(int error) {
    appendErrorLog(machine_, TrapReport{"", marker_, 0, "", error});
    showSortFailure(lib_, chain_.colours);
    chain_.configRequest = "DO.CONF";
    transferTo("ZEBDEX");
}

}  // namespace zebdex
