// FILCAT.DTA records as the tests write and expect them, built through the suite's own
// record: a test names the fields it is about, and the others are those of a file of 1234
// bytes dated 01/02/88 on DISK1 with no comment.
#pragma once

#include <string>

#include "core/catalog.h"
#include "core/library.h"

namespace zebdex::testing {

struct TestRecord {
    std::string name = "";  // the padded name, as it stands in the record
    std::string label = "DISK1";
    std::string comment = "";
    std::string spare = "  ";
    std::string size = "   1234";
    std::string date = "01/02/88";
};

// The 80 bytes of the record.
inline std::string catalogRecord(const TestRecord& r) {
    return CatalogRecord{r.name, r.size, r.date, r.label, r.comment, r.spare}.toBytes();
}

inline std::string catalogRecord(const std::string& name, const std::string& label = "DISK1",
                                 const std::string& comment = "", const std::string& spare = "  ") {
    return catalogRecord({.name = name, .label = label, .comment = comment, .spare = spare});
}

// The record the catalog reader makes of a list entry (the name, size and date of a FILIST
// line, 27 characters) on a volume.
inline std::string listEntryRecord(const std::string& entry, const std::string& label,
                                   const std::string& comment = "") {
    const std::string e = padRight(entry, kListEntryLength);
    return catalogRecord({.name = kNameField.text(e),
                          .label = label,
                          .comment = comment,
                          .size = kSizeField.text(e),
                          .date = kDateField.text(e)});
}

}  // namespace zebdex::testing
