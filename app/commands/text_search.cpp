/*
 * Finds a text in bytes by testing start places on the text's first and last characters and
 * comparing the whole text only where both fit. The constructor folds the text once and prepares
 * the masks. With SSE2 find takes sixteen places a step, and the plain loop does the rest; without
 * SSE2 it does them all.
 */
#include "app/commands/text_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zebdex {

namespace {
bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void probe(unsigned char c, unsigned char& mask, unsigned char& value) {
    // 'A' (0x41) and 'a' (0x61) both give 0x61 under the mask. '@' gets mask 0, as 0x20 would make
    // it equal to '`'.
    mask = isLetter(c) ? 0x20 : 0;
    value = static_cast<unsigned char>(c | mask);
}
}  // namespace

FoldedSearch::FoldedSearch(std::string_view text) {
    for (int c = 0; c < 256; ++c)
        fold_[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (char c : text) text_ += static_cast<char>(fold_[static_cast<unsigned char>(c)]);
    if (text_.empty()) return;
    probe(static_cast<unsigned char>(text_.front()), firstMask_, firstValue_);
    probe(static_cast<unsigned char>(text_.back()), lastMask_, lastValue_);
}

bool FoldedSearch::matchesAt(const char* at) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    for (size_t j = 0; j < text_.size(); ++j)
        if (fold_[bytes[j]] != static_cast<unsigned char>(text_[j])) return false;
    return true;
}

size_t FoldedSearch::find(std::string_view bytes, size_t from) const {
    const size_t m = text_.size();
    if (m == 0) return from <= bytes.size() ? from : npos;
    // Keeps the subtraction below from wrapping around.
    if (bytes.size() < m) return npos;
    const size_t starts = bytes.size() - m + 1;  // the places where the text can start
    const char* p = bytes.data();
    size_t i = from;
#if defined(__SSE2__)
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(firstMask_));
    const __m128i firstValue = _mm_set1_epi8(static_cast<char>(firstValue_));
    const __m128i lastMask = _mm_set1_epi8(static_cast<char>(lastMask_));
    const __m128i lastValue = _mm_set1_epi8(static_cast<char>(lastValue_));
    // The second load ends at i + m + 14, at most bytes.size() - 1 under this condition, so
    // neither load reads past the end.
    for (; i + 16 <= starts; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        const __m128i hits =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, firstMask), firstValue),
                          _mm_cmpeq_epi8(_mm_or_si128(last, lastMask), lastValue));
        // Takes the lowest set bit first, so the earliest match is the one returned.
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
