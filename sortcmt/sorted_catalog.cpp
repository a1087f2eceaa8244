#include "sortcmt/sorted_catalog.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/catalog.h"
#include "core/first_letter_index.h"
#include "core/machine/dos_error.h"
#include "core/machine/random_file.h"
#include "core/machine/record_map.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/threads.h"
#include "sortcmt/page_buffer.h"
#include "sortcmt/zebdex01.h"

namespace zebdex {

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

// FILSORT1 is read by a few threads side by side.
constexpr size_t kSortOutputThreads = 4;
constexpr size_t kRecord = kCatalogRecordLength;

// Whole reads and writes at a place in a file, safe from any thread: a failure raises its
// DOS error, a file found shorter than it was 62.
void readAt(int fd, char* out, size_t bytes, uint64_t at, const char* name) {
    while (bytes > 0) {
        const ssize_t done = pread(fd, out, bytes, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) throw DosError(dosErrorOf(errno), name);
        if (done == 0) throw DosError(doserr::kInputPastEnd, name);
        out += done;
        bytes -= static_cast<size_t>(done);
        at += static_cast<uint64_t>(done);
    }
}

void writeAt(int fd, const char* data, size_t bytes, uint64_t at, const char* name) {
    while (bytes > 0) {
        const ssize_t done = pwrite(fd, data, bytes, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) throw DosError(done < 0 ? dosErrorOf(errno) : doserr::kDiskFull, name);
        data += done;
        bytes -= static_cast<size_t>(done);
        at += static_cast<uint64_t>(done);
    }
}

uint64_t offsetOf(long record) {
    return static_cast<uint64_t>(record - 1) * kRecord;
}

// The record numbers of a run of FILSORT1's lines, in parts in their order, and how many
// lines came before the run.
using NumberParts = std::vector<std::vector<uint32_t>>;
using UseNumbers = std::function<void(const NumberParts& parts, long before)>;

// FILSORT1's record numbers, run by run in their order, handed to use, for a catalog of n
// records sorted from `lines` lines: a line that names no record of it, or one line too
// many, raises 63, too few lines 62.
void readSortedNumbers(TextFile& sorted, long n, long lines, const UseNumbers& use) {
    NumberParts parts(kSortOutputThreads);
    long k = 0;
    for (std::string_view run; sorted.nextLines(run);) {
        readRecordNumbers(run, n, parts);
        const long before = k;
        for (const std::vector<uint32_t>& numbers : parts) k += static_cast<long>(numbers.size());
        if (k > lines) throw DosError(kBadRecordNumber, kSortOutputFile);
        use(parts, before);
    }
    if (k < lines) throw DosError(doserr::kInputPastEnd, kSortOutputFile);
}

// The sorted catalog is built a region at a time: a run of records of it that fits one
// chunk of memory. The region of the sorted catalog each record of the old one goes to, a
// byte a record: all that a pass over the old catalog in its own order needs to know to
// send each record towards its place.
class RegionMap {
  public:
    static constexpr uint8_t kNone = 0xFF;  // a record that no line names
    static constexpr long kMostRegions = kNone;

    RegionMap(long records, long lines, long regionRecords)
        : regions_(static_cast<size_t>(records)), lines_(lines), regionRecords_(regionRecords) {
        std::memset(regions_.data(), kNone, static_cast<size_t>(records));
    }

    // The records of a run of lines, the first of them at place k (from 0) of the sorted
    // catalog; the parts side by side. A record named twice is found by the regions' counts
    // (fillRegions): which of its regions it is left with does not matter.
    void place(const NumberParts& parts, long k) {
        std::vector<long> firsts;
        for (const std::vector<uint32_t>& numbers : parts) {
            firsts.push_back(k);
            k += static_cast<long>(numbers.size());
        }
        inParallel(parts.size(), [&](size_t part) {
            long place = firsts[part];
            for (uint32_t r : parts[part])
                std::atomic_ref<uint8_t>(regions_[r - 1])
                    .store(static_cast<uint8_t>(place++ / regionRecords_),
                           std::memory_order_relaxed);
        });
    }
    uint8_t of(long r) const { return regions_[static_cast<size_t>(r - 1)]; }
    long regionRecords() const { return regionRecords_; }
    long regions() const { return (lines_ + regionRecords_ - 1) / regionRecords_; }
    long recordsOf(long region) const {
        return std::min(regionRecords_, lines_ - region * regionRecords_);
    }

  private:
    PageBuffer<uint8_t> regions_;
    long lines_;
    long regionRecords_;
};

// Records bound for the regions of the new catalog, collected a bucket a region and written
// to the region's next free places when the bucket is full.
class RegionBuckets {
  public:
    // next: the place of the next record of each region; memory: the buckets' and the
    // pieces of the old catalog read.
    RegionBuckets(int to, std::vector<long>& next, char* memory, size_t bytes)
        : to_(to),
          next_(next),
          pieceRecords_(std::max<size_t>(1, bytes / 4 / kRecord)),
          bucketRecords_(std::max<size_t>(1, (bytes / kRecord - pieceRecords_) / next.size())),
          piece_(memory),
          buckets_(memory + pieceRecords_ * kRecord),
          counts_(next.size(), 0) {}

    // Records first to last of the old catalog, read in long pieces, each sent to its region.
    void send(int from, const RegionMap& map, long first, long last) {
        for (long at = first; at <= last; at += static_cast<long>(pieceRecords_)) {
            const size_t count =
                std::min<size_t>(pieceRecords_, static_cast<size_t>(last - at + 1));
            readAt(from, piece_, count * kRecord, offsetOf(at), kCatalogFile);
            for (size_t i = 0; i < count; ++i) {
                const uint8_t region = map.of(at + static_cast<long>(i));
                if (region != RegionMap::kNone) add(region, piece_ + i * kRecord);
            }
        }
        for (size_t region = 0; region < counts_.size(); ++region) flush(region);
    }

  private:
    void add(size_t region, const char* record) {
        std::memcpy(bucket(region) + counts_[region] * kRecord, record, kRecord);
        if (++counts_[region] == bucketRecords_) flush(region);
    }
    void flush(size_t region) {
        const size_t count = counts_[region];
        if (count == 0) return;
        writeAt(to_, bucket(region), count * kRecord, offsetOf(next_[region] + 1), kNewCatalogFile);
        next_[region] += static_cast<long>(count);
        counts_[region] = 0;
    }
    char* bucket(size_t region) const { return buckets_ + region * bucketRecords_ * kRecord; }

    int to_;
    std::vector<long>& next_;
    size_t pieceRecords_;
    size_t bucketRecords_;
    char* piece_;
    char* buckets_;
    std::vector<size_t> counts_;
};

// Every record of the old catalog (n records, of descriptor from) that a line names, written
// into its region of the new catalog (descriptor to), each region's records in the old
// catalog's order; false, and nothing written, when the regions do not hold as many
// records as they have places (a record named twice). The old catalog is read in a few
// parts side by side, each part's records written to places of their regions counted out
// for it beforehand; memory is shared out among the parts.
bool fillRegions(int from, long n, const RegionMap& map, int to, char* memory, size_t bytes) {
    constexpr size_t kParts = 4;
    std::vector<long> starts;
    for (size_t part = 0; part <= kParts; ++part)
        starts.push_back(1 + n * static_cast<long>(part) / static_cast<long>(kParts));
    const size_t regions = static_cast<size_t>(map.regions());
    if (regions == 0) return true;
    std::vector<std::vector<long>> next(kParts, std::vector<long>(regions, 0));
    inParallel(kParts, [&](size_t part) {
        for (long r = starts[part]; r < starts[part + 1]; ++r)
            if (const uint8_t region = map.of(r); region != RegionMap::kNone) ++next[part][region];
    });
    for (size_t region = 0; region < regions; ++region) {
        const long first = static_cast<long>(region) * map.regionRecords();
        long at = first;
        for (std::vector<long>& places : next) at += std::exchange(places[region], at);
        if (at - first != map.recordsOf(static_cast<long>(region))) return false;
    }
    const size_t share = bytes / kParts;
    inParallel(kParts, [&](size_t part) {
        RegionBuckets(to, next[part], memory + part * share, share)
            .send(from, map, starts[part], starts[part + 1] - 1);
    });
    return true;
}

// Pairs of (number, place) sorted by their numbers, the numbers (of these bits at most) in
// the high half: a radix sort, a digit of 12 bits a pass; returns pairs or spare (as
// large), whichever holds them sorted.
const uint64_t* sortByNumber(uint64_t* pairs, uint64_t* spare, size_t count, uint32_t bits) {
    constexpr unsigned kDigitBits = 12;
    constexpr size_t kDigits = size_t{1} << kDigitBits;
    std::vector<size_t> start(kDigits + 1);
    for (unsigned shift = 32; shift < 64 && (bits >> (shift - 32)) != 0; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (size_t i = 0; i < count; ++i) ++start[((pairs[i] >> shift) & (kDigits - 1)) + 1];
        for (size_t d = 0; d < kDigits; ++d) start[d + 1] += start[d];
        for (size_t i = 0; i < count; ++i)
            spare[start[(pairs[i] >> shift) & (kDigits - 1)]++] = pairs[i];
        std::swap(pairs, spare);
    }
    return pairs;
}

// Writes the catalog's records in the order of the sorted record numbers, a chunk of
// numbers at a time; what puts a chunk's records in place (arrange) is told its numbers,
// the place of its first record in the new catalog and the memory to fill. The work goes
// in three stages, each on a thread of its own: while the numbers of one chunk are read,
// the chunk before is arranged and the one before that written. Two chunks of memory go
// round between the arranger and the writer.
class SortedGather {
  public:
    using Arrange = ChunkArranger;
    // Told on the reading thread each time a chunk is written: its last record.
    using ChunkDone = std::function<void(std::string_view last)>;

    SortedGather(SortOutput& output, FirstLetterIndex& index, Arrange arrange, ChunkDone done)
        : output_(output),
          index_(index),
          arrange_(std::move(arrange)),
          done_(std::move(done)),
          chunkRecords_(static_cast<size_t>(output.chunkRecords())) {}

    void add(const NumberParts& parts) {
        for (const std::vector<uint32_t>& numbers : parts) add(numbers);
    }

    // The last chunk arranged and written, and every chunk told.
    void finish() {
        handOver();
        passToWriter();
        writer_.finish();
        tell(writing_);
    }

  private:
    struct Chunk {
        int which = 0;  // its memory
        long first = 0;
        long count = 0;
    };

    void add(const std::vector<uint32_t>& numbers) {
        for (size_t at = 0; at < numbers.size();) {
            std::vector<uint32_t>& filling = numbers_[filling_];
            const size_t take = std::min(numbers.size() - at, chunkRecords_ - filling.size());
            filling.insert(filling.end(), numbers.begin() + static_cast<long>(at),
                           numbers.begin() + static_cast<long>(at + take));
            at += take;
            if (filling.size() == chunkRecords_) handOver();
        }
    }

    // Hands the numbers read so far to the arranger, once it is done with the chunk before.
    void handOver() {
        const std::vector<uint32_t>& numbers = numbers_[filling_];
        if (numbers.empty()) return;
        passToWriter();
        arranged_ = Chunk{1 + nextChunk_, written_ + 1, static_cast<long>(numbers.size())};
        nextChunk_ ^= 1;
        written_ += arranged_.count;
        arranger_.run([this, chunk = arranged_, &numbers] {
            char* records = output_.chunk(chunk.which);
            arrange_(numbers, chunk.first, records);
            index_.add(std::string_view(records, chunk.count * kRecord), chunk.first);
        });
        filling_ ^= 1;
        numbers_[filling_].clear();
    }

    // Hands the chunk arranged last to the writer, once it is done with the chunk before,
    // which is then told. The chunk's memory comes round again to the arranger only after
    // the writer is done with it.
    void passToWriter() {
        arranger_.finish();
        if (arranged_.count == 0) return;
        writer_.run([this, chunk = arranged_] {
            const char* records = output_.chunk(chunk.which);
            writeAt(output_.descriptor(), records, static_cast<size_t>(chunk.count) * kRecord,
                    offsetOf(chunk.first), kNewCatalogFile);
            output_.catalog().startWriteBack(chunk.first, chunk.count);
        });
        tell(writing_);
        writing_ = std::exchange(arranged_, Chunk{});
    }

    void tell(const Chunk& chunk) {
        if (chunk.count > 0)
            done_(std::string_view(output_.chunk(chunk.which) + (chunk.count - 1) * kRecord,
                                   kRecord));
    }

    SortOutput& output_;
    FirstLetterIndex& index_;
    Arrange arrange_;
    ChunkDone done_;
    size_t chunkRecords_;
    std::vector<uint32_t> numbers_[2];
    int filling_ = 0;
    int nextChunk_ = 0;
    Chunk arranged_;  // with the arranger
    Chunk writing_;   // with the writer, not yet told
    long written_ = 0;
    // Last: they may still use the rest while they go.
    SerialWorker arranger_;
    SerialWorker writer_;
};

// A region's records, written into it in the old catalog's order (fillRegions), read back
// into chunk 0 and copied into the sort's order: the record at each place is the one whose
// rank among the region's record numbers is that of the place's number. The ranks are found
// while the region is read, a few slices of the record numbers (of a catalog of n records)
// side by side; and the copies, which wait on memory, are made by a few threads side by
// side, each a run of places.
class RegionArranger {
  public:
    RegionArranger(SortOutput& output, long n)
        : output_(output),
          most_(static_cast<uint64_t>(n)),
          capacity_(static_cast<size_t>(output.chunkRecords())),
          pairs_(std::make_shared<PageBuffer<uint64_t>>(kSlices * 2 * capacity_)),
          ranks_(std::make_shared<PageBuffer<uint32_t>>(capacity_)) {}

    void operator()(const std::vector<uint32_t>& numbers, long first, char* records) const {
        const size_t count = numbers.size();
        char* region = output_.chunk(0);
        inParallel(kSlices + kThreads, [&](size_t part) {
            if (part < kSlices) return rank(numbers, part);
            const size_t from = count * (part - kSlices) / kThreads;
            const size_t to = count * (part - kSlices + 1) / kThreads;
            readAt(output_.descriptor(), region + from * kRecord, (to - from) * kRecord,
                   offsetOf(first + static_cast<long>(from)), kNewCatalogFile);
        });
        const uint32_t* ranks = ranks_->data();
        inParallel(kThreads, [&](size_t part) {
            const size_t to = count * (part + 1) / kThreads;
            for (size_t i = count * part / kThreads; i < to; ++i)
                std::memcpy(records + i * kRecord, region + size_t{ranks[i]} * kRecord, kRecord);
        });
    }

  private:
    static constexpr size_t kSlices = 4;
    static constexpr size_t kThreads = 4;

    // The ranks of the numbers in slice `slice` of the numbers' range: sorted on their own
    // and counted on from the numbers below the slice.
    void rank(const std::vector<uint32_t>& numbers, size_t slice) const {
        const uint64_t low = most_ * slice / kSlices, high = most_ * (slice + 1) / kSlices;
        uint64_t* pairs = pairs_->data() + slice * 2 * capacity_;
        size_t count = 0, below = 0;
        uint32_t bits = 0;
        for (size_t i = 0; i < numbers.size(); ++i) {
            const uint64_t r = numbers[i];
            if (r <= low) {
                ++below;
            } else if (r <= high) {
                pairs[count++] = (r - low) << 32 | i;
                bits |= static_cast<uint32_t>(r - low);
            }
        }
        const uint64_t* sorted = sortByNumber(pairs, pairs + capacity_, count, bits);
        uint32_t* ranks = ranks_->data();
        for (size_t j = 0; j < count; ++j)
            ranks[sorted[j] & 0xFFFFFFFFu] = static_cast<uint32_t>(below + j);
    }

    SortOutput& output_;
    uint64_t most_;    // the largest record number
    size_t capacity_;  // the most numbers of a region, and of one slice
    // Shared by the copies of the arranger a std::function makes.
    std::shared_ptr<PageBuffer<uint64_t>> pairs_;
    std::shared_ptr<PageBuffer<uint32_t>> ranks_;
};

// The records named by a chunk's numbers copied into their places straight from the mapped
// old catalog, for a catalog small enough that the pages this touches stay few: the
// records are taken block by block in the catalog's order, each block's memory handed back
// behind the copies, so memory stays bounded by the blocks in hand. A chunk of a shuffled
// catalog takes records from every block, and each hand-back stops every thread of the
// process to clear its address cache: the cost of a chunk grows with the catalog, so large
// catalogs are built region by region instead. Any numbers will do, a record named twice
// included. The blocks are shared out among a few threads, each a run of whole blocks: the
// copies wait on memory, and several waits at once take little longer than one.
class MappedGather {
  public:
    explicit MappedGather(const RecordMap& catalog) : catalog_(catalog) {}

    void operator()(const std::vector<uint32_t>& numbers, long, char* records) const {
        const std::vector<uint32_t> order = orderByBlock(numbers);
        std::vector<size_t> cuts{0};
        for (size_t part = 1; part < kThreads; ++part) {
            size_t at = std::max(cuts.back(), order.size() * part / kThreads);
            while (at > 0 && at < order.size() &&
                   blockOf(numbers[order[at]]) == blockOf(numbers[order[at - 1]]))
                ++at;
            cuts.push_back(at);
        }
        cuts.push_back(order.size());
        inParallel(kThreads, [&](size_t part) {
            gatherRun(numbers, order, cuts[part], cuts[part + 1], records);
        });
    }

  private:
    static constexpr size_t kThreads = 4;
    // The catalog's records a thread goes through before it hands their memory back: large
    // blocks, so that hand-backs are few, and few threads, so that the pages each one
    // holds until its block is done stay a few megabytes.
    static constexpr uint32_t kBlock = 32768;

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

    void release(long block) const { catalog_.release(block * kBlock + 1, (block + 1) * kBlock); }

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
    static uint32_t blockOf(uint32_t r) { return (r - 1) / kBlock; }

    const RecordMap& catalog_;
};

// The first two passes: the region of each record, from FILSORT1 (sorted, for a catalog of
// n records whose descriptor is from, sorted from `lines` lines), and the records sent into
// their regions of the new catalog. False, and nothing sent, when a record is named twice.
bool sendToRegions(TextFile& sorted, long n, long lines, int from, SortOutput& output) {
    RegionMap regions(n, lines, output.chunkRecords());
    readSortedNumbers(sorted, n, lines,
                      [&](const NumberParts& parts, long before) { regions.place(parts, before); });
    return fillRegions(from, n, regions, output.descriptor(), output.chunk(0), output.bytes());
}

}  // namespace

// The memory the sorted catalog is gathered in, three chunks, and the new catalog file, made
// ready on a thread of their own while the sort utility runs. The records are written all
// over the memory, so it is asked for in huge pages where the system grants them: far fewer
// page faults and misses of the address cache than with small pages. The file's room on
// the disk is set aside, and the file written through once with the memory's zeros, so that
// its pages are there when the records come: setting up a new file's pages costs more than
// filling them. It is written a small piece at a time: the system keeps a file's pages in
// pieces as large as the writes that made them, and the regions' records are written into
// the file in short runs, each costing by the pieces it touches. Each chunk is sent on its
// way to the disk once written.
SortOutput::SortOutput(Dos& dos, long records)
    : chunkRecords_(std::max(static_cast<long>(kChunkRecords),
                             (records + RegionMap::kMostRegions - 1) / RegionMap::kMostRegions)),
      chunkSize_(
          (static_cast<size_t>(std::clamp(records, 1L, chunkRecords_)) * kCatalogRecordLength +
           kHugePage - 1) /
          kHugePage * kHugePage) {
    deleteIfExists(dos, kNewCatalogFile);
    catalog_ = RandomFile(dos, kNewCatalogFile, kCatalogRecordLength);
    catalog_.reserve(records);
    fd_ = catalog_.descriptor();
    const uint64_t bytes = static_cast<uint64_t>(std::max(records, 0L)) * kCatalogRecordLength;
    preparing_ = std::thread([this, bytes] {
        allocate();
        writeThrough(bytes);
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
void SortOutput::writeThrough(uint64_t bytes) const {
    if (!data_) return;
    for (uint64_t at = 0; at < bytes;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kThroughPiece, bytes - at));
        const ssize_t done = pwrite(fd_, data_, piece, static_cast<off_t>(at));
        if (done <= 0) return;
        at += static_cast<uint64_t>(done);
    }
}

ChunkArranger chunkArranger(TextFile& sorted, const RecordMap& records, int from, long n,
                            long lines, long mappedMost, SortOutput& output) {
    if (n > mappedMost && sendToRegions(sorted, n, lines, from, output))
        return RegionArranger(output, n);
    return MappedGather(records);
}

void writeSortedCatalog(TextFile& sorted, long n, long lines, SortOutput& output,
                        FirstLetterIndex& index, ChunkArranger arrange,
                        const std::function<void(std::string_view last)>& chunkDone) {
    SortedGather gather(output, index, std::move(arrange), chunkDone);
    readSortedNumbers(sorted, n, lines, [&](const NumberParts& parts, long) { gather.add(parts); });
    gather.finish();
}

}  // namespace zebdex
