// What the shell commands write, as a table of fields and a form. An index (the catalog's
// records, or anything else listed one entry a line) gives a table: for each field its name
// and how its value is taken from an entry. A form (CSV, JSON, tab-separated lines) says how
// a value is written and what stands around an entry and between its fields. The two meet
// in appendEntry, so a new form or a new index is one more form or one more table, and a
// form is chosen once for a whole run of entries.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/text_buffer.h"

namespace zebdex {

// One field's value: a text in code page 437 or in UTF-8 (an archive member's path), a number (or
// none: a size in K or M has no exact bytes), or a flag. Made for each entry without allocation: a
// text is the entry's own bytes, or a short text put together in the value itself.
class FieldValue {
  public:
    enum class Kind : uint8_t { text, utf8, number, flag };
    static constexpr size_t kRoom = 24;  // the longest text joined, and any number's digits

    // Bytes held where they stand (an entry's), which must outlive the value. Plain: known
    // to be each a printable ASCII byte that no form marks (none of , " \\ <), so that
    // every form writes them as they stand.
    static FieldValue text(std::string_view cp437, bool plain = false) {
        FieldValue v(Kind::text);
        v.data_ = cp437.data();
        v.size_ = cp437.size();
        v.plain_ = plain;
        return v;
    }
    // UTF-8 bytes held where they stand, written as they are.
    static FieldValue utf8(std::string_view text) {
        FieldValue v = FieldValue::text(text);
        v.kind_ = Kind::utf8;
        return v;
    }
    // The parts one after another, copied into the value (past kRoom bytes cut off).
    static FieldValue joined(std::initializer_list<std::string_view> parts, bool plain = false) {
        FieldValue v(Kind::text);
        for (std::string_view part : parts) v.put(part);
        v.plain_ = plain;
        return v;
    }
    static FieldValue number(std::optional<uint64_t> n) {
        FieldValue v(Kind::number);
        if (n)
            v.size_ =
                static_cast<size_t>(std::to_chars(v.room_, v.room_ + kRoom, *n).ptr - v.room_);
        return v;
    }
    // A number given as its decimal digits, held where they stand.
    static FieldValue digits(std::string_view decimal) {
        FieldValue v = FieldValue::text(decimal);
        v.kind_ = Kind::number;
        return v;
    }
    static FieldValue flag(bool on) {
        FieldValue v(Kind::flag);
        v.on_ = on;
        return v;
    }

    bool plain() const { return plain_; }

    Kind kind() const { return kind_; }
    // A text's bytes; a number's decimal digits, empty when there is none.
    std::string_view bytes() const { return {data_ ? data_ : room_, size_}; }
    bool isSet() const { return on_; }  // a flag's state

  private:
    explicit FieldValue(Kind kind) : kind_(kind) {}
    void put(std::string_view part) {
        const size_t n = std::min(part.size(), kRoom - size_);
        copyBytes(room_ + size_, part.data(), n);
        size_ += n;
    }

    const char* data_ = nullptr;  // nullptr: the bytes are in room_
    size_t size_ = 0;
    Kind kind_;
    bool on_ = false;
    bool plain_ = false;
    char room_[kRoom];
};

// One field of an index: its name (a CSV heading's word, a JSON key) and its value in an
// entry.
template <class Entry>
struct Field {
    const char* name;
    FieldValue (*value)(const Entry& entry);
};

// An index's fields in the order they are written.
template <class Entry>
using FieldTable = std::span<const Field<Entry>>;

// How a form writes: begin and end stand before the first entry and after the last (a CSV
// heading of the field names, say), beginEntry and endEntry around each entry, and field
// writes the value of the field numbered index (from 0) with what stands before it.
template <class Form, class Entry>
concept FieldForm = requires(const Form& form, TextBuffer& out, FieldTable<Entry> table,
                             size_t index, const char* name, const FieldValue& value) {
    form.begin(out, table);
    form.end(out);
    form.beginEntry(out);
    form.field(out, index, name, value);
    form.endEntry(out);
};

// Appends an entry's fields in the form, without what stands around the entry.
template <class Entry, FieldForm<Entry> Form>
void appendFields(TextBuffer& out, const Form& form, FieldTable<Entry> table, const Entry& entry) {
    for (size_t i = 0; i < table.size(); ++i)
        form.field(out, i, table[i].name, table[i].value(entry));
}

// Appends one whole entry in the form.
template <class Entry, FieldForm<Entry> Form>
void appendEntry(TextBuffer& out, const Form& form, FieldTable<Entry> table, const Entry& entry) {
    form.beginEntry(out);
    appendFields(out, form, table, entry);
    form.endEntry(out);
}

}  // namespace zebdex
