// The search of the catalog: the test of one record against the search text, and the
// scan that steps from record to record through the file read in large blocks, looking
// at the keyboard by time rather than once per record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/machine/random_file.h"

namespace zebdex {

// The search modes of the search menu.
constexpr int kSearchName = 1;
constexpr int kSearchNameAndComment = 2;
constexpr int kSearchComment = 3;
constexpr int kSearchLabel = 4;

// Tests catalog records for a search text: the target of the mode (the padded name, the
// name followed directly by the comment, the comment, or the volume label), upper-cased,
// holds the text compared character for character. An empty text is found in every
// record.
class RecordMatcher {
  public:
    RecordMatcher(int mode, std::string text);
    // record: the 80 bytes of one catalog record.
    bool matches(const char* record) const;
    bool matches(const std::string& record) const { return matches(record.data()); }

  private:
    bool contains(const unsigned char* target, size_t length) const;

    int mode_;
    std::string text_;
    std::array<unsigned char, 256> fold_{};  // a-z to A-Z, every other byte itself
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
    std::vector<char> block_;
    long blockFirst_ = 0;  // record number of the block's first record
    long blockCount_ = 0;
    int64_t lastLookNs_ = 0;
};

}  // namespace zebdex
