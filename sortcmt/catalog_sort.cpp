// The catalog sort: FILCAT.DTA without its records marked for deletion, in the order of
// the padded file names as the configured sort utility leaves them, and SEARCH.PTR, the
// number of the first record for each first character.
//
// The catalog is streamed, never held whole: it is read and FILSORT written a large block
// at a time, and the new catalog is gathered from FILSORT1 a bounded chunk of records at a
// time, each chunk's records read in large blocks in catalog order. The new catalog and its index
// are written under work names and put in place only when both are complete, so a failure leaves
// the old catalog with its old index. The catalog-unsorted flag is set while the two are put in
// place and cleared only after both, so no interruption leaves a new catalog with an old index
// marked sorted.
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
#include <vector>

#include "core/catalog.h"
#include "core/errtrap.h"
#include "core/machine/command.h"
#include "core/machine/files.h"
#include "core/machine/machine.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

// The memory the sorted catalog is gathered in (below).
class GatherBuffer {
  public:
    static constexpr size_t kRecords = 1 << 19;  // at most 40 MiB of records at a time

    // Room for this many records, at most kRecords.
    explicit GatherBuffer(long records);
    ~GatherBuffer();
    GatherBuffer(const GatherBuffer&) = delete;
    GatherBuffer& operator=(const GatherBuffer&) = delete;

    // The memory, once it is ready.
    char* data();

  private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    void allocate();

    size_t size_;
    char* base_ = nullptr;
    char* data_ = nullptr;
    std::thread preparing_;
};

namespace {

// More than any catalog holds: what a number too large to be a record's stands for.
constexpr long kNoRecord = 1L << 40;

// The record number at the end of a FILSORT1 line (after its last comma, leading white
// space and a sign allowed, nothing but blanks after it); 0 when there is none.
long recordNumberOf(std::string_view line) {
    const size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) return 0;
    size_t i = comma + 1;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
    const bool negative = i < line.size() && line[i] == '-';
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    const size_t digits = i;
    long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value > kNoRecord / 10 ? kNoRecord : value * 10 + (line[i] - '0');
    if (i == digits) return 0;
    for (; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) > 32) return 0;
    return negative ? -value : value;
}

// Appends the FILSORT line of record r: its name field, a comma and its record number.
// FILSORT is a line file, so the name's bytes that would end or break its line (CR, LF,
// end of text) are blanks there; the record keeps its bytes. The number is a number item
// right-aligned to the width of the largest one, so that lines of equal names sort in
// record order and every sort keeps that order.
void appendSortLine(std::string& lines, std::string_view name, long r, size_t width) {
    char digits[24];
    const size_t count =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, r).ptr - digits);
    const size_t item = std::max(width, count + 2);  // blanks, blank, digits, blank
    const size_t start = lines.size();
    lines.resize(start + name.size() + 1 + item + 2, ' ');
    char* out = lines.data() + start;
    for (char c : name) *out++ = c == '\r' || c == '\n' || c == '\x1A' ? ' ' : c;
    *out = ',';
    std::memcpy(out + item - count, digits, count);
    out[item + 1] = '\r';
    out[item + 2] = '\n';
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

// Files held open and closed on a thread of their own when this goes: the close of a large
// file that no name holds any more frees its pages and blocks, work nobody need wait for.
class FreedLater {
  public:
    FreedLater() = default;
    ~FreedLater() {
        if (!fds_.empty())
            std::thread([fds = std::move(fds_)] {
                for (int fd : fds) ::close(fd);
            }).detach();
    }
    FreedLater(const FreedLater&) = delete;
    FreedLater& operator=(const FreedLater&) = delete;

    void hold(int fd) {
        if (fd >= 0) fds_.push_back(fd);
    }

  private:
    std::vector<int> fds_;
};

// FILSORT is written a block of lines at a time.
constexpr size_t kOutputBlock = 1 << 20;

// Records a pass over the mapped catalog goes by before it hands their memory back.
constexpr long kPassBlock = 8192;

// Writes the catalog's records in the order of the sorted record numbers, a chunk of
// numbers at a time. Each chunk's records are collected block by block in the catalog's
// own order, each block's memory handed back behind the pass, so memory stays bounded by
// the chunk whatever the catalog's size and however the sort has shuffled it.
class SortedGather {
  public:
    // Told each chunk as it is written: its records, and the number of its first one.
    using ChunkDone = std::function<void(std::string_view records, long first)>;

    SortedGather(const RecordMap& catalog, RandomFile& out, GatherBuffer& chunk, ChunkDone done)
        : catalog_(catalog), out_(out), chunk_(chunk), done_(std::move(done)) {}

    void add(long r) {
        numbers_.push_back(static_cast<uint32_t>(r));
        if (numbers_.size() == GatherBuffer::kRecords) flush();
    }

    void flush() {
        if (numbers_.empty()) return;
        const size_t count = numbers_.size();
        char* const chunk = chunk_.data();
        const std::vector<uint32_t> order = orderByBlock();
        // The blocks are shared out among a few threads, each a run of whole blocks: the
        // copies wait on memory, and several waits at once take little longer than one.
        std::vector<size_t> cuts{0};
        for (size_t part = 1; part < kGatherThreads; ++part) {
            size_t at = std::max(cuts.back(), order.size() * part / kGatherThreads);
            while (at > 0 && at < order.size() &&
                   blockOf(numbers_[order[at]]) == blockOf(numbers_[order[at - 1]]))
                ++at;
            cuts.push_back(at);
        }
        cuts.push_back(order.size());
        std::vector<std::thread> helpers;
        for (size_t part = 1; part + 1 < cuts.size(); ++part)
            if (cuts[part] < cuts[part + 1])
                helpers.emplace_back(
                    [&, part] { gatherRun(order, cuts[part], cuts[part + 1], chunk); });
        gatherRun(order, cuts[0], cuts[1], chunk);
        for (std::thread& helper : helpers) helper.join();
        out_.putRecords(written_ + 1, static_cast<long>(count), chunk);
        done_(std::string_view(chunk, count * kRecord), written_ + 1);
        written_ += static_cast<long>(count);
        numbers_.clear();
    }

  private:
    static constexpr size_t kRecord = kCatalogRecordLength;
    static constexpr size_t kGatherThreads = 4;

    // Copies the records of order[from, to) into their places in the chunk, handing back
    // each block of the catalog behind the copies.
    void gatherRun(const std::vector<uint32_t>& order, size_t from, size_t to, char* chunk) const {
        long block = -1;
        for (size_t k = from; k < to; ++k) {
            const uint32_t i = order[k];
            const long r = numbers_[i];
            if (blockOf(r) != block) {
                if (block >= 0) release(block);
                block = blockOf(r);
            }
            std::memcpy(&chunk[i * kRecord], catalog_.record(r).data(), kRecord);
        }
        if (block >= 0) release(block);
    }

    void release(long block) const {
        catalog_.release(block * kPassBlock + 1, (block + 1) * kPassBlock);
    }

    // The positions of the chunk's numbers, grouped by the block of the catalog that holds
    // their record, blocks in ascending order (a counting sort: linear in the chunk).
    std::vector<uint32_t> orderByBlock() const {
        uint32_t blocks = 0;
        for (uint32_t r : numbers_) blocks = std::max(blocks, blockOf(r) + 1);
        std::vector<uint32_t> start(blocks + 1, 0);
        for (uint32_t r : numbers_) ++start[blockOf(r) + 1];
        for (uint32_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
        std::vector<uint32_t> order(numbers_.size());
        for (uint32_t i = 0; i < numbers_.size(); ++i) order[start[blockOf(numbers_[i])]++] = i;
        return order;
    }
    static uint32_t blockOf(uint32_t r) { return (r - 1) / kPassBlock; }

    const RecordMap& catalog_;
    RandomFile& out_;
    GatherBuffer& chunk_;
    ChunkDone done_;
    std::vector<uint32_t> numbers_;
    long written_ = 0;
};

}  // namespace

// The memory the sorted catalog is gathered in, a chunk at a time. Its records are written
// all over it, so it is asked for in huge pages where the system grants them: far fewer page
// faults and misses of the address cache than with small pages. It is mapped and its pages
// touched on a thread of its own while the sort utility runs, so the gather finds it ready.
GatherBuffer::GatherBuffer(long records)
    : size_((static_cast<size_t>(std::clamp(records, 1L, static_cast<long>(kRecords))) *
                 kCatalogRecordLength +
             kHugePage - 1) /
            kHugePage * kHugePage) {
    preparing_ = std::thread([this] { allocate(); });
}

GatherBuffer::~GatherBuffer() {
    if (preparing_.joinable()) preparing_.join();
    if (base_) munmap(base_, size_ + kHugePage);
}

char* GatherBuffer::data() {
    if (preparing_.joinable()) preparing_.join();
    if (!data_) throw std::bad_alloc();
    return data_;
}

// One huge page more than asked for, so that an aligned start lies inside.
void GatherBuffer::allocate() {
    void* base = mmap(nullptr, size_ + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    const uintptr_t start = reinterpret_cast<uintptr_t>(base_);
    data_ = base_ + ((kHugePage - start % kHugePage) % kHugePage);
    madvise(data_, size_, MADV_HUGEPAGE);
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < size_; at += page) data_[at] = 0;
}

void Zebdex01::sortCatalog() {
    try {
        configFile(machine_.dos(), config_, kConfigRead, 4, marker_);
        showSortNotice();
        long lines = writeSortInput();

        machine_.screen().setTextColor(14, 0);
        machine_.screen().clear();
        machine_.screen().locate(1, 1);
        marker_ = "DO.THE.SORTING";
        GatherBuffer chunk(lines);
        runSortUtility(kSortInputFile, kSortOutputFile);

        buildSortedCatalog(lines, chunk);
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
// The catalog is read and FILSORT written a large block at a time.
long Zebdex01::writeSortInput() {
    Dos& dos = machine_.dos();
    TextFile out(dos, kSortInputFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    const size_t width = numberItem(catalog.count()).size();
    constexpr size_t kMarkOffset = kCatalogRecordLength - 2 - kCommentLength;
    const std::string_view mark(kDeletionMark);
    std::string lines;
    long count = 0;
    RecordMap records(catalog.file());
    for (long r = 1; r <= records.count(); ++r) {
        if (r % kPassBlock == 1 && r > 1) records.release(r - kPassBlock, r - 1);
        const std::string_view record = records.record(r);
        if (record.substr(kMarkOffset, mark.size()) == mark) continue;
        appendSortLine(lines, record.substr(0, 12), r, width);
        ++count;
        if (lines.size() >= kOutputBlock) {
            out.print(lines);
            lines.clear();
        }
    }
    out.print(lines);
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
void Zebdex01::buildSortedCatalog(long lines, GatherBuffer& chunk) {
    Dos& dos = machine_.dos();
    marker_ = "SORT.COMPLETE";
    TextFile sorted(dos, kSortOutputFile, TextFile::Mode::Input);
    TextFile indexFile(dos, kNewIndexFile, TextFile::Mode::Output);
    Catalog catalog(dos);
    long n = catalog.count();
    deleteIfExists(dos, kNewCatalogFile);
    RandomFile newCatalog(dos, kNewCatalogFile, kCatalogRecordLength);
    FirstLetterIndex index(indexFile);
    RecordMap records(catalog.file());
    SortedGather gather(records, newCatalog, chunk, [&](std::string_view records, long first) {
        const long count = static_cast<long>(records.size() / kCatalogRecordLength);
        for (long i = 0; i < count; ++i)
            index.add(static_cast<unsigned char>(records[i * kCatalogRecordLength]), first + i);
        lib_.printAt(std::string(records.substr(records.size() - kCatalogRecordLength, 12)), 4, 3,
                     colour(4));
    });

    marker_ = "GET.THE.DATA1";
    long k = 0;
    for (std::string_view line; sorted.nextLine(line);) {
        long r = recordNumberOf(line);
        if (++k > lines || r < 1 || r > n) throw DosError(kBadRecordNumber, kSortOutputFile);
        gather.add(r);
    }
    if (k < lines) throw DosError(doserr::kInputPastEnd, kSortOutputFile);
    gather.flush();

    marker_ = "ALL.DONE.READ";
    sorted.close();
    indexFile.close();
    catalog.close();
    newCatalog.close();
}

// The new catalog takes the place of the old one, then its index that of the old index.
// The old catalog and the two work files are held open as their names go: their last
// close, which hands their pages and blocks back to the system, is left to a thread of its
// own, so that the user does not wait for it.
void Zebdex01::replaceCatalog() {
    Dos& dos = machine_.dos();
    machine_.screen().clear();
    FreedLater freed;
    freed.hold(dos.openFile(kCatalogFile, O_RDONLY));
    replaceFile(dos, kNewCatalogFile, kCatalogFile);
    replaceFile(dos, kNewIndexFile, kIndexFile);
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

void Zebdex01::sortFailed(int error) {
    appendErrorLog(machine_, TrapReport{"", marker_, 0, "", error});
    showSortFailure(lib_, chain_.colours);
    chain_.configRequest = "DO.CONF";
    transferTo("ZEBDEX");
}

}  // namespace zebdex
