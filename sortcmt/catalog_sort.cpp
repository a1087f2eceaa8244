// The catalog sort: FILCAT.DTA without its records marked for deletion, in the order of
// the padded file names as the configured sort utility leaves them, and SEARCH.PTR, the
// number of the first record for each first character.
//
// The catalog is streamed, never held whole: FILSORT is made from it in pieces, a few side
// by side, and the new catalog is built from FILSORT1 (sortcmt/sorted_catalog.h). The new
// catalog and its index are written under work names and put in place only when both are
// complete, so a failure leaves the old catalog with its old index. The catalog-unsorted flag is
// set while the two are put in place and cleared only after both, so no interruption leaves a new
// catalog with an old index marked sorted.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/catalog.h"
#include "core/errtrap.h"
#include "core/file_set.h"
#include "core/first_letter_index.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/machine.h"
#include "core/machine/record_map.h"
#include "core/machine/text_file.h"
#include "core/machine/unique_fd.h"
#include "core/machine/whole_files.h"
#include "core/number_text.h"
#include "core/page_buffer.h"
#include "core/threads.h"
#include "core/work_files.h"
#include "sortcmt/sorted_catalog.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

namespace {

// A record number as decimal text, counted up in place: one step per record, no conversion.
class DecimalCount {
  public:
    explicit DecimalCount(long value)
        : start_(static_cast<size_t>(
              kDigits - (std::to_chars(digits_, digits_ + kDigits, value).ptr - digits_))) {
        std::memmove(digits_ + start_, digits_, kDigits - start_);
    }
    void next() {
        for (size_t i = kDigits; i-- > start_;) {
            if (digits_[i] != '9') {
                ++digits_[i];
                return;
            }
            digits_[i] = '0';
        }
        digits_[--start_] = '1';
    }
    std::string_view text() const { return {digits_ + start_, kDigits - start_}; }

  private:
    static constexpr size_t kDigits = 20;
    char digits_[kDigits];
    size_t start_;
};

// Records a pass over the mapped catalog goes by before it hands their memory back.
constexpr long kPassBlock = 8192;

// FILSORT's lines: a record's name field, a comma and its record number. FILSORT is a line
// file, so the name's bytes that would end or break its line (CR, LF, end of text) are
// blanks there; the record keeps its bytes. The number is a number item right-aligned to
// the width of the largest one, so that lines of equal names sort in record order and every
// sort keeps that order; so every line is as long as the others.
class SortInputLines {
  public:
    explicit SortInputLines(long records) {
        const size_t width = numberItem(records).size();  // blank, digits, blank
        line_.assign(kNameWidth + 1 + width + 2, ' ');
        line_[kNameWidth] = ',';
        numberEnd_ = kNameWidth + width;
        line_[numberEnd_ + 1] = '\r';
        line_[numberEnd_ + 2] = '\n';
    }

    size_t length() const { return line_.size(); }

    // Writes from out on the lines of the records first to last not marked for deletion,
    // handing back the catalog's memory behind it; returns how many.
    long write(const RecordMap& catalog, long first, long last, char* out) const {
        constexpr size_t kMarkOffset = kCatalogRecordLength - 2 - kCommentLength;
        const std::string_view mark(kDeletionMark);
        const size_t length = line_.size();
        char* line = out;
        DecimalCount number(first);
        for (long r = first; r <= last; ++r, number.next()) {
            if (r % kPassBlock == 1 && r > first) catalog.release(r - kPassBlock, r - 1);
            const char* record = catalog.record(r).data();
            if (record[kMarkOffset] == mark[0] &&
                std::memcmp(record + kMarkOffset, mark.data(), mark.size()) == 0)
                continue;
            std::memcpy(line, line_.data(), length);
            for (size_t i = 0; i < kNameWidth; ++i) {
                const char c = record[i];
                line[i] = c == '\r' || c == '\n' || c == kEndOfText ? ' ' : c;
            }
            const std::string_view digits = number.text();
            std::memcpy(line + numberEnd_ - digits.size(), digits.data(), digits.size());
            line += length;
        }
        catalog.release(last - (last - 1) % kPassBlock, last);
        return static_cast<long>(static_cast<size_t>(line - out) / length);
    }

  private:
    static constexpr size_t kNameWidth = kNameField.width;
    std::string line_;  // a line of blanks for name and number
    size_t numberEnd_;  // where the number's digits end
};

// FILSORT's lines are made in pieces of this many records, a few pieces side by side.
constexpr long kSortInputPiece = 4 * kPassBlock;
constexpr size_t kSortInputThreads = 8;

}  // namespace

// The new catalog and its index are one set (core/file_set.h): planned before either is
// made, put in place together once both are whole. Every way out removes the sort's work
// files but FILSORT, which a failed sort leaves for the user to look at.
void Zebdex01::sortCatalog() {
    Dos& dos = machine_.dos();
    WorkFiles work(dos, {kSortInputFile, kSortOutputFile});
    try {
        configFile(dos, config_, kConfigRead, 4, marker_);
        showSortNotice();
        long lines = writeSortInput();

        machine_.screen().setTextColor(14, 0);
        machine_.screen().clear();
        machine_.screen().locate(1, 1);
        marker_ = "DO.THE.SORTING";
        FileSet newCatalog(dos, {{kNewCatalogFile, kCatalogFile}, {kNewIndexFile, kIndexFile}});
        newCatalog.plan();
        SortOutput output(dos, lines);
        runSortUtility(kSortInputFile, kSortOutputFile);

        buildSortedCatalog(lines, output);
        setCatalogFlag("1");
        replaceCatalog(newCatalog);
        setCatalogFlag("0");
    } catch (const DosError& error) {
        work.keep(kSortInputFile);
        if (error.name() != kSortOutputFile) sortFileFailed(error);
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

// FILSORT: the line of every record not marked for deletion. The lines are made a round of
// pieces at a time, the pieces of a round side by side, and each round is written on a
// thread of its own while the next is made.
long Zebdex01::writeSortInput() {
    Dos& dos = machine_.dos();
    TextFile out(dos, kSortInputFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    RecordMap records(catalog.file());
    const long total = records.count();
    const SortInputLines lines(total);
    const size_t pieceBytes = static_cast<size_t>(kSortInputPiece) * lines.length();
    const PageBuffer<char> memory(2 * kSortInputThreads * pieceBytes);
    int filling = 0;
    long count = 0;
    SerialWorker writer;
    for (long first = 1; first <= total; first += kSortInputPiece * kSortInputThreads) {
        char* round = memory.data() + static_cast<size_t>(filling) * kSortInputThreads * pieceBytes;
        const size_t pieces = static_cast<size_t>(
            std::min<long>(kSortInputThreads, (total - first) / kSortInputPiece + 1));
        std::vector<long> made(pieces);
        inParallel(pieces, [&](size_t piece) {
            const long from = first + static_cast<long>(piece) * kSortInputPiece;
            made[piece] = lines.write(records, from, std::min(total, from + kSortInputPiece - 1),
                                      round + piece * pieceBytes);
        });
        for (long m : made) count += m;
        writer.run([&out, &lines, round, pieceBytes, made = std::move(made)] {
            for (size_t piece = 0; piece < made.size(); ++piece)
                out.print(std::string_view(round + piece * pieceBytes,
                                           static_cast<size_t>(made[piece]) * lines.length()));
        });
        filling ^= 1;
    }
    writer.finish();
    out.close();
    catalog.close();
    return count;
}

// Runs the sort command from input to output. An output left over from an earlier run
// is removed first, so that only what the utility writes now can be taken as its result.
void Zebdex01::runSortUtility(const std::string& input, const std::string& output) {
    deleteIfExists(machine_.dos(), output);
    runCommand(machine_, sortCommand(config_, input, output));
}

// FILCAT1.DTA and SEARCH1.PTR from FILSORT1. FILSORT1 must hold exactly the lines of
// FILSORT, each naming a record of the catalog; anything else is a failed sort. Its record
// numbers are read once, four bytes a line, and the new catalog built from them
// (sortcmt/sorted_catalog.h).
void Zebdex01::buildSortedCatalog(long lines, SortOutput& output) {
    Dos& dos = machine_.dos();
    marker_ = "SORT.COMPLETE";
    TextFile sorted(dos, kSortOutputFile, TextFile::Mode::Input);
    TextFile indexFile(dos, kNewIndexFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    const long n = catalog.count();
    FirstLetterIndex index(indexFile);
    output.waitUntilReady();

    marker_ = "GET.THE.DATA1";
    const PageBuffer<uint32_t> numbers(static_cast<size_t>(lines));
    {
        const UniqueFd sortedFd(dos.openFile(kSortOutputFile, O_RDONLY | O_CLOEXEC));
        if (!sortedFd.isOpen()) throw DosError(dosErrorOf(errno), kSortOutputFile);
        readSortedNumbers(sortedFd.get(), n, lines, numbers.data());
    }
    sorted.close();
    const std::span<const uint32_t> order(numbers.data(), static_cast<size_t>(lines));
    RecordMap records(catalog.file());
    writeSortedCatalog(
        order, output, index,
        chunkArranger(order, records, catalog.file().descriptor(), n, mappedGatherMost_, output),
        [&](std::string_view last) { lib_.printAt(kNameField.text(last), 4, 3, colour(4)); });

    marker_ = "ALL.DONE.READ";
    indexFile.close();
    catalog.close();
    output.catalog().close();
}

// The new catalog and its index take the place of the old ones. The old catalog and the
// two work files are held open as their names go: their last close, which hands their
// pages and blocks back to the system, is left to a thread of its own, so that the user
// does not wait for it.
void Zebdex01::replaceCatalog(FileSet& newCatalog) {
    Dos& dos = machine_.dos();
    machine_.screen().clear();
    FreedLater freed;
    freed.hold(dos.openFile(kCatalogFile, O_RDONLY));
    newCatalog.commit();
    for (const char* work : {kSortInputFile, kSortOutputFile}) {
        freed.hold(dos.openFile(work, O_RDONLY));
        deleteFile(dos, work);
    }
}

void Zebdex01::setCatalogFlag(const char* flag) {
    configFile(machine_.dos(), config_, kConfigRead, 1, marker_);
    config_.catalogUnsorted = flag;
    configFile(machine_.dos(), config_, kConfigWrite, 1, marker_);
}

// Logged where the log can be written; the explanation is shown either way.
void Zebdex01::sortFailed(int error) {
    appendErrorLog(machine_, TrapReport{"", marker_, 0, "", error});
    showSortFailure(lib_, chain_.colours);
    chain_.configRequest = chaincode::kConfigMenu;
    transferTo("ZEBDEX");
}

// The utility's failures are those of its output, FILSORT1 missing, short, long or naming
// records the catalog lacks. Any other (a full disk writing FILSORT or FILCAT1.DTA, a file
// that cannot be written) is no fault of the utility: it is logged as the utility's would
// be, and the file is named instead of the user being sent to test the utility.
void Zebdex01::sortFileFailed(const DosError& error) {
    appendErrorLog(machine_, TrapReport{"", marker_, 0, "", error.code()});
    reportFileFailure(
        "  A file could not be read or written while sorting the catalog:", error.code(),
        error.name(), "Your catalog and its index are kept as they were.");
}

}  // namespace zebdex
