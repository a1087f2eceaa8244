#include "app/commands/plain_record_line.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/catalog.h"

namespace zebdex {

namespace {

static_assert(kNameField.offset == 0 && kNameField.width == 12 && kSizeField.width == 7 &&
                  kDateField.width == 8 && kLabelField.width == 11 && kCommentField.width == 40 &&
                  kCatalogRecordLength == 80,
              "the copies below are sized for these fields");

const std::string_view kDeletedMark = kDeletionMark;
constexpr int kDotOffset = 8;  // of a padded name with an extension
constexpr uint64_t kAllBytes = 0x0101010101010101;

uint64_t word(const char* at) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
}

// True when each of the word's eight bytes is a digit.
bool allDigits(uint64_t w) {
    const uint64_t high = 0xF0 * kAllBytes, digitsHigh = '0' * kAllBytes;
    return (w & high) == digitsHigh && ((w + 6 * kAllBytes) & high) == digitsHigh;
}

uint64_t byteAt(uint64_t w, int n) {
    return (w >> (8 * n)) & 0xFF;
}

// The record's bytes, one bit each (bit n for the byte at offset n): the blanks' bits
// cleared; and whether every byte is one the form and UTF-8 write as they stand (printable
// ASCII, neither of the form's two marked bytes).
struct Filled {
    uint64_t low = 0;   // bytes 0-63
    uint64_t high = 0;  // bytes 64-79, from bit 0
    bool plain = false;
};

template <char mark, char otherMark>
[[gnu::always_inline]] inline Filled filledBytes(const char* record) {
    const auto every = [](char c) { return _mm_set1_epi8(c); };
    __m128i plain = every(-1);
    uint64_t blanks[5];
    for (int i = 0; i < 5; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 16 * i));
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(v, every(' ' - 1)), _mm_cmplt_epi8(v, every('~' + 1)));
        const __m128i marked =
            _mm_or_si128(_mm_cmpeq_epi8(v, every(mark)), _mm_cmpeq_epi8(v, every(otherMark)));
        plain = _mm_and_si128(plain, _mm_andnot_si128(marked, printable));
        blanks[i] = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, every(' '))));
    }
    Filled f;
    f.plain = _mm_movemask_epi8(plain) == 0xFFFF;
    f.low = ~(blanks[0] | blanks[1] << 16 | blanks[2] << 32 | blanks[3] << 48);
    f.high = ~blanks[4] & 0xFFFF;
    return f;
}

// The length of a field of the low bytes without its trailing blanks.
template <int offset, int width>
size_t trimmedEnd(uint64_t filled) {
    static_assert(offset + width <= 64);
    const uint64_t kept = (filled >> offset) & ((uint64_t{1} << width) - 1);
    return kept ? static_cast<size_t>(64 - __builtin_clzll(kept)) : 0;
}

// The comment's length without its trailing blanks: it runs from the low bytes into the high.
[[gnu::always_inline]] inline size_t commentLength(const Filled& f) {
    constexpr int start = kCommentField.offset, end = kCommentField.end();
    const uint64_t high = f.high & ((uint64_t{1} << (end - 64)) - 1);
    if (high) return static_cast<size_t>(64 + 64 - __builtin_clzll(high) - start);
    const uint64_t low = f.low >> start;
    return low ? static_cast<size_t>(64 - __builtin_clzll(low)) : 0;
}

// A sound size: digits after the blanks that pad it, or digits and a unit letter.
struct Size {
    size_t start = 0, length = 0;
    bool exact = false;  // digits alone
    bool sound = false;
};

[[gnu::always_inline]] inline Size sizeOf(const char* record, uint64_t filled) {
    constexpr int offset = kSizeField.offset, width = kSizeField.width;
    const uint64_t kept = (filled >> offset) & ((uint64_t{1} << width) - 1);
    Size s;
    if (!kept) return s;
    s.start = static_cast<size_t>(__builtin_ctzll(kept));
    s.length = width - s.start;
    // The leading blanks (0x20) made '0' (0x30), and the byte after the field too, so that
    // every byte of the word must be a digit.
    uint64_t w = word(record + offset) | (((uint64_t{1} << (8 * s.start)) - 1) & 0x10 * kAllBytes);
    w = (w & ~(uint64_t{0xFF} << 56)) | uint64_t{'0'} << 56;
    const uint64_t last = byteAt(w, width - 1);
    s.exact = last >= '0' && last <= '9';
    if (!s.exact) {
        if (s.length < 2 || std::memchr("KMGTPE", static_cast<int>(last), 6) == nullptr) return s;
        w = (w & ~(uint64_t{0xFF} << (8 * (width - 1)))) | uint64_t{'0'} << (8 * (width - 1));
    }
    s.sound = allDigits(w);
    return s;
}

// A sound MM/DD/YY: the digits and slashes in place, a month of 01-12, a day of 01-31.
[[gnu::always_inline]] inline bool soundDate(uint64_t d) {
    if (byteAt(d, 2) != '/' || byteAt(d, 5) != '/') return false;
    const uint64_t slashes = uint64_t{0xFF} << 16 | uint64_t{0xFF} << 40;
    if (!allDigits((d & ~slashes) | ('0' * kAllBytes & slashes))) return false;
    const int month = static_cast<int>((byteAt(d, 0) - '0') * 10 + byteAt(d, 1) - '0');
    const int day = static_cast<int>((byteAt(d, 3) - '0') * 10 + byteAt(d, 4) - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// MM/DD/YY as YYYY-MM-DD (years 80-99 are 19xx, 00-79 20xx), written at to.
[[gnu::always_inline]] inline void putIsoDate(char* to, uint64_t d) {
    const bool nineteen = byteAt(d, 6) >= '8';
    std::memcpy(to, nineteen ? "19" : "20", 2);
    const uint64_t dash = '-';
    const uint64_t iso =
        d >> 48 | dash << 16 | (d & 0xFFFF) << 24 | dash << 40 | ((d >> 24) & 0xFFFF) << 48;
    std::memcpy(to + 2, &iso, 8);
}

// Copies width bytes from the record, of which the field's length are kept.
template <size_t width>
char* put(char* to, const char* from, size_t length) {
    std::memcpy(to, from, width);
    return to + length;
}

// How a form writes the line: its two marked bytes, what stands before each field's value
// but the flag, a number that is none, and the flag with what stands around it to the end.
struct CsvLine {
    static constexpr char kMark = ',', kOtherMark = '"';
    static constexpr const char* kBefore[] = {"", ",", ",", ",", ",", ","};
    static constexpr const char* kNone = "";
    static constexpr const char *kDeleted = ",true\r\n", *kKept = ",false\r\n";
};
struct JsonLine {
    static constexpr char kMark = '"', kOtherMark = '\\';
    static constexpr const char* kBefore[] = {
        "{\"label\":\"", "\",\"name\":\"", "\",\"size\":\"",
        "\",\"bytes\":", ",\"date\":\"",   "\",\"comment\":\""};
    static constexpr const char* kNone = "null";
    static constexpr const char *kDeleted = "\",\"deleted\":true}\n",
                                *kKept = "\",\"deleted\":false}\n";
};

// Copies a constant text, its length known where it is called.
[[gnu::always_inline]] inline char* putText(char* to, const char* text) {
    const size_t n = std::char_traits<char>::length(text);
    std::memcpy(to, text, n);
    return to + n;
}

// The most a line can take: every field at its full width and a text at most 16 bytes
// long before each.
constexpr size_t kLongestLine = 11 + 12 + 7 + 7 + 10 + 40 + 5 + 8 * 16;

// The line in the form. It runs once a record: its helpers are put in place (always_inline),
// not called.
template <class Line>
bool appendPlainLine(TextBuffer& out, std::string_view bytes) {
    const char* const record = bytes.data();
    const Filled f = filledBytes<Line::kMark, Line::kOtherMark>(record);
    if (!f.plain || record[0] == ' ') return false;
    const Size size = sizeOf(record, f.low);
    const uint64_t date = word(record + kDateField.offset);
    if (!size.sound || !soundDate(date)) return false;
    const char* const digits = record + kSizeField.offset + size.start;
    // Digits that start with a 0 are a number written otherwise.
    if (size.exact && digits[0] == '0' && size.length > 1) return false;

    char* const start = out.room(kLongestLine + 16);
    char* to = putText(start, Line::kBefore[0]);
    to = put<16>(to, record + kLabelField.offset,
                 trimmedEnd<kLabelField.offset, kLabelField.width>(f.low));
    to = putText(to, Line::kBefore[1]);
    if (record[kDotOffset] == '.') {
        to = put<8>(to, record, trimmedEnd<0, kDotOffset>(f.low));
        const size_t extension = trimmedEnd<kDotOffset + 1, 3>(f.low);
        if (extension > 0) to = put<4>(to, record + kDotOffset, extension + 1);
    } else {
        to = put<16>(to, record, trimmedEnd<0, kNameField.width>(f.low));
    }
    to = putText(to, Line::kBefore[2]);
    to = put<8>(to, digits, size.length);
    to = putText(to, Line::kBefore[3]);
    if (size.exact)
        to = put<8>(to, digits, size.length);
    else
        to = putText(to, Line::kNone);
    to = putText(to, Line::kBefore[4]);
    putIsoDate(to, date);
    to += 10;
    to = putText(to, Line::kBefore[5]);
    to = put<kCommentField.width>(to, record + kCommentField.offset, commentLength(f));
    const char* const comment = record + kCommentField.offset;
    const bool deleted = comment[0] == kDeletedMark[0] &&
                         std::memcmp(comment, kDeletedMark.data(), kDeletedMark.size()) == 0;
    to = deleted ? putText(to, Line::kDeleted) : putText(to, Line::kKept);
    out.grown(static_cast<size_t>(to - start));
    return true;
}

}  // namespace

bool appendPlainCsvLine(TextBuffer& out, std::string_view record) {
    return appendPlainLine<CsvLine>(out, record);
}

bool appendPlainJsonLine(TextBuffer& out, std::string_view record) {
    return appendPlainLine<JsonLine>(out, record);
}

}  // namespace zebdex
