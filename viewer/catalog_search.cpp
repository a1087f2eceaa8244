#include "viewer/catalog_search.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "core/catalog.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zebdex {

namespace {
constexpr long kBlockRecords = 4096;  // 320 KB read at a time, so that it is scanned from cache
constexpr long kGroupRecords = 64;    // records told apart by the bits of one word

int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

// The fields a text must lie inside in each mode, and the length of the mode's target.
struct Target {
    std::vector<RecordField> fields;
    size_t length;
};
Target targetOf(int mode) {
    switch (mode) {
        case kSearchNameAndComment:
            return {{kNameField, kCommentField}, kNameField.width + kCommentField.width};
        case kSearchComment:
            return {{kCommentField}, kCommentField.width};
        case kSearchLabel:
            return {{kLabelField}, kLabelField.width};
        default:
            return {{kNameField}, kNameField.width};
    }
}
}  // namespace

RecordMatcher::RecordMatcher(int mode, std::string text, bool vectors)
    : mode_(mode), text_(std::move(text)), vectors_(vectors) {
#if defined(__x86_64__)
    vectors_ = vectors_ && __builtin_cpu_supports("avx2");
#else
    vectors_ = false;
#endif
    for (int c = 0; c < 256; ++c)
        fold_[c] = static_cast<unsigned char>(isLower(c) ? c - 'a' + 'A' : c);
    const Target target = targetOf(mode_);
    const size_t m = text_.size();
    never_ = m > target.length || std::any_of(text_.begin(), text_.end(), [](char c) {
                 return isLower(static_cast<unsigned char>(c));
             });
    if (m == 0 || never_) return;
    // A letter matches itself and its small form; any other byte only itself.
    const auto caseless = [](unsigned char c, unsigned char& value, unsigned char& orMask) {
        orMask = isUpper(c) ? 0x20 : 0;
        value = c | orMask;
    };
    caseless(static_cast<unsigned char>(text_.front()), first_, orFirst_);
    caseless(static_cast<unsigned char>(text_.back()), last_, orLast_);
    for (const RecordField& field : target.fields)
        for (size_t at = static_cast<size_t>(field.offset); at + m <= size_t(field.end()); ++at)
            startsInField_[at] = true;
    if (mode_ != kSearchNameAndComment) return;
    // k characters in the name, at least one on either side, at most 40 in the comment.
    const size_t commentWidth = kCommentField.width;
    const size_t fromName = m > commentWidth ? m - commentWidth : 1;
    const size_t toName = std::min<size_t>(m - 1, size_t(kNameField.width));
    for (size_t k = fromName; k <= toName; ++k) {
        for (int b = 0; b < 256; ++b) {
            if (fold_[b] == static_cast<unsigned char>(text_[k - 1])) endsName_[b] |= 1u << k;
            if (fold_[b] == static_cast<unsigned char>(text_[k])) startsComment_[b] |= 1u << k;
        }
    }
}

bool RecordMatcher::matches(const char* record) const {
    unsigned char group[kCatalogRecordLength + kSlack] = {};
    std::memcpy(group, record, kCatalogRecordLength);
    return find(reinterpret_cast<const char*>(group), 1, 1) == 0;
}

bool RecordMatcher::matches(const std::string& record) const {
    char whole[kCatalogRecordLength] = {};
    record.copy(whole, kCatalogRecordLength);
    return matches(whole);
}

long RecordMatcher::find(const char* records, long count, int direction) const {
    if (count <= 0 || never_) return -1;
    if (text_.empty()) return direction > 0 ? 0 : count - 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(records);
    const long groups = (count + kGroupRecords - 1) / kGroupRecords;
    for (long i = 0; i < groups; ++i) {
        const long group = direction > 0 ? i : groups - 1 - i;
        const long first = group * kGroupRecords;
        const long size = std::min(kGroupRecords, count - first);
        const uint64_t found = hits(bytes + first * kCatalogRecordLength, size);
        if (found == 0) continue;
        return first + (direction > 0 ? std::countr_zero(found) : 63 - std::countl_zero(found));
    }
    return -1;
}

uint64_t RecordMatcher::hits(const unsigned char* records, long count) const {
    uint64_t found = vectors_ ? fieldHitsAvx2(records, count) : fieldHitsPlain(records, count);
    if (mode_ == kSearchNameAndComment && text_.size() > 1) {
        for (long r = 0; r < count; ++r) {
            const uint64_t bit = uint64_t{1} << r;
            if (!(found & bit) && matchesAcrossJoin(records + r * kCatalogRecordLength))
                found |= bit;
        }
    }
    return found;
}

uint64_t RecordMatcher::fieldHitsPlain(const unsigned char* records, long count) const {
    const size_t m = text_.size();
    const size_t lastStart = static_cast<size_t>(count) * kCatalogRecordLength - m;
    uint64_t found = 0;
    for (size_t at = 0; at <= lastStart; ++at) {
        if ((records[at] | orFirst_) == first_ && (records[at + m - 1] | orLast_) == last_)
            found |= hitAt(records, at);
    }
    return found;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) uint64_t RecordMatcher::fieldHitsAvx2(const unsigned char* records,
                                                                      long count) const {
    const size_t m = text_.size();
    const size_t starts = static_cast<size_t>(count) * kCatalogRecordLength - m + 1;
    const __m256i orFirst = _mm256_set1_epi8(static_cast<char>(orFirst_));
    const __m256i first = _mm256_set1_epi8(static_cast<char>(first_));
    const __m256i orLast = _mm256_set1_epi8(static_cast<char>(orLast_));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(last_));
    uint64_t found = 0;
    for (size_t at = 0; at < starts; at += 32) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + at));
        const __m256i tails =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(records + at + m - 1));
        const __m256i both =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(heads, orFirst), first),
                             _mm256_cmpeq_epi8(_mm256_or_si256(tails, orLast), last));
        uint32_t places = static_cast<uint32_t>(_mm256_movemask_epi8(both));
        if (starts - at < 32) places &= (uint32_t{1} << (starts - at)) - 1;
        for (; places != 0; places &= places - 1)
            found |= hitAt(records, at + static_cast<size_t>(std::countr_zero(places)));
    }
    return found;
}
#else
uint64_t RecordMatcher::fieldHitsAvx2(const unsigned char* records, long count) const {
    return fieldHitsPlain(records, count);
}
#endif

uint64_t RecordMatcher::hitAt(const unsigned char* records, size_t at) const {
    const size_t record = at / kCatalogRecordLength;
    if (!startsInField_[at - record * kCatalogRecordLength]) return 0;
    if (!holdsAt(records + at, 1, text_.size() - 1)) return 0;
    return uint64_t{1} << record;
}

// Whether bytes from..to-1 of the text match the bytes at the same places.
bool RecordMatcher::holdsAt(const unsigned char* bytes, size_t from, size_t to) const {
    for (size_t j = from; j < to; ++j)
        if (fold_[bytes[j]] != static_cast<unsigned char>(text_[j])) return false;
    return true;
}

bool RecordMatcher::matchesAcrossJoin(const unsigned char* record) const {
    const unsigned char* nameEnd = record + kNameField.end();
    const unsigned char* comment = record + kCommentField.offset;
    unsigned splits = endsName_[nameEnd[-1]] & startsComment_[comment[0]];
    for (; splits != 0; splits &= splits - 1) {
        // k characters of the text at the name's end, the rest at the comment's start.
        const size_t k = static_cast<size_t>(std::countr_zero(splits));
        if (holdsAt(nameEnd - k, 0, k) && holdsAt(comment - k, k, text_.size())) return true;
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

CatalogScan::Result CatalogScan::run(long from, int direction) {
    lastLookNs_ = monotonicNs();
    const long perCheck = std::max(1, pacing_.recordsPerCheck);
    // Counts the record about to be tested, so the first look comes before the
    // perCheck-th record.
    long sinceCheck = 1;
    for (long n = from;;) {
        if (n < 1 || n > count_) return {Result::RanOff, n};
        if (n < blockFirst_ || n >= blockFirst_ + blockCount_) loadBlock(n, direction);
        if (sinceCheck >= perCheck) {
            sinceCheck = 0;
            if (keyTime() && escapePressed_()) return {Result::Escaped, n};
        }
        // The records from n on in the direction, up to the block's end or the next look.
        const long inBlock = direction > 0 ? blockFirst_ + blockCount_ - n : n - blockFirst_ + 1;
        const long span = std::min(inBlock, perCheck - sinceCheck);
        const long first = direction > 0 ? n : n - span + 1;
        const long hit = matcher_.find(block_.data() + (first - blockFirst_) * kCatalogRecordLength,
                                       span, direction);
        if (hit >= 0) return {Result::Found, first + hit};
        n += direction * span;
        sinceCheck += span;
    }
}

void CatalogScan::loadBlock(long n, int direction) {
    blockFirst_ = direction > 0 ? n : std::max(1L, n - kBlockRecords + 1);
    blockCount_ = direction > 0 ? std::min(kBlockRecords, count_ - n + 1) : n - blockFirst_ + 1;
    const size_t bytes = static_cast<size_t>(blockCount_) * kCatalogRecordLength;
    if (block_.size() < bytes + RecordMatcher::kSlack) block_.resize(bytes + RecordMatcher::kSlack);
    const long got = file_.readRecords(blockFirst_, blockCount_, block_.data());
    // Records the file no longer holds read as zero bytes, as a record read past the end.
    const size_t filled = static_cast<size_t>(got) * kCatalogRecordLength;
    std::memset(block_.data() + filled, 0, bytes - filled);
}

bool CatalogScan::keyTime() {
    const int64_t now = monotonicNs();
    if (now - lastLookNs_ < pacing_.keyIntervalNs) return false;
    lastLookNs_ = now;
    return true;
}

}  // namespace zebdex
