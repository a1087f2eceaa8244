// The CSV or JSON Lines line of a catalog record's exported fields, written straight from
// the record's bytes for the common record: sound, and every byte one that the form and
// UTF-8 write as it stands. Such a line is what the general path (record_text.h, field_forms.h)
// writes for it, field by field, but made with copies at fixed places and no field values in
// between.
#pragma once

#include <string_view>

#include "app/commands/text_buffer.h"

namespace zebdex {

// Appends the record's line (with its CR LF) and returns true when the record is such a
// record; returns false, and appends nothing, for any other (the general path's to write or
// to report as damaged). record holds the 80 bytes of one catalog record.
bool appendPlainCsvLine(TextBuffer& out, std::string_view record);
// The same for a JSON Lines line.
bool appendPlainJsonLine(TextBuffer& out, std::string_view record);

}  // namespace zebdex
