#include "app/commands/text_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zebdex {

namespace {
// The code page 437 letters that have both cases there: lower, then upper.
constexpr unsigned char kLetterPairs[][2] = {
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x87, 0x80},  // ç Ç
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
};

// The same letters in UTF-8, after the lead byte C3 both cases share: lower, then upper.
constexpr unsigned char kUtf8LetterPairs[][2] = {
    {0xBC, 0x9C},  // ü Ü
    {0xA9, 0x89},  // é É
    {0xA4, 0x84},  // ä Ä
    {0xA5, 0x85},  // å Å
    {0xA7, 0x87},  // ç Ç
    {0xA6, 0x86},  // æ Æ
    {0xB6, 0x96},  // ö Ö
    {0xB1, 0x91},  // ñ Ñ
};

struct CaseTables {
    std::array<unsigned char, 256> upper{}, lower{};
};

// a-z and A-Z, every other byte only itself.
constexpr CaseTables asciiCases() {
    CaseTables t;
    for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c) {
        t.upper[c] = static_cast<unsigned char>(c - 'a' + 'A');
        t.lower[c - 'a' + 'A'] = static_cast<unsigned char>(c);
    }
    return t;
}

template <size_t N>
constexpr CaseTables withLetters(const unsigned char (&pairs)[N][2]) {
    CaseTables t = asciiCases();
    for (const auto& pair : pairs) {
        t.upper[pair[0]] = pair[1];
        t.lower[pair[1]] = pair[0];
    }
    return t;
}

constexpr CaseTables kCases = withLetters(kLetterPairs);
constexpr CaseTables kAsciiCases = asciiCases();
constexpr CaseTables kAfterC3Cases = withLetters(kUtf8LetterPairs);

// How the text's byte at j folds. In UTF-8 only a byte after C3 is the second byte of one
// of the letters; the same byte after another lead byte is another character's (Cyrillic
// Х is D0 A5 as å is C3 A5), which folds to nothing else. A match has C3 where the text
// has it, as no other byte folds to C3, so the text alone tells where the letters stand.
const CaseTables& casesAt(std::string_view text, size_t j, FoldedSearch::Encoding encoding) {
    if (encoding == FoldedSearch::Encoding::cp437) return kCases;
    return j > 0 && text[j - 1] == '\xC3' ? kAfterC3Cases : kAsciiCases;
}
}  // namespace

FoldedSearch::FoldedSearch(std::string_view text, Encoding encoding) {
    if (text.empty()) return;
    upperAt_.reserve(text.size());
    for (size_t j = 0; j < text.size(); ++j) {
        const CaseTables& tables = casesAt(text, j, encoding);
        upperAt_.push_back(tables.upper.data());
        text_ += static_cast<char>(tables.upper[static_cast<unsigned char>(text[j])]);
    }
    auto cases = [&](size_t j) {
        const auto upper = static_cast<unsigned char>(text_[j]);
        return Cases{upper, casesAt(text, j, encoding).lower[upper]};
    };
    first_ = cases(0);
    last_ = cases(text_.size() - 1);
}

bool FoldedSearch::matchesAt(const char* at) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    for (size_t j = 0; j < text_.size(); ++j)
        if (upperAt_[j][bytes[j]] != static_cast<unsigned char>(text_[j])) return false;
    return true;
}

size_t FoldedSearch::find(std::string_view bytes, size_t from) const {
    const size_t m = text_.size();
    if (m == 0) return from <= bytes.size() ? from : npos;
    if (bytes.size() < m) return npos;
    const size_t starts = bytes.size() - m + 1;  // the places where the text can start
    const char* p = bytes.data();
    size_t i = from;
#if defined(__SSE2__)
    const auto bytesOf = [](unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); };
    const __m128i firstUpper = bytesOf(first_.upper), firstLower = bytesOf(first_.lower);
    const __m128i lastUpper = bytesOf(last_.upper), lastLower = bytesOf(last_.lower);
    const auto either = [](__m128i v, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
    };
    for (; i + 16 <= starts; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        const __m128i hits = _mm_and_si128(either(first, firstUpper, firstLower),
                                           either(last, lastUpper, lastLower));
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0;
             bits &= bits - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
            if (matchesAt(p + at)) return at;
        }
    }
#endif
    for (; i < starts; ++i)
        if (matchesAt(p + i)) return i;
    return npos;
}

}  // namespace zebdex
