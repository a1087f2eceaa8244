#include "sortcmt/sorted_catalog.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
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
#include "core/page_buffer.h"
#include "core/threads.h"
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

// FILSORT1 is read a round of slices at a time, the slices side by side, each by a thread
// of its own into a buffer of its own.
constexpr size_t kSortOutputThreads = 8;

// The whole lines of FILSORT1 that begin in one slice of it, and their record numbers. A
// line begins at the start of the file or after a LF, which always ends a line: so the
// lines of a slice are those after the first LF at or before its start, up to the first LF
// at or after its end, and every line belongs to one slice. The text ends at the first
// character 26.
class SortOutputSlice {
  public:
    // Reads the slice of `bytes` at `at` of a file of `size` bytes (descriptor fd) and the
    // record numbers of its lines, for a catalog of n records; false when a line names no
    // record.
    bool read(int fd, uint64_t at, uint64_t bytes, uint64_t size, long n) {
        numbers_.clear();
        ended_ = false;
        used_ = 0;
        if (at >= size) return true;
        const uint64_t from = at > 0 ? at - 1 : 0;
        const uint64_t end = std::min(size, at + bytes);
        if (!fill(fd, from, std::min(size, end + kOverhang) - from)) return true;
        size_t first = 0;
        if (at > 0) {
            first = lineStart(0);
            if (first == kNone || first > end - from) return true;  // no line begins here
        }
        size_t last = lineStart(static_cast<size_t>(end - 1 - from));
        while (last == kNone && from + used_ < size) {
            const size_t scanned = used_;
            if (!fill(fd, from + used_, std::min<uint64_t>(kOverhang, size - from - used_))) break;
            last = lineStart(scanned);
        }
        if (last == kNone) last = used_;
        std::string_view lines(data() + first, last - first);
        if (const size_t stop = lines.find(kEndOfText); stop != std::string_view::npos) {
            lines = lines.substr(0, stop);
            ended_ = true;
        }
        size_t pos = 0;
        for (std::string_view line; nextLineIn(lines, pos, line);) {
            const long r = recordNumberOf(line);
            if (r < 1 || r > n) return false;
            numbers_.push_back(static_cast<uint32_t>(r));
        }
        return true;
    }

    const std::vector<uint32_t>& numbers() const { return numbers_; }
    // True when the text ended in this slice.
    bool ended() const { return ended_; }

  private:
    static constexpr size_t kNone = std::string_view::npos;
    static constexpr size_t kOverhang = 4096;

    // Where the line after the first LF from place on begins; kNone without one.
    size_t lineStart(size_t place) const {
        const void* lf = place < used_ ? std::memchr(data() + place, '\n', used_ - place) : nullptr;
        return lf ? static_cast<size_t>(static_cast<const char*>(lf) - data()) + 1 : kNone;
    }

    // Reads `bytes` at `at` after what the buffer holds; false when the file holds none there.
    bool fill(int fd, uint64_t at, uint64_t bytes) {
        if (!buffer_ || room_ < used_ + bytes) grow(used_ + bytes);
        size_t got = 0;
        while (got < bytes) {
            const ssize_t done =
                pread(fd, data() + used_ + got, bytes - got, static_cast<off_t>(at + got));
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) throw DosError(dosErrorOf(errno), kSortOutputFile);
            if (done == 0) break;
            got += static_cast<size_t>(done);
        }
        used_ += got;
        return got > 0;
    }

    // Room for `bytes` at least, what it holds kept: it grows and never shrinks, and is
    // filled again without clearing. It starts on a page (core/page_buffer.h tells why).
    void grow(size_t bytes) {
        const size_t room = std::max(bytes, 2 * room_);
        auto buffer = std::make_unique<PageBuffer<char>>(room);
        if (used_ > 0) std::memcpy(buffer->data(), data(), used_);
        buffer_ = std::move(buffer);
        room_ = room;
    }
    char* data() const { return buffer_->data(); }

    std::unique_ptr<PageBuffer<char>> buffer_;
    size_t room_ = 0;
    size_t used_ = 0;
    std::vector<uint32_t> numbers_;
    bool ended_ = false;
};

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

    // The records of the sorted catalog's record numbers, a few slices side by side. A
    // record named twice is found by the regions' counts (fillRegions): which of its
    // regions it is left with does not matter.
    void place(std::span<const uint32_t> numbers) {
        constexpr size_t kSlices = 8;
        inParallel(kSlices, [&](size_t slice) {
            const size_t to = numbers.size() * (slice + 1) / kSlices;
            for (size_t place = numbers.size() * slice / kSlices; place < to; ++place)
                std::atomic_ref<uint8_t>(regions_[numbers[place] - 1])
                    .store(static_cast<uint8_t>(static_cast<long>(place) / regionRecords_),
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
// in two stages, each on a thread of its own: while one chunk is arranged, the one before
// is written and indexed. Two chunks of memory go round between the arranger and the
// writer.
class SortedGather {
  public:
    using Arrange = ChunkArranger;
    // Told on the calling thread each time a chunk is written: its last record.
    using ChunkDone = std::function<void(std::string_view last)>;

    SortedGather(SortOutput& output, FirstLetterIndex& index, Arrange arrange, ChunkDone done)
        : output_(output), index_(index), arrange_(std::move(arrange)), done_(std::move(done)) {}

    // Every chunk of the numbers arranged and written, and every chunk told.
    void write(std::span<const uint32_t> numbers) {
        const size_t chunkRecords = static_cast<size_t>(output_.chunkRecords());
        for (size_t at = 0; at < numbers.size(); at += chunkRecords)
            handOver(numbers.subspan(at, std::min(chunkRecords, numbers.size() - at)));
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

    // Hands a chunk's numbers to the arranger, once it is done with the chunk before.
    void handOver(std::span<const uint32_t> numbers) {
        passToWriter();
        arranged_ = Chunk{1 + nextChunk_, written_ + 1, static_cast<long>(numbers.size())};
        nextChunk_ ^= 1;
        written_ += arranged_.count;
        arranger_.run([this, chunk = arranged_, numbers] {
            char* records = output_.chunk(chunk.which);
            arrange_(numbers, chunk.first, records);
            takeFirstCharacters(chunk, records);
        });
    }

    // Hands the chunk arranged last to the writer, once it is done with the chunk before,
    // which is then told. The chunk's memory comes round again to the arranger only after
    // the writer is done with it.
    void passToWriter() {
        arranger_.finish();
        if (arranged_.count == 0) return;
        writer_.run([this, chunk = arranged_] {
            const std::string_view records(output_.chunk(chunk.which),
                                           static_cast<size_t>(chunk.count) * kRecord);
            writeAt(output_.descriptor(), records.data(), records.size(), offsetOf(chunk.first),
                    kNewCatalogFile);
            output_.catalog().startWriteBack(chunk.first, chunk.count);
            index_.addFirstCharacters(firsts_[chunk.which - 1], chunk.first);
        });
        tell(writing_);
        writing_ = std::exchange(arranged_, Chunk{});
    }

    // The first characters of a chunk's records, for the index: taken a few runs side by side
    // while the records are at hand, so that the writer need not go through them again.
    void takeFirstCharacters(const Chunk& chunk, const char* records) {
        std::string& firsts = firsts_[chunk.which - 1];
        const size_t count = static_cast<size_t>(chunk.count);
        firsts.resize(count);
        constexpr size_t kRuns = 8;
        inParallel(kRuns, [&](size_t run) {
            const size_t to = count * (run + 1) / kRuns;
            for (size_t i = count * run / kRuns; i < to; ++i) firsts[i] = records[i * kRecord];
        });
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
    int nextChunk_ = 0;
    Chunk arranged_;  // with the arranger
    Chunk writing_;   // with the writer, not yet told
    long written_ = 0;
    std::string firsts_[2];  // the first characters of the records of chunks 1 and 2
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

    void operator()(std::span<const uint32_t> numbers, long first, char* records) const {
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
    static constexpr size_t kThreads = 8;

    // The ranks of the numbers in slice `slice` of the numbers' range: sorted on their own
    // and counted on from the numbers below the slice.
    void rank(std::span<const uint32_t> numbers, size_t slice) const {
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

    void operator()(std::span<const uint32_t> numbers, long, char* records) const {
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
    void gatherRun(std::span<const uint32_t> numbers, const std::vector<uint32_t>& order,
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
    static std::vector<uint32_t> orderByBlock(std::span<const uint32_t> numbers) {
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

// The region of each record, from the sorted record numbers (for a catalog of n records
// whose descriptor is from), and the records sent into their regions of the new catalog.
// False, and nothing sent, when a record is named twice.
bool sendToRegions(std::span<const uint32_t> numbers, long n, int from, SortOutput& output) {
    RegionMap regions(n, static_cast<long>(numbers.size()), output.chunkRecords());
    regions.place(numbers);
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

void readSortedNumbers(int fd, long n, long lines, uint32_t* numbers, size_t slice) {
    struct stat st {};
    if (fstat(fd, &st) != 0) throw DosError(dosErrorOf(errno), kSortOutputFile);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::vector<SortOutputSlice> slices(kSortOutputThreads);
    long k = 0;
    bool ended = false;
    for (uint64_t round = 0; round < size && !ended; round += slices.size() * slice) {
        std::vector<char> bad(slices.size(), 0);
        inParallel(slices.size(), [&](size_t i) {
            bad[i] = !slices[i].read(fd, round + i * slice, slice, size, n);
        });
        std::vector<long> firsts;
        for (size_t i = 0; i < slices.size() && !ended; ++i) {
            if (bad[i]) throw DosError(kBadRecordNumber, kSortOutputFile);
            firsts.push_back(k);
            k += static_cast<long>(slices[i].numbers().size());
            ended = slices[i].ended();
        }
        if (k > lines) throw DosError(kBadRecordNumber, kSortOutputFile);
        inParallel(firsts.size(), [&](size_t i) {
            const std::vector<uint32_t>& part = slices[i].numbers();
            std::copy(part.begin(), part.end(), numbers + firsts[i]);
        });
    }
    if (k < lines) throw DosError(doserr::kInputPastEnd, kSortOutputFile);
}

ChunkArranger chunkArranger(std::span<const uint32_t> numbers, const RecordMap& records, int from,
                            long n, long mappedMost, SortOutput& output) {
    if (n > mappedMost && sendToRegions(numbers, n, from, output)) return RegionArranger(output, n);
    return MappedGather(records);
}

void writeSortedCatalog(std::span<const uint32_t> numbers, SortOutput& output,
                        FirstLetterIndex& index, ChunkArranger arrange,
                        const std::function<void(std::string_view last)>& chunkDone) {
    SortedGather(output, index, std::move(arrange), chunkDone).write(numbers);
}

}  // namespace zebdex
