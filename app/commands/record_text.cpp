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

int twoDigits(std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

RecordFields recordFields(std::string_view record) {
    RecordFields f;
    f.label = trimEnd(kLabelField.view(record));
    const bool dotted = record[kDotField.offset] == '.';
    f.base = trimEnd((dotted ? kBaseField : kNameField).view(record));
    f.extension = dotted ? trimEnd(kExtensionField.view(record)) : std::string_view();
    f.size = trimStart(kSizeField.view(record));
    f.date = kDateField.view(record);
    f.comment = trimEnd(kCommentField.view(record));
    f.deleted = f.comment.substr(0, kDeletedMark.size()) == kDeletedMark;
    return f;
}

std::optional<std::string> recordDamage(std::string_view record) {
    if (record.find('\0') != std::string_view::npos) return "a byte 0 in it";
    if (record[0] == ' ') return "no file name";
    const std::string_view size = trimStart(kSizeField.view(record));
    size_t digits = 0;
    while (digits < size.size() && isDigit(size[digits])) ++digits;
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
    if (size.empty() || !isDigit(size.back())) return std::nullopt;
    uint64_t bytes = 0;
    for (char c : size) bytes = bytes * 10 + static_cast<uint64_t>(c - '0');
    return bytes;
}

uint64_t sizeMagnitude(std::string_view size) {
    if (auto bytes = exactSize(size)) return *bytes;
    uint64_t value = exactSize(size.substr(0, size.size() - 1)).value_or(0);
    for (const char* u = "KMGTPE"; *u; ++u) {
        value *= 1000;
        if (*u == size.back()) break;
    }
    return value;
}

std::string dosName(const RecordFields& fields) {
    std::string name(fields.base);
    if (!fields.extension.empty()) (name += '.') += fields.extension;
    return name;
}

namespace {

FieldValue labelValue(const RecordFields& f) {
    return FieldValue::text(f.label);
}

FieldValue nameValue(const RecordFields& f) {
    return f.extension.empty() ? FieldValue::text(f.base)
                               : FieldValue::joined({f.base, ".", f.extension});
}

FieldValue sizeValue(const RecordFields& f) {
    return FieldValue::text(f.size);
}

FieldValue bytesValue(const RecordFields& f) {
    return FieldValue::number(exactSize(f.size));
}

// MM/DD/YY as YYYY-MM-DD: years 80-99 are 19xx, 00-79 20xx.
FieldValue isoDateValue(const RecordFields& f) {
    const std::string_view d = f.date;
    return FieldValue::joined({twoDigits(d, 6) >= 80 ? "19" : "20", d.substr(6, 2), "-",
                               d.substr(0, 2), "-", d.substr(3, 2)});
}

FieldValue listedDateValue(const RecordFields& f) {
    return FieldValue::text(f.date);
}

FieldValue commentValue(const RecordFields& f) {
    return FieldValue::text(f.comment);
}

FieldValue deletedValue(const RecordFields& f) {
    return FieldValue::flag(f.deleted);
}

constexpr Field<RecordFields> kExported[] = {
    {"label", labelValue},     {"name", nameValue},    {"size", sizeValue},
    {"bytes", bytesValue},     {"date", isoDateValue}, {"comment", commentValue},
    {"deleted", deletedValue},
};
constexpr Field<RecordFields> kPage[] = {
    {"label", labelValue},  {"name", nameValue},       {"size", sizeValue},
    {"date", isoDateValue}, {"comment", commentValue},
};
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
