#include "app/commands/field_forms.h"

#include "core/machine/cp437.h"

namespace zebdex {

namespace {

// True when the text needs CSV quotes: a comma, a quote or a line end in it.
bool needsCsvQuotes(std::string_view cp437) {
    for (char c : cp437)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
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
void appendMarked(std::string& out, std::string_view cp437, IsMarked isMarked,
                  PutMarked putMarked) {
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
        appendUtf8(out, std::string_view(run, static_cast<size_t>(at - run)));
    }
}

// Puts the mark before a marked byte.
template <char mark>
void markedWith(std::string& out, char c) {
    out += mark;
    out += c;
}

// Appends the bytes decoded to UTF-8.
void appendText(std::string& out, std::string_view cp437) {
    appendMarked(
        out, cp437, [](char) { return false; }, markedWith<'\0'>);
}

// Appends UTF-8 bytes as they are, with the mark before each byte for which isMarked holds.
template <class IsMarked>
void appendUtf8Marked(std::string& out, std::string_view utf8, IsMarked isMarked, char mark) {
    for (char c : utf8) {
        if (isMarked(c)) out += mark;
        out += c;
    }
}

// A value that is no text: a number's digits or the word for none, a flag's word.
void appendNonText(std::string& out, const FieldValue& value, std::string_view none) {
    if (value.kind() == FieldValue::Kind::flag)
        out += value.isSet() ? "true" : "false";
    else
        out += value.bytes().empty() ? none : value.bytes();
}

}  // namespace

void appendCsvText(std::string& out, std::string_view cp437) {
    if (!needsCsvQuotes(cp437)) {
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
void appendJsonText(std::string& out, std::string_view cp437) {
    out += '"';
    appendMarked(
        out, cp437, [](char c) { return c == '"' || c == '\\'; }, markedWith<'\\'>);
    out += '"';
}

// The same, with each < written as \u003c, so that no "</script>" or "<!--" in a text can
// end or change the script element the JSON stands in.
void appendScriptJsonText(std::string& out, std::string_view cp437) {
    out += '"';
    appendMarked(
        out, cp437, [](char c) { return c == '"' || c == '\\' || c == '<'; },
        [](std::string& out, char c) {
            if (c == '<')
                out += "\\u003c";
            else
                markedWith<'\\'>(out, c);
        });
    out += '"';
}

void CsvForm::field(std::string& out, size_t index, const char*, const FieldValue& value) const {
    if (index > 0) out += ',';
    if (value.kind() == FieldValue::Kind::utf8) {
        const bool quoted = needsCsvQuotes(value.bytes());
        if (quoted) out += '"';
        appendUtf8Marked(
            out, value.bytes(), [](char c) { return c == '"'; }, '"');
        if (quoted) out += '"';
    } else if (value.kind() == FieldValue::Kind::text)
        appendCsvText(out, value.bytes());
    else
        appendNonText(out, value, "");
}

void JsonForm::field(std::string& out, size_t index, const char* name,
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
        appendJsonText(out, value.bytes());
    else
        appendNonText(out, value, "null");
}

void ScriptJsonForm::field(std::string& out, size_t index, const char*,
                           const FieldValue& value) const {
    if (index > 0) out += ',';
    if (value.kind() == FieldValue::Kind::text)
        appendScriptJsonText(out, value.bytes());
    else
        appendNonText(out, value, "null");
}

void TabForm::field(std::string& out, size_t index, const char*, const FieldValue& value) const {
    if (index > 0) out += '\t';
    if (value.kind() == FieldValue::Kind::utf8)
        out += value.bytes();
    else if (value.kind() == FieldValue::Kind::text)
        appendText(out, value.bytes());
    else
        appendNonText(out, value, "");
}

}  // namespace zebdex
