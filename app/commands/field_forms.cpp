#include "app/commands/field_forms.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/machine/cp437.h"

namespace zebdex {

namespace {

// What a byte asks of each form, one bit each: a byte that UTF-8 writes otherwise (any
// but printable ASCII), and the bytes CSV, JSON and JSON in a script element mark.
enum ByteNeeds : uint8_t { kDecoded = 1, kCsvMarked = 2, kJsonMarked = 4, kScriptMarked = 8 };
constexpr std::array<uint8_t, 256> kByteNeeds = [] {
    std::array<uint8_t, 256> needs{};
    for (int c = 0; c < 256; ++c) {
        if (c < ' ' || c > '~') needs[c] |= kDecoded;
        if (c == ',' || c == '"' || c == '\r' || c == '\n') needs[c] |= kCsvMarked;
        if (c == '"' || c == '\\') needs[c] |= kJsonMarked | kScriptMarked;
        if (c == '<') needs[c] |= kScriptMarked;
    }
    return needs;
}();

// True when one of a word's eight bytes is zero.
constexpr bool hasZeroByte(uint64_t word) {
    return ((word - 0x0101010101010101) & ~word & 0x8080808080808080) != 0;
}

constexpr uint64_t everyByte(uint8_t byte) {
    return 0x0101010101010101 * byte;
}

// True when each of a word's eight bytes asks nothing of any form: none below ' ', none
// above '~', none that a form marks.
constexpr bool plainWord(uint64_t word) {
    const uint64_t high = 0x8080808080808080;
    const bool belowBlank = ((word - everyByte(' ')) & ~word & high) != 0;
    const bool aboveTilde = ((word + everyByte(0x80 - 0x7F)) | word) & high;
    return !belowBlank && !aboveTilde && !hasZeroByte(word ^ everyByte(',')) &&
           !hasZeroByte(word ^ everyByte('"')) && !hasZeroByte(word ^ everyByte('\\')) &&
           !hasZeroByte(word ^ everyByte('<'));
}

// What the bytes of a text ask for, all together: most texts ask for nothing, and are
// copied as they stand. Eight bytes a step while they are plain.
unsigned needsOf(std::string_view cp437) {
    size_t at = 0;
    for (uint64_t word; at + 8 <= cp437.size(); at += 8) {
        std::memcpy(&word, cp437.data() + at, 8);
        if (!plainWord(word)) break;
    }
    unsigned needs = 0;
    for (; at < cp437.size(); ++at) needs |= kByteNeeds[static_cast<uint8_t>(cp437[at])];
    return needs;
}

// True when the text needs CSV quotes: a comma, a quote or a line end in it.
bool needsCsvQuotes(std::string_view cp437) {
    return (needsOf(cp437) & kCsvMarked) != 0;
}

// True for a byte that is the same character in UTF-8: a printable ASCII one.
bool isPlain(char c) {
    return c >= ' ' && c <= '~';
}

// Appends the bytes decoded to UTF-8, each byte for which isMarked holds written by
// putMarked instead (CSV doubles its quotes, JSON puts a backslash before its quote and
// backslash). Runs of plain bytes are copied whole; the others go through the code page's
// table.
template <class IsMarked, class PutMarked>
void appendMarked(TextBuffer& out, std::string_view cp437, IsMarked isMarked, PutMarked putMarked) {
    const char* at = cp437.data();
    const char* const end = at + cp437.size();
    while (at < end) {
        const char* run = at;
        while (at < end && isPlain(*at) && !isMarked(*at)) ++at;
        out.append(run, static_cast<size_t>(at - run));
        if (at == end) break;
        if (isMarked(*at)) {
            putMarked(out, *at++);
            continue;
        }
        for (run = at; at < end && !isPlain(*at);) ++at;
        for (; run < at; ++run) out += utf8Glyph(static_cast<uint8_t>(*run));
    }
}

// Puts the mark before a marked byte.
template <char mark>
void markedWith(TextBuffer& out, char c) {
    out += mark;
    out += c;
}

// Appends the bytes decoded to UTF-8.
void appendText(TextBuffer& out, std::string_view cp437) {
    if (!(needsOf(cp437) & kDecoded)) {
        out += cp437;
        return;
    }
    appendMarked(
        out, cp437, [](char) { return false; }, markedWith<'\0'>);
}

// Appends UTF-8 bytes as they are, with the mark before each byte for which isMarked holds.
template <class IsMarked>
void appendUtf8Marked(TextBuffer& out, std::string_view utf8, IsMarked isMarked, char mark) {
    for (char c : utf8) {
        if (isMarked(c)) out += mark;
        out += c;
    }
}

// A value that is no text: a number's digits or the word for none, a flag's word.
void appendNonText(TextBuffer& out, const FieldValue& value, std::string_view none) {
    if (value.kind() == FieldValue::Kind::flag)
        out += value.isSet() ? std::string_view("true") : std::string_view("false");
    else
        out += value.bytes().empty() ? none : value.bytes();
}

// A text value: one known to be plain as it stands (in quotes for JSON), any other
// through the form's append.
void appendTextValue(TextBuffer& out, const FieldValue& value,
                     void (*append)(TextBuffer&, std::string_view), bool quoted) {
    if (!value.plain()) {
        append(out, value.bytes());
    } else if (quoted) {
        ((out += '"') += value.bytes()) += '"';
    } else {
        out += value.bytes();
    }
}

}  // namespace

void appendCsvText(TextBuffer& out, std::string_view cp437) {
    const unsigned needs = needsOf(cp437);
    if (needs == 0) {
        out += cp437;
        return;
    }
    if (!(needs & kCsvMarked)) {
        appendText(out, cp437);
        return;
    }
    out += '"';
    appendMarked(
        out, cp437, [](char c) { return c == '"'; }, markedWith<'"'>);
    out += '"';
}

// Code page 437 has a glyph for every byte, control bytes too, so the UTF-8 text holds no
// control character for JSON to escape: only the quote and the backslash.
void appendJsonText(TextBuffer& out, std::string_view cp437) {
    out += '"';
    if (!(needsOf(cp437) & (kDecoded | kJsonMarked))) {
        (out += cp437) += '"';
        return;
    }
    appendMarked(
        out, cp437, [](char c) { return c == '"' || c == '\\'; }, markedWith<'\\'>);
    out += '"';
}

// The same, with each < written as \u003c, so that no "</script>" or "<!--" in a text can
// end or change the script element the JSON stands in.
void appendScriptJsonText(TextBuffer& out, std::string_view cp437) {
    out += '"';
    if (!(needsOf(cp437) & (kDecoded | kScriptMarked))) {
        (out += cp437) += '"';
        return;
    }
    appendMarked(
        out, cp437, [](char c) { return c == '"' || c == '\\' || c == '<'; },
        [](TextBuffer& out, char c) {
            if (c == '<')
                out += "\\u003c";
            else
                markedWith<'\\'>(out, c);
        });
    out += '"';
}

void CsvForm::otherField(TextBuffer& out, const FieldValue& value) {
    if (value.kind() == FieldValue::Kind::utf8) {
        const bool quoted = needsCsvQuotes(value.bytes());
        if (quoted) out += '"';
        appendUtf8Marked(
            out, value.bytes(), [](char c) { return c == '"'; }, '"');
        if (quoted) out += '"';
    } else if (value.kind() == FieldValue::Kind::text)
        appendTextValue(out, value, appendCsvText, false);
    else
        appendNonText(out, value, "");
}

void JsonForm::field(TextBuffer& out, size_t index, const char* name,
                     const FieldValue& value) const {
    if (index > 0) out += ',';
    out += '"';
    out += name;
    out += "\":";
    // A member path holds no control character (the index keeps none): only the quote and
    // the backslash are escaped.
    if (value.kind() == FieldValue::Kind::utf8) {
        out += '"';
        appendUtf8Marked(
            out, value.bytes(), [](char c) { return c == '"' || c == '\\'; }, '\\');
        out += '"';
    } else if (value.kind() == FieldValue::Kind::text)
        appendTextValue(out, value, appendJsonText, true);
    else
        appendNonText(out, value, "null");
}

void ScriptJsonForm::field(TextBuffer& out, size_t index, const char*,
                           const FieldValue& value) const {
    if (index > 0) out += ',';
    if (value.kind() == FieldValue::Kind::text)
        appendTextValue(out, value, appendScriptJsonText, true);
    else
        appendNonText(out, value, "null");
}

void TabForm::field(TextBuffer& out, size_t index, const char*, const FieldValue& value) const {
    if (index > 0) out += '\t';
    if (value.kind() == FieldValue::Kind::utf8)
        out += value.bytes();
    else if (value.kind() == FieldValue::Kind::text)
        appendTextValue(out, value, appendText, false);
    else
        appendNonText(out, value, "");
}

}  // namespace zebdex
