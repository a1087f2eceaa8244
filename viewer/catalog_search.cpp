/*
 * Finds the next catalog record holding a search text, walking record numbers up or down. The scan
 * loads a block whenever the number leaves the one in memory, then passes the matcher a pointer
 * into that buffer, so no record is copied out. It keeps only references to the file and the
 * matcher, and both must outlive it.
 */
#include "viewer/catalog_search.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/catalog.h"

namespace zebdex {

namespace {
constexpr long kBlockRecords = 4096;  // 320 KB read at a time

// A steady clock keeps the intervals right when the system time is changed.
int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Only record bytes go through the fold table, so the text must arrive upper-cased: a lower-case
// letter in it can match nothing.
RecordMatcher::RecordMatcher(int mode, std::string text) : mode_(mode), text_(std::move(text)) {
    for (int c = 0; c < 256; ++c)
        fold_[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool RecordMatcher::matches(const char* record) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    switch (mode_) {
        case kSearchNameAndComment: {
            // One text of 52 characters, so a match may run from the name into the comment.
            unsigned char joined[kNameField.width + kCommentField.width];
            std::memcpy(joined, bytes + kNameField.offset, kNameField.width);
            std::memcpy(joined + kNameField.width, bytes + kCommentField.offset,
                        kCommentField.width);
            return contains(joined, sizeof joined);
        }
        case kSearchComment:
            return contains(bytes + kCommentField.offset, kCommentField.width);
        case kSearchLabel:
            return contains(bytes + kLabelField.offset, kLabelField.width);
        default:
            return contains(bytes + kNameField.offset, kNameField.width);
    }
}

bool RecordMatcher::contains(const unsigned char* target, size_t length) const {
    const size_t m = text_.size();
    if (m == 0) return true;
    if (m > length) return false;
    const auto* text = reinterpret_cast<const unsigned char*>(text_.data());
    const unsigned char first = text[0];
    // The bound keeps i + j inside the field: 3 characters in a field of 12 are tried at offsets 0
    // to 9.
    for (size_t i = 0; i + m <= length; ++i) {
        if (fold_[target[i]] != first) continue;
        size_t j = 1;
        while (j < m && fold_[target[i + j]] == text[j]) ++j;
        if (j == m) return true;
    }
    return false;
}

CatalogScan::CatalogScan(RandomFile& file, long count, const RecordMatcher& matcher,
                         std::function<bool()> escapePressed, Pacing pacing)
    : file_(file),
      count_(count),
      matcher_(matcher),
      escapePressed_(std::move(escapePressed)),
      pacing_(pacing) {}

// Record from is itself tested, so a caller moving on passes its neighbour. A direction of 0 would
// never leave a record that does not match.
CatalogScan::Result CatalogScan::run(long from, int direction) {
    lastLookNs_ = monotonicNs();
    int sinceCheck = 0;
    for (long n = from;; n += direction) {
        if (n < 1 || n > count_) return {Result::RanOff, n};
        // blockCount_ starts at 0, so the first pass always loads.
        if (n < blockFirst_ || n >= blockFirst_ + blockCount_) loadBlock(n, direction);
        if (++sinceCheck >= pacing_.recordsPerCheck) {
            sinceCheck = 0;
            // keyTime comes first because escapePressed_ uses up the waiting keys. On ESC, record
            // n is returned untested.
            if (keyTime() && escapePressed_()) return {Result::Escaped, n};
        }
        const char* record = block_.data() + (n - blockFirst_) * kCatalogRecordLength;
        if (matcher_.matches(record)) return {Result::Found, n};
    }
}

void CatalogScan::loadBlock(long n, int direction) {
    // Going down, the block ends at n: 5000 loads 905 to 5000, and 100 loads 1 to 100.
    blockFirst_ = direction > 0 ? n : std::max(1L, n - kBlockRecords + 1);
    blockCount_ = direction > 0 ? std::min(kBlockRecords, count_ - n + 1) : n - blockFirst_ + 1;
    const size_t bytes = static_cast<size_t>(blockCount_) * kCatalogRecordLength;
    if (block_.size() < bytes) block_.resize(bytes);
    const long got = file_.readRecords(blockFirst_, blockCount_, block_.data());
    // Records the file no longer holds read as zero bytes, as a record read past the end.
    const size_t filled = static_cast<size_t>(got) * kCatalogRecordLength;
    // The buffer is reused, so after a short read this also clears records left from an earlier
    // block.
    std::memset(block_.data() + filled, 0, bytes - filled);
}

bool CatalogScan::keyTime() {
    const int64_t now = monotonicNs();
    if (now - lastLookNs_ < pacing_.keyIntervalNs) return false;
    lastLookNs_ = now;
    return true;
}

}  // namespace zebdex
