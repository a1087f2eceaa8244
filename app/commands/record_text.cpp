/*
 * Splits an 80-byte catalog record into its fields, tells whether it is sound, and turns the
 * fields into values for listings and exports. One pass over the bytes gives two bit masks, from
 * which the fields' trimming and plain flags are then read. The size and date helpers assume
 * well-formed input, so a record should pass the damage check before its values are made. The
 * tables at the end pick value functions and set the order of the columns.
 */
#include "app/commands/record_text.h"

#include <emmintrin.h>

#include <cstring>

#include "core/catalog.h"
#include "core/machine/cp437.h"

namespace zebdex {

namespace {
// The padded name's parts: the base, the dot of a name with an extension, the extension.
constexpr RecordField kBaseField{kNameField.offset, 8};
constexpr RecordField kDotField{kBaseField.end(), 1};
constexpr RecordField kExtensionField{kDotField.end(), 3};
static_assert(kExtensionField.end() == kNameField.end());
const std::string_view kDeletedMark = kDeletionMark;

std::string_view trimStart(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int twoDigits(std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

namespace {

// One bit for each of a record's 80 bytes, bit n for the byte at offset n.
using RecordMask = unsigned __int128;

// The blanks and the plain bytes of a record, sixteen bytes a step.
struct RecordBytes {
    RecordMask blank = 0, plain = 0;

    explicit RecordBytes(std::string_view record) {
        static_assert(kCatalogRecordLength % 16 == 0);
        const auto every = [](char c) { return _mm_set1_epi8(c); };
        for (int at = 0; at < kCatalogRecordLength; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.data() + at));
            // The compares are signed, so bytes from 0x80 up count as negative and fall below the
            // blank: only 0x20 to 0x7E pass.
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(v, every(' ' - 1)), _mm_cmplt_epi8(v, every('~' + 1)));
            const __m128i marked = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, every(',')), _mm_cmpeq_epi8(v, every('"'))),
                _mm_or_si128(_mm_cmpeq_epi8(v, every('\\')), _mm_cmpeq_epi8(v, every('<'))));
            blank |=
                RecordMask(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, every(' ')))))
                << at;
            plain |= RecordMask(static_cast<uint16_t>(
                         _mm_movemask_epi8(_mm_andnot_si128(marked, printable))))
                     << at;
        }
    }

    // The bits of the field's bytes in mask, from bit 0.
    [[gnu::always_inline]] static uint64_t bitsOf(RecordMask mask, const RecordField& field) {
        // The shift is done in 128 bits before narrowing because the comment runs past bit 63. A
        // width must stay below 64, or shifting the one bit is undefined.
        return static_cast<uint64_t>(mask >> field.offset) & ((uint64_t{1} << field.width) - 1);
    }
    bool allPlain(const RecordField& field) const {
        return bitsOf(plain, field) == (uint64_t{1} << field.width) - 1;
    }
    // The field without its trailing blanks.
    std::string_view trimmedEnd(std::string_view record, const RecordField& field) const {
        // For "README  " bits 0 to 5 are set, __builtin_clzll gives 58 and the length is 6. An
        // all-blank field has no bit set, for which that builtin is undefined, so it gets length
        // 0.
        const uint64_t kept = bitsOf(~blank, field);
        return record.substr(static_cast<size_t>(field.offset),
                             kept ? static_cast<size_t>(64 - __builtin_clzll(kept)) : 0);
    }
    // The field without its leading blanks.
    std::string_view trimmedStart(std::string_view record, const RecordField& field) const {
        const uint64_t kept = bitsOf(~blank, field);
        const int start = kept ? __builtin_ctzll(kept) : field.width;
        return record.substr(static_cast<size_t>(field.offset + start),
                             static_cast<size_t>(field.width - start));
    }
};

}  // namespace

RecordFields recordFields(std::string_view record) {
    const RecordBytes bytes(record);
    RecordFields f;
    f.label = bytes.trimmedEnd(record, kLabelField);
    const bool dotted = record[kDotField.offset] == '.';
    // Without a dot at offset 8 all 12 bytes are the name; "README  .TXT" splits into README and
    // TXT.
    f.base = bytes.trimmedEnd(record, dotted ? kBaseField : kNameField);
    f.extension = dotted ? bytes.trimmedEnd(record, kExtensionField) : std::string_view();
    f.size = bytes.trimmedStart(record, kSizeField);
    f.date = kDateField.view(record);
    f.comment = bytes.trimmedEnd(record, kCommentField);
    f.deleted = f.comment.substr(0, kDeletedMark.size()) == kDeletedMark;
    // Padding blanks count as plain, so a short value keeps its flag; a single byte that isn't
    // plain takes it from the whole field.
    f.plain = (bytes.allPlain(kLabelField) ? RecordFields::kLabel : 0) |
              (bytes.allPlain(kNameField) ? RecordFields::kName : 0) |
              (bytes.allPlain(kSizeField) ? RecordFields::kSize : 0) |
              (bytes.allPlain(kDateField) ? RecordFields::kDate : 0) |
              (bytes.allPlain(kCommentField) ? RecordFields::kComment : 0);
    return f;
}

std::optional<std::string> recordDamage(std::string_view record) {
    // This test must come before the unit test below: strchr also finds the string's ending 0, so
    // a size ending in a byte 0 would pass as having a unit.
    if (record.find('\0') != std::string_view::npos) return "a byte 0 in it";
    if (record[0] == ' ') return "no file name";
    const std::string_view size = trimStart(kSizeField.view(record));
    size_t digits = 0;
    while (digits < size.size() && isDigit(size[digits])) ++digits;
    // Exactly one byte may follow the digits: "120K" passes, "12KB" and "12 " don't, and a lone
    // "K" fails below for want of a digit.
    const bool unit = digits + 1 == size.size() && std::strchr("KMGTPE", size.back()) != nullptr;
    if (digits == 0 || (digits != size.size() && !unit))
        return "size \"" + std::string(kSizeField.view(record)) + "\"";
    const std::string_view date = kDateField.view(record);
    const bool digitsInPlace = isDigit(date[0]) && isDigit(date[1]) && isDigit(date[3]) &&
                               isDigit(date[4]) && isDigit(date[6]) && isDigit(date[7]);
    // The digits are checked first because twoDigits would make a number of any two bytes. The
    // day's limit is 31 whatever the month.
    if (!digitsInPlace || date[2] != '/' || date[5] != '/' || twoDigits(date, 0) < 1 ||
        twoDigits(date, 0) > 12 || twoDigits(date, 3) < 1 || twoDigits(date, 3) > 31)
        return "date \"" + std::string(date) + "\"";
    return std::nullopt;
}

// Only the last byte is looked at, so the rest must already be digits, as in a size that passed
// recordDamage. The field's 7 digits at most can't overflow 64 bits.
std::optional<uint64_t> exactSize(std::string_view size) {
    if (size.empty() || !isDigit(size.back())) return std::nullopt;
    uint64_t bytes = 0;
    for (char c : size) bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
    return bytes;
}

uint64_t sizeMagnitude(std::string_view size) {
    if (auto bytes = exactSize(size)) return *bytes;
    // "12M" loses its letter to give 12, then two steps of 1000, for K and M, make 12000000. The
    // size must not be empty, since its last byte is read.
    uint64_t value = exactSize(size.substr(0, size.size() - 1)).value_or(0);
    for (const char* u = "KMGTPE"; *u; ++u) {
        value *= 1000;
        if (*u == size.back()) break;
    }
    return value;
}

std::string dosName(const RecordFields& fields) {
    std::string name(fields.base);
    // A name with a blank extension gets no dot, even where the record has one at offset 8.
    if (!fields.extension.empty()) (name += '.') += fields.extension;
    return name;
}

namespace {

FieldValue labelValue(const RecordFields& f) {
    return FieldValue::text(f.label, f.isPlain(RecordFields::kLabel));
}

FieldValue nameValue(const RecordFields& f) {
    const bool plain = f.isPlain(RecordFields::kName);
    return f.extension.empty() ? FieldValue::text(f.base, plain)
                               : FieldValue::joined({f.base, ".", f.extension}, plain);
}

FieldValue sizeValue(const RecordFields& f) {
    return FieldValue::text(f.size, f.isPlain(RecordFields::kSize));
}

// A sound record's size in bytes is its own digits, unless they start with a 0.
FieldValue bytesValue(const RecordFields& f) {
    // "1234" is passed on as it stands, "007" goes through exactSize and becomes 7, and "12K" has
    // no exact number.
    const std::string_view size = f.size;
    if (!size.empty() && isDigit(size.back()) && (size[0] != '0' || size.size() == 1))
        return FieldValue::digits(size);
    return FieldValue::number(exactSize(size));
}

// MM/DD/YY as YYYY-MM-DD: years 80-99 are 19xx, 00-79 20xx.
FieldValue isoDateValue(const RecordFields& f) {
    const std::string_view d = f.date;
    const bool nineteen = twoDigits(d, 6) >= 80;
    // "12/05/93" becomes 1993-12-05 and "01/02/07" becomes 2007-01-02.
    const char iso[] = {
        nineteen ? '1' : '2', nineteen ? '9' : '0', d[6], d[7], '-', d[0], d[1], '-', d[3], d[4]};
    return FieldValue::joined({std::string_view(iso, sizeof iso)}, f.isPlain(RecordFields::kDate));
}

FieldValue listedDateValue(const RecordFields& f) {
    return FieldValue::text(f.date, f.isPlain(RecordFields::kDate));
}

FieldValue commentValue(const RecordFields& f) {
    return FieldValue::text(f.comment, f.isPlain(RecordFields::kComment));
}

FieldValue deletedValue(const RecordFields& f) {
    return FieldValue::flag(f.deleted);
}

// plain_record_line.cpp writes these same columns in this order with its own copies, so a change
// here needs the same change there.
constexpr Field<RecordFields> kExported[] = {
    {"label", labelValue},     {"name", nameValue},    {"size", sizeValue},
    {"bytes", bytesValue},     {"date", isoDateValue}, {"comment", commentValue},
    {"deleted", deletedValue},
};
constexpr Field<RecordFields> kPage[] = {
    {"label", labelValue},  {"name", nameValue},       {"size", sizeValue},
    {"date", isoDateValue}, {"comment", commentValue},
};
// The date is given here as the record holds it, MM/DD/YY, while the export and page tables turn
// it round.
constexpr Field<RecordFields> kFound[] = {
    {"label", labelValue},     {"name", nameValue},       {"size", sizeValue},
    {"date", listedDateValue}, {"comment", commentValue},
};
constexpr Field<RecordFields> kDuplicate[] = {
    {"name", nameValue},       {"size", sizeValue},       {"label", labelValue},
    {"date", listedDateValue}, {"comment", commentValue},
};
constexpr Field<RecordFields> kSharedFile[] = {
    {"name", nameValue}, {"size", sizeValue}, {"bytes", bytesValue}};

}  // namespace

const FieldTable<RecordFields> kExportedFields = kExported;
const FieldTable<RecordFields> kPageFields = kPage;
const FieldTable<RecordFields> kFoundFields = kFound;
const FieldTable<RecordFields> kDuplicateFields = kDuplicate;
const FieldTable<RecordFields> kSharedFileFields = kSharedFile;

}  // namespace zebdex
