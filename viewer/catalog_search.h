// The search of the catalog: the test of records against the search text, and the scan
// that steps from record to record through the file read in large blocks, looking at the
// keyboard by time rather than once per record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/machine/random_file.h"
#include "core/page_buffer.h"

namespace zebdex {

// The search modes of the search menu.
constexpr int kSearchName = 1;
constexpr int kSearchNameAndComment = 2;
constexpr int kSearchComment = 3;
constexpr int kSearchLabel = 4;

// Tests catalog records for a search text: the target of the mode (the padded name, the
// name followed directly by the comment, the comment, or the volume label), with a to z
// read as A to Z, holds the text compared character for character. An empty text is found
// in every record.
//
// Many records are tested at once over their bytes as they lie, without copying a target:
// the places of the target where the text's first and last characters both match are
// found 32 at a time (two records' at a time for a short target), four records are tested
// together for any, and only the places found are looked at further.
class RecordMatcher {
  public:
    // How many bytes past the last record find() may read (and ignore).
    static constexpr size_t kSlack = 64;

    // vectors: use the processor's vector instructions where it has them (the plain form
    // gives the same results, more slowly).
    RecordMatcher(int mode, std::string text, bool vectors = true);

    // record: the 80 bytes of one catalog record.
    bool matches(const char* record) const;
    bool matches(const std::string& record) const;

    // Of `count` records that lie one after the other at `records`, followed by kSlack more
    // bytes that may be read: the index of the first that matches (direction +1) or of the
    // last (-1), or -1 when none does.
    long find(const char* records, long count, int direction) const;

  private:
    // The records of a group of at most 64 that match, as bits.
    uint64_t hits(const unsigned char* records, long count) const {
        return vectors_ ? hitsAvx2(records, count) : hitsPlain(records, count);
    }
    uint64_t hitsPlain(const unsigned char* records, long count) const;
    uint64_t hitsAvx2(const unsigned char* records, long count) const;
    // Whether the text stands at place `at` of the record's target.
    bool holdsAt(const unsigned char* record, size_t at) const;
    void setLanes();

    // What the vector form compares each lane with, set once for the text (the vector form
    // in viewer/catalog_search.cpp tells what they hold).
    struct Lanes {
        std::array<unsigned char, 32> orFirst, first, orFirstHigh, firstHigh, headsFromName,
            tailsFromName, pairOrFirst, pairFirst;
    };

    std::string text_;
    bool never_ = false;  // the text holds a to z, which no folded byte equals
    bool vectors_;
    std::array<unsigned char, 256> fold_{};  // a-z to A-Z, every other byte itself
    // The target is the record's first joinedName_ bytes (the name, in mode 2; else none)
    // followed by the bytes from shift_ + joinedName_ on: its byte x is the record's byte
    // x below joinedName_, x + shift_ from there.
    size_t joinedName_ = 0, shift_ = 0, targetLength_ = 0;
    // A byte matches the text's first (last) character when (byte | orFirst_) == first_.
    unsigned char first_ = 0, orFirst_ = 0, last_ = 0, orLast_ = 0;
    Lanes lanes_{};
};

class CatalogScan {
  public:
    // How often the scan looks at the keyboard: the clock is read every recordsPerCheck
    // records, and the keyboard looked at once keyIntervalNs have passed since the last look.
    struct Pacing {
        int64_t keyIntervalNs = 4'000'000;
        int recordsPerCheck = 256;
    };
    struct Result {
        enum Kind { Found, RanOff, Escaped } kind;
        long record;  // the record found, or the first number outside 1..count
    };

    // escapePressed reads every key waiting and tells whether ESC was among them.
    CatalogScan(RandomFile& file, long count, const RecordMatcher& matcher,
                std::function<bool()> escapePressed, Pacing pacing);

    // Tests record from, then the next ones in the direction (+1 or -1), until one matches,
    // the scan runs past either end of the catalog, or ESC is pressed.
    Result run(long from, int direction);

  private:
    // Reads the block of records around n that the scan in the direction needs next.
    void loadBlock(long n, int direction);
    bool keyTime();

    RandomFile& file_;
    long count_;
    const RecordMatcher& matcher_;
    std::function<bool()> escapePressed_;
    Pacing pacing_;
    PageBuffer<char> block_;  // the block, with a matcher's slack after it
    long blockFirst_ = 0;     // record number of the block's first record
    long blockCount_ = 0;
    int64_t lastLookNs_ = 0;
};

}  // namespace zebdex
