// The sorted catalog built from the sort utility's output, FILSORT1: the catalog's records in
// the order of FILSORT1's record numbers, written to FILCAT1.DTA, and its first-letter
// index. A large catalog is built a region (a chunk of records) at a time, in passes that
// each read and write in long runs: the sort leaves the catalog shuffled, and a
// record-by-record gather from all over it costs more, the larger it is, than the sort
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "core/machine/random_file.h"
#include "core/machine/record_map.h"

namespace zebdex {

class Dos;
class FirstLetterIndex;

// What the sorted catalog is built in (sortcmt/sorted_catalog.cpp tells how it is made).
class SortOutput {
  public:
    static constexpr size_t kChunkRecords = 1 << 17;  // at least 10 MiB of records a chunk
    static constexpr int kChunks = 3;

    // Room for a catalog of this many records: FILCAT1.DTA, made anew, and the chunks; a
    // chunk holds one region of the sorted catalog, a catalog at most a few hundred.
    SortOutput(Dos& dos, long records);
    ~SortOutput();
    SortOutput(const SortOutput&) = delete;
    SortOutput& operator=(const SortOutput&) = delete;

    // Waits until both are ready; then the memory of chunk 0, 1 or 2 (one after the other,
    // all of it from chunk 0 on), and the new catalog.
    void waitUntilReady();
    long chunkRecords() const { return chunkRecords_; }
    char* chunk(int which);
    size_t bytes() const { return kChunks * chunkSize_; }
    RandomFile& catalog();
    int descriptor() const { return fd_; }

  private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    static constexpr size_t kThroughPiece = size_t{64} << 10;
    void allocate();
    void writeThrough(uint64_t bytes) const;

    long chunkRecords_;
    size_t chunkSize_;
    RandomFile catalog_;
    int fd_ = -1;
    char* base_ = nullptr;
    char* data_ = nullptr;
    std::thread preparing_;
};

// FILSORT1's record numbers (fd: it open) in its order into numbers, room for `lines` of
// them, for a catalog of n records sorted from `lines` lines: a line that names no record
// of it, or one line too many, raises 63, too few lines 62. The file is read by a few
// threads side by side, each a slice of this many bytes at a time.
inline constexpr size_t kSortOutputSlice = size_t{2} << 20;
void readSortedNumbers(int fd, long n, long lines, uint32_t* numbers,
                       size_t slice = kSortOutputSlice);

// Puts the records of a chunk of the sorted catalog in place: told the chunk's record
// numbers, the place of its first record in the new catalog and the memory to fill.
using ChunkArranger =
    std::function<void(std::span<const uint32_t> numbers, long first, char* records)>;

// The arranger for a catalog of n records (records: it mapped; from: it open) and the sorted
// record numbers. A catalog of up to mappedMost records, or one of which a record is named
// twice, is gathered straight from the mapped catalog; a larger one is first sent region by
// region into the new catalog (the old catalog read front to back), then each region put
// in order.
ChunkArranger chunkArranger(std::span<const uint32_t> numbers, const RecordMap& records, int from,
                            long n, long mappedMost, SortOutput& output);

// The sorted catalog written into output, and its index, from the sorted record numbers.
// chunkDone is told the last record of each chunk once it is written.
void writeSortedCatalog(std::span<const uint32_t> numbers, SortOutput& output,
                        FirstLetterIndex& index, ChunkArranger arrange,
                        const std::function<void(std::string_view last)>& chunkDone);

}  // namespace zebdex
