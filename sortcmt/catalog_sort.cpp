// The catalog sort: FILCAT.DTA without its records marked for deletion, in the order of
// the padded file names as the configured sort utility leaves them, and SEARCH.PTR, the
// number of the first record for each first character.
//
// The catalog is streamed, never held whole: FILSORT is made from it in pieces, a few side
// by side, and the new catalog is gathered from FILSORT1 a bounded chunk of records at a
// time, each chunk's records read block by block in catalog order. The new catalog and its
// index are written under work names and put in place only when both are complete, so a
// failure leaves the old catalog with its old index. The catalog-unsorted flag is set while the two
// are put in place and cleared only after both, so no interruption leaves a new catalog with an old
// index marked sorted.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/catalog.h"
#include "core/errtrap.h"
#include "core/file_set.h"
#include "core/first_letter_index.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/files.h"
#include "core/machine/machine.h"
#include "core/number_text.h"
#include "core/threads.h"
#include "core/work_files.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

// What the sorted catalog is built in (below).
class SortOutput {
  public:
    static constexpr size_t kChunkRecords = 1 << 17;  // at most 10 MiB of records a chunk
    static constexpr int kChunks = 3;

    // Room for a catalog of this many records: FILCAT1.DTA, made anew, and the chunks.
    SortOutput(Dos& dos, long records);
    ~SortOutput();
    SortOutput(const SortOutput&) = delete;
    SortOutput& operator=(const SortOutput&) = delete;

    // Waits until both are ready; then the memory of chunk 0, 1 or 2, and the new catalog.
    void waitUntilReady();
    char* chunk(int which);
    RandomFile& catalog();

  private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    void allocate();
    void writeThrough(int fd, uint64_t bytes) const;

    size_t chunkSize_;
    RandomFile catalog_;
    char* base_ = nullptr;
    char* data_ = nullptr;
    std::thread preparing_;
};

namespace {

// More than any catalog holds: what a number too large to be a record's stands for.
constexpr long kNoRecord = 1L << 40;

// The record number at the end of a FILSORT1 line (after its last comma, leading white
// space and a sign allowed, nothing but blanks after it); 0 when there is none. Read from
// the end of the line, where the number is.
long recordNumberOf(std::string_view line) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t end = line.size();
    while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    size_t digits = end;
    while (digits > 0 && isDigit(line[digits - 1])) --digits;
    if (digits == end) return 0;
    size_t i = digits;
    const bool negative = i > 0 && line[i - 1] == '-';
    if (i > 0 && (line[i - 1] == '-' || line[i - 1] == '+')) --i;
    while (i > 0 && isSpace(line[i - 1])) --i;
    if (i == 0 || line[i - 1] != ',') return 0;
    long value = 0;
    for (i = digits; i < end; ++i)
        value = value > kNoRecord / 10 ? kNoRecord : value * 10 + (line[i] - '0');
    return negative ? -value : value;
}

// The record numbers of a run of FILSORT1's lines, in their order, for a catalog of n
// records; a line that names no record of it raises 63. Large runs are read by a few
// threads side by side, each a part of whole lines: a part ends after a LF, which always
// ends a line.
void readRecordNumbers(std::string_view run, long n, std::vector<std::vector<uint32_t>>& parts) {
    constexpr size_t kLeastPart = 64 * 1024;
    const size_t count = std::min(parts.size(), 1 + run.size() / kLeastPart);
    std::vector<size_t> cuts{0};
    for (size_t part = 1; part < count; ++part) {
        const size_t lf = run.find('\n', std::max(cuts.back(), run.size() * part / count));
        cuts.push_back(lf == std::string_view::npos ? run.size() : lf + 1);
    }
    cuts.push_back(run.size());
    for (size_t part = count; part < parts.size(); ++part) parts[part].clear();
    std::vector<char> bad(count, 0);
    inParallel(count, [&](size_t part) {
        // Filled apart from the others: the parts' vectors share cache lines.
        std::vector<uint32_t> numbers = std::move(parts[part]);
        numbers.clear();
        const std::string_view lines = run.substr(cuts[part], cuts[part + 1] - cuts[part]);
        size_t pos = 0;
        for (std::string_view line; nextLineIn(lines, pos, line);) {
            const long r = recordNumberOf(line);
            if (r < 1 || r > n) {
                bad[part] = 1;
                break;
            }
            numbers.push_back(static_cast<uint32_t>(r));
        }
        parts[part] = std::move(numbers);
    });
    if (std::find(bad.begin(), bad.end(), 1) != bad.end())
        throw DosError(kBadRecordNumber, kSortOutputFile);
}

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

    // Appends to out the lines of the records first to last not marked for deletion,
    // handing back the catalog's memory behind it; returns how many.
    long append(const RecordMap& catalog, long first, long last, std::string& out) const {
        constexpr size_t kMarkOffset = kCatalogRecordLength - 2 - kCommentLength;
        const std::string_view mark(kDeletionMark);
        const size_t length = line_.size();
        const size_t start = out.size();
        out.resize(start + static_cast<size_t>(last - first + 1) * length);
        char* line = out.data() + start;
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
                line[i] = c == '\r' || c == '\n' || c == '\x1A' ? ' ' : c;
            }
            const std::string_view digits = number.text();
            std::memcpy(line + numberEnd_ - digits.size(), digits.data(), digits.size());
            line += length;
        }
        catalog.release(last - (last - 1) % kPassBlock, last);
        out.resize(static_cast<size_t>(line - out.data()));
        return static_cast<long>((out.size() - start) / length);
    }

  private:
    static constexpr size_t kNameWidth = kNameField.width;
    std::string line_;  // a line of blanks for name and number
    size_t numberEnd_;  // where the number's digits end
};

// FILSORT's lines are made in pieces of this many records, a few pieces side by side, and
// FILSORT1's read by a few threads side by side.
constexpr long kSortInputPiece = 4 * kPassBlock;
constexpr size_t kSortInputThreads = 8;
constexpr size_t kSortOutputThreads = 4;

// Writes the catalog's records in the order of the sorted record numbers, a chunk of
// numbers at a time. Each chunk's records are collected block by block in the catalog's
// own order, each block's memory handed back behind the pass, so memory stays bounded by
// the chunks whatever the catalog's size and however the sort has shuffled it. The work
// goes in three stages, each on a thread of its own, each chunk in a memory of its own:
// while the numbers of one chunk are read, the chunk before is gathered and the one before
// that written.
class SortedGather {
  public:
    // Told on the reading thread each time a chunk is written: its last record.
    using ChunkDone = std::function<void(std::string_view last)>;

    SortedGather(const RecordMap& catalog, SortOutput& output, FirstLetterIndex& index,
                 ChunkDone done)
        : catalog_(catalog), output_(output), index_(index), done_(std::move(done)) {}

    void add(long r) {
        numbers_[filling_].push_back(static_cast<uint32_t>(r));
        if (numbers_[filling_].size() == SortOutput::kChunkRecords) handOver();
    }

    // The last chunk gathered and written, and every chunk told.
    void finish() {
        handOver();
        passToWriter();
        writer_.finish();
        tell(writing_);
    }

  private:
    static constexpr size_t kRecord = kCatalogRecordLength;
    static constexpr size_t kGatherThreads = 4;
    // The catalog's records a gatherer goes through before it hands their memory back. A
    // chunk takes records from every block of a shuffled catalog, and each hand-back stops
    // every thread of the process to clear its address cache, so a large catalog's chunks
    // cost many: the blocks are large, and the gatherers few, so that the pages each one
    // holds until its block is done stay a few megabytes.
    static constexpr uint32_t kGatherBlock = 32768;

    struct Chunk {
        int which = 0;  // its memory
        long first = 0;
        long count = 0;
    };

    // Hands the numbers read so far to the gatherer, once it is done with the chunk before.
    void handOver() {
        const std::vector<uint32_t>& numbers = numbers_[filling_];
        if (numbers.empty()) return;
        passToWriter();
        gathered_ = Chunk{nextChunk_, written_ + 1, static_cast<long>(numbers.size())};
        nextChunk_ = (nextChunk_ + 1) % SortOutput::kChunks;
        written_ += gathered_.count;
        gatherer_.run(
            [this, chunk = gathered_, &numbers] { gather(numbers, output_.chunk(chunk.which)); });
        filling_ ^= 1;
        numbers_[filling_].clear();
    }

    // Hands the chunk gathered last to the writer, once it is done with the chunk before,
    // which is then told. The chunk's memory comes round again to the gatherer only after
    // the writer is done with it.
    void passToWriter() {
        gatherer_.finish();
        if (gathered_.count == 0) return;
        writer_.run([this, chunk = gathered_] {
            const char* records = output_.chunk(chunk.which);
            output_.catalog().putRecords(chunk.first, chunk.count, records);
            output_.catalog().startWriteBack(chunk.first, chunk.count);
            index_.add(std::string_view(records, chunk.count * kRecord), chunk.first);
        });
        tell(writing_);
        writing_ = std::exchange(gathered_, Chunk{});
    }

    void tell(const Chunk& chunk) {
        if (chunk.count > 0)
            done_(std::string_view(output_.chunk(chunk.which) + (chunk.count - 1) * kRecord,
                                   kRecord));
    }

    // Copies the records named by numbers into their places in records. The blocks are
    // shared out among a few threads, each a run of whole blocks: the copies wait on
    // memory, and several waits at once take little longer than one.
    void gather(const std::vector<uint32_t>& numbers, char* records) const {
        const std::vector<uint32_t> order = orderByBlock(numbers);
        std::vector<size_t> cuts{0};
        for (size_t part = 1; part < kGatherThreads; ++part) {
            size_t at = std::max(cuts.back(), order.size() * part / kGatherThreads);
            while (at > 0 && at < order.size() &&
                   blockOf(numbers[order[at]]) == blockOf(numbers[order[at - 1]]))
                ++at;
            cuts.push_back(at);
        }
        cuts.push_back(order.size());
        inParallel(kGatherThreads, [&](size_t part) {
            gatherRun(numbers, order, cuts[part], cuts[part + 1], records);
        });
    }

    // Copies the records of order[from, to), handing back each block of the catalog behind
    // the copies.
    void gatherRun(const std::vector<uint32_t>& numbers, const std::vector<uint32_t>& order,
                   size_t from, size_t to, char* records) const {
        long block = -1;
        for (size_t k = from; k < to; ++k) {
            const uint32_t i = order[k];
            const long r = numbers[i];
            if (blockOf(r) != block) {
                if (block >= 0) release(block);
                block = blockOf(r);
            }
            std::memcpy(&records[i * kRecord], catalog_.record(r).data(), kRecord);
        }
        if (block >= 0) release(block);
    }

    void release(long block) const {
        catalog_.release(block * kGatherBlock + 1, (block + 1) * kGatherBlock);
    }

    // The positions of the numbers, grouped by the block of the catalog that holds their
    // record, blocks in ascending order (a counting sort: linear in the chunk).
    static std::vector<uint32_t> orderByBlock(const std::vector<uint32_t>& numbers) {
        uint32_t blocks = 0;
        for (uint32_t r : numbers) blocks = std::max(blocks, blockOf(r) + 1);
        std::vector<uint32_t> start(blocks + 1, 0);
        for (uint32_t r : numbers) ++start[blockOf(r) + 1];
        for (uint32_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
        std::vector<uint32_t> order(numbers.size());
        for (uint32_t i = 0; i < numbers.size(); ++i) order[start[blockOf(numbers[i])]++] = i;
        return order;
    }
    static uint32_t blockOf(uint32_t r) { return (r - 1) / kGatherBlock; }

    const RecordMap& catalog_;
    SortOutput& output_;
    FirstLetterIndex& index_;
    ChunkDone done_;
    std::vector<uint32_t> numbers_[2];
    int filling_ = 0;
    int nextChunk_ = 0;
    Chunk gathered_;  // with the gatherer
    Chunk writing_;   // with the writer, not yet told
    long written_ = 0;
    // Last: they may still use the rest while they go.
    SerialWorker gatherer_;
    SerialWorker writer_;
};

}  // namespace

// The memory the sorted catalog is gathered in, three chunks, and the new catalog file, made
// ready on a thread of their own while the sort utility runs. The records are written all
// over the memory, so it is asked for in huge pages where the system grants them: far fewer
// page faults and misses of the address cache than with small pages. The file's room on
// the disk is set aside, and the file written through once with the memory's zeros, so that
// its pages are there when the records come: setting up a new file's pages costs more than
// filling them. Each chunk is sent on its way to the disk once written.
SortOutput::SortOutput(Dos& dos, long records)
    : chunkSize_((static_cast<size_t>(std::clamp(records, 1L, static_cast<long>(kChunkRecords))) *
                      kCatalogRecordLength +
                  kHugePage - 1) /
                 kHugePage * kHugePage) {
    deleteIfExists(dos, kNewCatalogFile);
    catalog_ = RandomFile(dos, kNewCatalogFile, kCatalogRecordLength);
    catalog_.reserve(records);
    const int fd = catalog_.descriptor();
    const uint64_t bytes = static_cast<uint64_t>(std::max(records, 0L)) * kCatalogRecordLength;
    preparing_ = std::thread([this, fd, bytes] {
        allocate();
        writeThrough(fd, bytes);
    });
}

SortOutput::~SortOutput() {
    if (preparing_.joinable()) preparing_.join();
    if (base_) munmap(base_, kChunks * chunkSize_ + kHugePage);
}

void SortOutput::waitUntilReady() {
    if (preparing_.joinable()) preparing_.join();
    if (!data_) throw std::bad_alloc();
}

char* SortOutput::chunk(int which) {
    return data_ + static_cast<size_t>(which) * chunkSize_;
}

RandomFile& SortOutput::catalog() {
    return catalog_;
}

// One huge page more than asked for, so that an aligned start lies inside.
void SortOutput::allocate() {
    const size_t size = kChunks * chunkSize_;
    void* base =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    const uintptr_t start = reinterpret_cast<uintptr_t>(base_);
    data_ = base_ + ((kHugePage - start % kHugePage) % kHugePage);
    madvise(data_, size, MADV_HUGEPAGE);
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < size; at += page) data_[at] = 0;
}

// Only a preparation: a write that fails here fails again, and is reported, when the records
// are written.
void SortOutput::writeThrough(int fd, uint64_t bytes) const {
    if (!data_) return;
    for (uint64_t at = 0; at < bytes;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(chunkSize_, bytes - at));
        const ssize_t done = pwrite(fd, data_, piece, static_cast<off_t>(at));
        if (done <= 0) return;
        at += static_cast<uint64_t>(done);
    }
}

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
    using Round = std::vector<std::string>;
    Round rounds[2] = {Round(kSortInputThreads), Round(kSortInputThreads)};
    int filling = 0;
    long count = 0;
    SerialWorker writer;
    for (long first = 1; first <= total; first += kSortInputPiece * kSortInputThreads) {
        Round& round = rounds[filling];
        const size_t pieces = static_cast<size_t>(
            std::min<long>(kSortInputThreads, (total - first) / kSortInputPiece + 1));
        std::vector<long> made(pieces);
        inParallel(pieces, [&](size_t piece) {
            const long from = first + static_cast<long>(piece) * kSortInputPiece;
            round[piece].clear();
            made[piece] = lines.append(records, from, std::min(total, from + kSortInputPiece - 1),
                                       round[piece]);
        });
        for (long m : made) count += m;
        writer.run([&out, &round, pieces] {
            for (size_t piece = 0; piece < pieces; ++piece) out.print(round[piece]);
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
// FILSORT, each naming a record of the catalog; anything else is a failed sort.
void Zebdex01::buildSortedCatalog(long lines, SortOutput& output) {
    Dos& dos = machine_.dos();
    marker_ = "SORT.COMPLETE";
    TextFile sorted(dos, kSortOutputFile, TextFile::Mode::Input);
    TextFile indexFile(dos, kNewIndexFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    long n = catalog.count();
    FirstLetterIndex index(indexFile);
    RecordMap records(catalog.file());
    output.waitUntilReady();
    SortedGather gather(records, output, index, [&](std::string_view last) {
        lib_.printAt(kNameField.text(last), 4, 3, colour(4));
    });

    marker_ = "GET.THE.DATA1";
    std::vector<std::vector<uint32_t>> parts(kSortOutputThreads);
    long k = 0;
    for (std::string_view run; sorted.nextLines(run);) {
        readRecordNumbers(run, n, parts);
        for (const std::vector<uint32_t>& numbers : parts) {
            k += static_cast<long>(numbers.size());
            if (k > lines) throw DosError(kBadRecordNumber, kSortOutputFile);
            for (uint32_t r : numbers) gather.add(r);
        }
    }
    if (k < lines) throw DosError(doserr::kInputPastEnd, kSortOutputFile);
    gather.finish();

    marker_ = "ALL.DONE.READ";
    sorted.close();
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

}  // namespace zebdex
