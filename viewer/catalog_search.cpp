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
    setLanes();
}

// A lane x tells whether the text's first and last characters stand at places x and
// x + m - 1 of the target (places 32 + x in the high lanes; in the pairs, lane x of each
// half holds place x, or 32 + x when the target has more than 32 places). A lane past the
// target's last place compares with a byte that no byte or'ed with 1 equals, so it never
// matches. In mode 2 the lanes below the name's end take the name's bytes.
void RecordMatcher::setLanes() {
    const size_t m = text_.size();
    const size_t places = targetLength_ - m + 1;
    const size_t pairFrom = places > 32 ? 32 : 0;
    const size_t tailsInName = joinedName_ + 1 > m ? joinedName_ + 1 - m : 0;
    const auto placeLanes = [this](std::array<unsigned char, 32>& orFirst,
                                   std::array<unsigned char, 32>& first, auto isPlace) {
        for (size_t x = 0; x < 32; ++x) {
            orFirst[x] = isPlace(x) ? orFirst_ : 1;
            first[x] = isPlace(x) ? first_ : 0;
        }
    };
    placeLanes(lanes_.orFirst, lanes_.first, [&](size_t x) { return x < places; });
    placeLanes(lanes_.orFirstHigh, lanes_.firstHigh, [&](size_t x) { return 32 + x < places; });
    placeLanes(lanes_.pairOrFirst, lanes_.pairFirst,
               [&](size_t x) { return pairFrom + x % 16 < places; });
    for (size_t x = 0; x < 32; ++x) {
        lanes_.headsFromName[x] = x < joinedName_ ? 0xFF : 0;
        lanes_.tailsFromName[x] = x < tailsInName ? 0xFF : 0;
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
inline __m128i load16(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lanes where (heads | orFirst) == first and (tails | orLast) == last.
inline __m256i bothMatch(__m256i heads, __m256i tails, __m256i orFirst, __m256i first,
                         __m256i orLast, __m256i last) {
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(heads, orFirst), first),
                            _mm256_cmpeq_epi8(_mm256_or_si256(tails, orLast), last));
}

inline __m256i lanes(const std::array<unsigned char, 32>& bytes) {
    return load32(bytes.data());
}

inline bool anyLane(__m256i v) {
    return !_mm256_testz_si256(v, v);
}

// What the records are compared with for a text of m characters (RecordMatcher::setLanes).
struct Probe {
    size_t m, shift;
    // A record's lanes from 32-byte vectors: places 0 to 31 (and 32 to 63, "high").
    __m256i orFirst, first, orFirstHigh, firstHigh, orLast, last;
    // In mode 2, the lanes below these take the name's bytes.
    __m256i headsFromName, tailsFromName;
    // Two records' lanes from 16 bytes of each, where the target has at most 16 places from
    // `pairFrom` on: lane x of each half holds place pairFrom + x.
    size_t pairFrom;
    __m256i pairOrFirst, pairFirst;
};

// The lanes of a record where both characters stand, places 0 to 31 and (with kHigh) 32
// to 63.
template <bool kJoined, bool kHigh>
inline __m256i candidates(const Probe& p, const unsigned char* record, __m256i& high) {
    const unsigned char* rest = record + p.shift;
    __m256i heads = load32(rest), tails = load32(rest + p.m - 1);
    if (kJoined) {
        heads = _mm256_blendv_epi8(heads, load32(record), p.headsFromName);
        tails = _mm256_blendv_epi8(tails, load32(record + p.m - 1), p.tailsFromName);
    }
    if (kHigh)
        high = bothMatch(load32(rest + 32), load32(rest + 32 + p.m - 1), p.orFirstHigh, p.firstHigh,
                         p.orLast, p.last);
    return bothMatch(heads, tails, p.orFirst, p.first, p.orLast, p.last);
}

// 16 bytes at the same place of two records side by side.
inline __m256i twoRecords(const unsigned char* at) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(at)),
                                   load16(at + kCatalogRecordLength), 1);
}

// The lanes of the places from pairFrom on of two records side by side.
inline __m256i pairCandidates(const Probe& p, const unsigned char* record) {
    const unsigned char* rest = record + p.shift + p.pairFrom;
    return bothMatch(twoRecords(rest), twoRecords(rest + p.m - 1), p.pairOrFirst, p.pairFirst,
                     p.orLast, p.last);
}

// The lanes of four records, or'ed: nonzero when one of them may hold the text.
template <bool kJoined, bool kHigh, bool kPaired>
inline __m256i fourCandidates(const Probe& p, const unsigned char* four) {
    constexpr bool kHighAlone = kHigh && !kPaired;  // places past 32 a record at a time
    constexpr bool kLowAlone = kHigh || !kPaired;   // places below 32 a record at a time
    __m256i any = _mm256_setzero_si256();
    if (kLowAlone) {
        for (int i = 0; i < 4; ++i) {
            __m256i high = _mm256_setzero_si256();
            any = _mm256_or_si256(
                any, candidates<kJoined, kHighAlone>(p, four + i * kCatalogRecordLength, high));
            if (kHighAlone) any = _mm256_or_si256(any, high);
        }
    }
    if (kPaired) {
        const __m256i pairs = _mm256_or_si256(pairCandidates(p, four),
                                              pairCandidates(p, four + 2 * kCatalogRecordLength));
        any = _mm256_or_si256(any, pairs);
    }
    return any;
}

// The records of a group (count of them) that match, as bits: most records hold neither
// character at the right distance, so the lanes of four records are or'ed and tested at
// once, and only four that have a candidate (or the last few) are looked at one by one
// (holds: whether the text stands at a place of a record).
template <bool kJoined, bool kHigh, bool kPaired, typename Holds>
uint64_t hitsOf(const Probe& p, const unsigned char* records, long count, const Holds& holds) {
    constexpr long kTogether = 4;
    uint64_t found = 0;
    for (long r = 0; r < count; r += kTogether) {
        if (r + kTogether <= count && !anyLane(fourCandidates<kJoined, kHigh, kPaired>(
                                          p, records + r * kCatalogRecordLength)))
            continue;
        for (long i = r; i < std::min(r + kTogether, count); ++i) {
            const unsigned char* record = records + i * kCatalogRecordLength;
            __m256i high = _mm256_setzero_si256();
            const __m256i low = candidates<kJoined, kHigh>(p, record, high);
            uint64_t at = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                          uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
            for (; at != 0; at &= at - 1) {
                if (holds(record, static_cast<size_t>(__builtin_ctzll(at)))) {
                    found |= uint64_t{1} << i;
                    break;
                }
            }
        }
    }
    return found;
}
}  // namespace

// The places of a target that has at most 16 (a name, a label) are looked at two records
// to a vector, and so are the places past 32 of one that has at most 48 (the comment, and
// the name and comment with a text of five characters or more).
uint64_t RecordMatcher::hitsAvx2(const unsigned char* records, long count) const {
    const size_t m = text_.size();
    const size_t places = targetLength_ - m + 1;
    const bool joined = joinedName_ > 0, high = places > 32;
    const bool paired = places <= (high ? 48 : 16);
    Probe p;
    p.m = m;
    p.shift = shift_;
    p.orFirst = lanes(lanes_.orFirst);
    p.first = lanes(lanes_.first);
    p.orFirstHigh = lanes(lanes_.orFirstHigh);
    p.firstHigh = lanes(lanes_.firstHigh);
    p.orLast = _mm256_set1_epi8(static_cast<char>(orLast_));
    p.last = _mm256_set1_epi8(static_cast<char>(last_));
    p.headsFromName = lanes(lanes_.headsFromName);
    p.tailsFromName = lanes(lanes_.tailsFromName);
    p.pairFrom = high ? 32 : 0;
    p.pairOrFirst = lanes(lanes_.pairOrFirst);
    p.pairFirst = lanes(lanes_.pairFirst);
    const auto holds = [this](const unsigned char* record, size_t at) {
        return holdsAt(record, at);
    };
    if (joined)
        return paired ? hitsOf<true, true, true>(p, records, count, holds)
                      : hitsOf<true, true, false>(p, records, count, holds);
    if (high)
        return paired ? hitsOf<false, true, true>(p, records, count, holds)
                      : hitsOf<false, true, false>(p, records, count, holds);
    return paired ? hitsOf<false, false, true>(p, records, count, holds)
                  : hitsOf<false, false, false>(p, records, count, holds);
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
      pacing_(pacing),
      block_(static_cast<size_t>(kBlockRecords) * kCatalogRecordLength + RecordMatcher::kSlack) {}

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
