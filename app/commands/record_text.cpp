/*
 * Cuts a fixed-width catalog record into trimmed views, tells whether it is damaged, and writes it
 * as CSV or JSON. recordFields copies no text: its views point into the record's own bytes, which
 * must outlive them. The date and size helpers index and convert without checks, so they count on
 * the shape recordDamage accepts. Text stays in code page 437 until the append functions decode
 * it.
 */
#include "app/commands/record_text.h"

#include <cstring>

#include "core/catalog.h"
#include "core/machine/cp437.h"

namespace zebdex {

namespace {
// The padded name's parts: the base, the dot of a name with an extension, the extension.
constexpr RecordField kBaseField{kNameField.offset, 8};
constexpr RecordField kDotField{kBaseField.end(), 1};
constexpr RecordField kExtensionField{kDotField.end(), 3};
// 8 + 1 + 3 bytes must fill the name field exactly; a field of any other width than 12 stops the
// build here.
static_assert(kExtensionField.end() == kNameField.end());
const std::string_view kDeletedMark = kDeletionMark;

std::string_view trimEnd(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view trimStart(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Checks nothing itself: recordDamage calls it only after its digit test has passed, as || stops
// at the first true condition.
int twoDigits(std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// True when the text needs CSV quotes: a comma, a quote or a line end in it.
bool needsCsvQuotes(std::string_view cp437) {
    for (char c : cp437)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

// A JSON string's escapes: the quote, the backslash and control characters.
void appendJsonChar(std::string& out, char c) {
    static const char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
    } else if (byte < 0x20) {
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    } else {
        // The bytes of a multibyte UTF-8 character are all 0x80 or above, so they pass through
        // whole and none is taken for a quote or a control character.
        out += c;
    }
}

}  // namespace

RecordFields recordFields(std::string_view record) {
    RecordFields f;
    f.label = trimEnd(kLabelField.view(record));
    // A dot in the ninth place splits the name: "DEMO    .ARC" gives DEMO and ARC. Without it all
    // 12 bytes are the base and the extension stays empty.
    const bool dotted = record[kDotField.offset] == '.';
    f.base = trimEnd((dotted ? kBaseField : kNameField).view(record));
    f.extension = dotted ? trimEnd(kExtensionField.view(record)) : std::string_view();
    f.size = trimStart(kSizeField.view(record));
    // Not trimmed, because isoDate picks the parts out by fixed position.
    f.date = kDateField.view(record);
    f.comment = trimEnd(kCommentField.view(record));
    // substr stops at the comment's end, so a comment shorter than the mark just compares unequal.
    // The mark itself stays in the comment.
    f.deleted = f.comment.substr(0, kDeletedMark.size()) == kDeletedMark;
    return f;
}

std::optional<std::string> recordDamage(std::string_view record) {
    if (record.find('\0') != std::string_view::npos) return "a byte 0 in it";
    if (record[0] == ' ') return "no file name";
    const std::string_view size = trimStart(kSizeField.view(record));
    size_t digits = 0;
    while (digits < size.size() && isDigit(size[digits])) ++digits;
    // One character after the digits may be a unit: "12K" has 2 digits in 3 characters. That
    // length test also keeps back() off an empty text. strchr would match a byte 0 as well, but
    // the first check has already turned such a record away.
    const bool unit = digits + 1 == size.size() && std::strchr("KMGTPE", size.back()) != nullptr;
    if (digits == 0 || (digits != size.size() && !unit))
        return "size \"" + std::string(kSizeField.view(record)) + "\"";
    const std::string_view date = kDateField.view(record);
    const bool digitsInPlace = isDigit(date[0]) && isDigit(date[1]) && isDigit(date[3]) &&
                               isDigit(date[4]) && isDigit(date[6]) && isDigit(date[7]);
    if (!digitsInPlace || date[2] != '/' || date[5] != '/' || twoDigits(date, 0) < 1 ||
        twoDigits(date, 0) > 12 || twoDigits(date, 3) < 1 || twoDigits(date, 3) > 31)
        return "date \"" + std::string(date) + "\"";
    return std::nullopt;
}

std::optional<uint64_t> exactSize(std::string_view size) {
    // The last character alone tells an exact size from one with a unit; those before it are taken
    // for digits.
    if (size.empty() || !isDigit(size.back())) return std::nullopt;
    uint64_t bytes = 0;
    for (char c : size) bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
    return bytes;
}

uint64_t sizeMagnitude(std::string_view size) {
    if (auto bytes = exactSize(size)) return *bytes;
    // Drops the unit and multiplies by 1000 for each step up to it: "3M" is 3, then 3000 at K,
    // then 3000000 at M. The size must not be empty, since its last character is read as the unit.
    uint64_t value = exactSize(size.substr(0, size.size() - 1)).value_or(0);
    for (const char* u = "KMGTPE"; *u; ++u) {
        value *= 1000;
        if (*u == size.back()) break;
    }
    return value;
}

std::string isoDate(std::string_view date) {
    const int year = twoDigits(date, 6);
    std::string text = year >= 80 ? "19" : "20";
    // "10/25/93" comes out as 1993-10-25.
    text += date.substr(6, 2);
    text += '-';
    text += date.substr(0, 2);
    text += '-';
    text += date.substr(3, 2);
    return text;
}

std::string dosName(const RecordFields& fields) {
    std::string name(fields.base);
    // A dot with only blanks after it leaves no extension, so the name then comes out as the base
    // alone.
    if (!fields.extension.empty()) (name += '.') += fields.extension;
    return name;
}

std::string dosNameText(const RecordFields& fields) {
    std::string name;
    appendUtf8(name, dosName(fields));
    return name;
}

void appendJsonString(std::string& out, std::string_view cp437) {
    std::string utf8;
    appendUtf8(utf8, cp437);
    appendJsonUtf8(out, utf8);
}

void appendJsonUtf8(std::string& out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) appendJsonChar(out, c);
    out += '"';
}

void appendCsvField(std::string& out, std::string_view cp437) {
    if (!needsCsvQuotes(cp437)) {
        appendUtf8(out, cp437);
        return;
    }
    out += '"';
    // Each pass copies up to and including the next quote, adds a second one and moves past it, so
    // 3.5" becomes 3.5"" inside the field.
    for (size_t quote; (quote = cp437.find('"')) != std::string_view::npos;) {
        appendUtf8(out, cp437.substr(0, quote + 1));
        out += '"';
        cp437.remove_prefix(quote + 1);
    }
    appendUtf8(out, cp437);
    out += '"';
}

void appendRecordCsv(std::string& out, const RecordFields& fields) {
    appendCsvField(out, fields.label);
    out += ',';
    appendCsvField(out, dosName(fields));
    out += ',';
    appendCsvField(out, fields.size);
    out += ',';
    // A size with a unit leaves this column empty, so the columns after it keep their places.
    if (auto bytes = exactSize(fields.size)) out += std::to_string(*bytes);
    out += ',' + isoDate(fields.date) + ',';
    appendCsvField(out, fields.comment);
    out += fields.deleted ? ",true\r\n" : ",false\r\n";
}

void appendRecordJson(std::string& out, const RecordFields& fields) {
    out += "{\"label\":";
    appendJsonString(out, fields.label);
    out += ",\"name\":";
    appendJsonUtf8(out, dosNameText(fields));
    out += ",\"size\":";
    appendJsonString(out, fields.size);
    out += ",\"bytes\":";
    const auto bytes = exactSize(fields.size);
    out += bytes ? std::to_string(*bytes) : "null";
    out += ",\"date\":\"" + isoDate(fields.date) + "\",\"comment\":";
    appendJsonString(out, fields.comment);
    out += fields.deleted ? ",\"deleted\":true}" : ",\"deleted\":false}";
}

}  // namespace zebdex
