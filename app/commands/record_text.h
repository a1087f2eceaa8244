// Catalog records as the shell commands give them out: each field's code page 437 bytes
// as UTF-8 through the suite's own table, the blanks that pad it trimmed, the name as DOS
// writes it, the size in bytes where the size text is exact, the date in ISO 8601; the
// check that tells a damaged record; CSV and JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine/cp437.h"

namespace zebdex {

// The fields of one record, each still in its code page 437 bytes, padding trimmed.
struct RecordFields {
    std::string_view label;
    std::string_view base, extension;  // of the padded name; the DOS name is base.extension
    std::string_view size;
    std::string_view date;  // MM/DD/YY
    std::string_view comment;
    bool deleted = false;
};

// The record's fields; record holds the 80 bytes of one catalog record.
RecordFields recordFields(std::string_view record);

// Why a record cannot be read as one (a byte 0, a name that starts with a blank, a size
// that is no size text, a date that is no MM/DD/YY); nullopt for a sound record.
std::optional<std::string> recordDamage(std::string_view record);

// The size in bytes of a size text of digits alone; nullopt for one in K, M and larger.
std::optional<uint64_t> exactSize(std::string_view size);
// The size in bytes a size text stands for, units of 1000 counted out (for ordering).
uint64_t sizeMagnitude(std::string_view size);
// MM/DD/YY as YYYY-MM-DD: years 80-99 are 19xx, 00-79 20xx.
std::string isoDate(std::string_view date);

// The name as DOS writes it ("DEMO.ARC"): in code page 437, and in UTF-8.
std::string dosName(const RecordFields& fields);
std::string dosNameText(const RecordFields& fields);

// Appends the bytes as a JSON string ("..." with its escapes), decoded to UTF-8.
void appendJsonString(std::string& out, std::string_view cp437);
// The same for text already in UTF-8.
void appendJsonUtf8(std::string& out, std::string_view utf8);
// Appends the bytes as one CSV field (RFC 4180: quoted when it holds a comma, a quote or
// a line end, quotes doubled), decoded to UTF-8.
void appendCsvField(std::string& out, std::string_view cp437);

// The record as one CSV line (with its CR LF), the fields in the order of the heading.
constexpr const char* kCsvHeading = "label,name,size,bytes,date,comment,deleted\r\n";
void appendRecordCsv(std::string& out, const RecordFields& fields);

// The record as one JSON object (no line end): label, name, size, bytes (null where the
// size is in K or M), date (ISO 8601), comment, deleted.
void appendRecordJson(std::string& out, const RecordFields& fields);

}  // namespace zebdex
