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
}  // namespace

RecordMatcher::RecordMatcher(int mode, std::string text, bool vectors)
    : text_(std::move(text)), vectors_(vectors) {
#if defined(__x86_64__)
    vectors_ = vectors_ && __builtin_cpu_supports("avx2");
#else
    vectors_ = false;
#endif
    for (int c = 0; c < 256; ++c)
        fold_[c] = static_cast<unsigned char>(isLower(c) ? c - 'a' + 'A' : c);
    const auto lies = [this](RecordField field) {
        shift_ = static_cast<size_t>(field.offset) - joinedName_;
        targetLength_ = joinedName_ + static_cast<size_t>(field.width);
    };
    switch (mode) {
        case kSearchNameAndComment:
            joinedName_ = kNameField.width;
            lies(kCommentField);
            break;
        case kSearchComment:
            lies(kCommentField);
            break;
        case kSearchLabel:
            lies(kLabelField);
            break;
        default:
            lies(kNameField);
    }
    const size_t m = text_.size();
    never_ = m > targetLength_ || std::any_of(text_.begin(), text_.end(), [](char c) {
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

uint64_t RecordMatcher::hitsPlain(const unsigned char* records, long count) const {
    const size_t places = targetLength_ - text_.size() + 1;
    uint64_t found = 0;
    for (long r = 0; r < count; ++r) {
        const unsigned char* record = records + r * kCatalogRecordLength;
        for (size_t at = 0; at < places; ++at) {
            if (holdsAt(record, at)) {
                found |= uint64_t{1} << r;
                break;
            }
        }
    }
    return found;
}

#if defined(__x86_64__)
// What follows is built for AVX2 and runs only where the processor has it. It calls no
// function of a library header, whose copies built here could serve callers elsewhere.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace {
inline __m256i load32(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The lanes where (heads | orFirst) == first and (tails | orLast) == last, as bits.
inline uint64_t bothMatch(__m256i heads, __m256i tails, __m256i orFirst, __m256i first,
                          __m256i orLast, __m256i last) {
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(heads, orFirst), first),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(tails, orLast), last));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(both)));
}
}  // namespace

// The vectors hold the target's bytes from place 0 on (heads) and from place m - 1 on
// (tails), so that lane x tells whether the text's first and last characters stand at
// places x and x + m - 1; `wide` adds places 32 to 63. In mode 2 the lanes of places in
// the name are taken from the name's bytes.
uint64_t RecordMatcher::hitsAvx2(const unsigned char* records, long count) const {
    const size_t m = text_.size();
    const size_t places = targetLength_ - m + 1;
    const bool joined = joinedName_ > 0;
    const bool wide = places > 32;  // places 32 to 63 take a second vector
    const uint64_t inTarget = places >= 64 ? ~uint64_t{0} : (uint64_t{1} << places) - 1;
    const __m256i orFirst = _mm256_set1_epi8(static_cast<char>(orFirst_));
    const __m256i first = _mm256_set1_epi8(static_cast<char>(first_));
    const __m256i orLast = _mm256_set1_epi8(static_cast<char>(orLast_));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(last_));
    const __m256i lane =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    // Lanes below these take the name's bytes.
    const int tailsInName = static_cast<int>(joinedName_) - static_cast<int>(m) + 1;
    const __m256i headsFromName =
        _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(joinedName_)), lane);
    const __m256i tailsFromName = _mm256_cmpgt_epi8(
        _mm256_set1_epi8(static_cast<char>(tailsInName > 0 ? tailsInName : 0)), lane);
    uint64_t found = 0;
    for (long r = 0; r < count; ++r) {
        const unsigned char* record = records + r * kCatalogRecordLength;
        const unsigned char* rest = record + shift_;
        __m256i heads = load32(rest), tails = load32(rest + m - 1);
        if (joined) {
            heads = _mm256_blendv_epi8(heads, load32(record), headsFromName);
            tails = _mm256_blendv_epi8(tails, load32(record + m - 1), tailsFromName);
        }
        uint64_t candidates = bothMatch(heads, tails, orFirst, first, orLast, last);
        if (wide)
            candidates |= bothMatch(load32(rest + 32), load32(rest + 32 + m - 1), orFirst, first,
                                    orLast, last)
                          << 32;
        for (candidates &= inTarget; candidates != 0; candidates &= candidates - 1) {
            if (holdsAt(record, static_cast<size_t>(__builtin_ctzll(candidates)))) {
                found |= uint64_t{1} << r;
                break;
            }
        }
    }
    return found;
}
#pragma GCC pop_options
#else
uint64_t RecordMatcher::hitsAvx2(const unsigned char* records, long count) const {
    return hitsPlain(records, count);
}
#endif

bool RecordMatcher::holdsAt(const unsigned char* record, size_t at) const {
    for (size_t j = 0; j < text_.size(); ++j) {
        const size_t x = at + j;
        const unsigned char byte = record[x < joinedName_ ? x : x + shift_];
        if (fold_[byte] != static_cast<unsigned char>(text_[j])) return false;
    }
    return true;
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
