// Catalog records as the shell commands give them out: each field's code page 437 bytes,
// the blanks that pad it trimmed, the name as DOS writes it, the size in bytes where the
// size text is exact, the date in ISO 8601; the check that tells a damaged record; the
// tables of the fields each command writes, in any form of field_forms.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/field_table.h"

namespace zebdex {

// The fields of one record, each still in its code page 437 bytes, padding trimmed.
struct RecordFields {
    std::string_view label;
    std::string_view base, extension;  // of the padded name; the DOS name is base.extension
    std::string_view size;
    std::string_view date;  // MM/DD/YY
    std::string_view comment;
    bool deleted = false;
    // The fields whose bytes are all plain (see FieldValue::plain), a bit each.
    enum Plain : uint8_t { kLabel = 1, kName = 2, kSize = 4, kDate = 8, kComment = 16 };
    uint8_t plain = 0;
    bool isPlain(Plain field) const { return (plain & field) != 0; }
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

// The name as DOS writes it ("DEMO.ARC"), in code page 437.
std::string dosName(const RecordFields& fields);

// A record's fields as the exports give them: label, name (as DOS writes it), size (the
// text), bytes (none where the size is in K or M), date (ISO 8601), comment, deleted.
extern const FieldTable<RecordFields> kExportedFields;
// A record as the catalog page shows it: label, name, size (the text), date (ISO 8601),
// comment. The page leaves out the records marked deleted, so it needs no flag for them.
extern const FieldTable<RecordFields> kPageFields;
// A record as find lists it: label, name, size, date (MM/DD/YY), comment.
extern const FieldTable<RecordFields> kFoundFields;
// A record as duplicates lists it: name, size, label, date (MM/DD/YY), comment.
extern const FieldTable<RecordFields> kDuplicateFields;
// What the records of one file found on several volumes share: name, size, bytes.
extern const FieldTable<RecordFields> kSharedFileFields;

}  // namespace zebdex
