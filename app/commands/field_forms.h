// The forms the shell commands write a table of fields in: CSV (RFC 4180, a heading of the
// field names, CR LF line ends), JSON (an object of the fields, keyed by their names; JSON
// Lines one object a line) and tab-separated lines. They differ only in how a value is
// written and what stands around it; texts in code page 437 come out in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "app/commands/field_table.h"

namespace zebdex {

// Appends the bytes as one CSV field (quoted when it holds a comma, a quote or a line end,
// quotes doubled), decoded to UTF-8.
void appendCsvText(TextBuffer& out, std::string_view cp437);
// Appends the bytes as a JSON string ("..." with its escapes), decoded to UTF-8.
void appendJsonText(TextBuffer& out, std::string_view cp437);
// The same for JSON inside an HTML script element: each < written as \u003c.
void appendScriptJsonText(TextBuffer& out, std::string_view cp437);

// "label,name,...": a heading line, then a line for each entry; a number that is none is an
// empty field, a flag true or false.
struct CsvForm {
    template <class Entry>
    void begin(TextBuffer& out, FieldTable<Entry> table) const {
        for (size_t i = 0; i < table.size(); ++i) {
            if (i > 0) out += ',';
            out += table[i].name;
        }
        out += "\r\n";
    }
    void end(TextBuffer&) const {}
    void beginEntry(TextBuffer&) const {}
    // A plain text and a number's digits go as they stand; the rest through otherField.
    void field(TextBuffer& out, size_t index, const char*, const FieldValue& value) const {
        if (index > 0) out += ',';
        if (value.plain() || value.kind() == FieldValue::Kind::number)
            out += value.bytes();
        else
            otherField(out, value);
    }
    void endEntry(TextBuffer& out) const { out += std::string_view("\r\n"); }

  private:
    static void otherField(TextBuffer& out, const FieldValue& value);
};

// {"label":...,"name":...}: one object an entry, nothing between them; a number that is none
// is null.
struct JsonForm {
    template <class Entry>
    void begin(TextBuffer&, FieldTable<Entry>) const {}
    void end(TextBuffer&) const {}
    void beginEntry(TextBuffer& out) const { out += '{'; }
    void field(TextBuffer& out, size_t index, const char* name, const FieldValue& value) const;
    void endEntry(TextBuffer& out) const { out += '}'; }
};

// JSON Lines: each object on a line of its own.
struct JsonLinesForm : JsonForm {
    void endEntry(TextBuffer& out) const { out += "}\n"; }
};

// JSON for a web page's script element, compact: a table as {"fields":[NAMES],"entries":[...]},
// each entry an array of its values in the table's order; a number that is none is null, and
// < in a text is \u003c.
class ScriptJsonForm {
  public:
    template <class Entry>
    void begin(TextBuffer& out, FieldTable<Entry> table) const {
        out += "{\"fields\":[";
        for (size_t i = 0; i < table.size(); ++i) {
            if (i > 0) out += ',';
            ((out += '"') += table[i].name) += '"';
        }
        out += "],\"entries\":[";
        entries_ = 0;
    }
    void end(TextBuffer& out) const { out += "]}"; }
    void beginEntry(TextBuffer& out) const { out += entries_++ > 0 ? ",[" : "["; }
    void field(TextBuffer& out, size_t index, const char* name, const FieldValue& value) const;
    void endEntry(TextBuffer& out) const { out += ']'; }

  private:
    mutable size_t entries_ = 0;  // since begin: a comma goes before each but the first
};

// The values alone, a tab between two, a line for each entry.
struct TabForm {
    template <class Entry>
    void begin(TextBuffer&, FieldTable<Entry>) const {}
    void end(TextBuffer&) const {}
    void beginEntry(TextBuffer&) const {}
    void field(TextBuffer& out, size_t index, const char* name, const FieldValue& value) const;
    void endEntry(TextBuffer& out) const { out += '\n'; }
};

}  // namespace zebdex
