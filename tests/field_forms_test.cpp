// The forms' texts: code page 437 bytes of every kind, plain runs, glyphs and the marks of
// CSV and JSON mixed, each equal to the text put together a byte at a time.
#include "app/commands/field_forms.h"

#include <gtest/gtest.h>

#include <random>

#include "core/machine/cp437.h"

namespace zebdex {
namespace {

// The byte's glyph in UTF-8, with mark before it when the byte is one of marked.
std::string glyphs(std::string_view cp437, std::string_view marked, char mark) {
    std::string text;
    for (char c : cp437) {
        if (marked.find(c) != std::string_view::npos) text += mark;
        appendUtf8(text, std::string_view(&c, 1));
    }
    return text;
}

TEST(FieldFormsTest, TextsAreTheGlyphsOfTheirBytesWithTheFormsMarks) {
    std::vector<std::string> texts = {"", "PLAIN TEXT", "R\x90SUM\x90.TXT", "\"", "a,b",
                                      "say \"hi\"\\", "\x01\x1f\x7f\xff", "line\r\nend",
                                      // a byte to mark or decode after whole words of plain ones
                                      "ABCDEFGH,", "ABCDEFGHIJKLMNO\"P", "ABCDEFGH\x7f",
                                      "12345678\x1f",
                                      " !#$%&'()*+-./0123456789:;=>?@[]^_`{|}~ABCDEFGHIJ"};
    std::mt19937 rng(1);
    for (int n = 0; n < 200; ++n) {
        std::string text(rng() % 41, ' ');
        for (char& c : text) c = static_cast<char>(rng() % 2 ? 'A' + rng() % 26 : 1 + rng() % 255);
        texts.push_back(text);
    }
    for (const std::string& t : texts) {
        TextBuffer csv, json, tab;
        appendCsvText(csv, t);
        appendJsonText(json, t);
        TabForm().field(tab, 0, "text", FieldValue::text(t));
        const bool quoted = t.find_first_of(",\"\r\n") != std::string::npos;
        EXPECT_EQ(csv.view(), quoted ? '"' + glyphs(t, "\"", '"') + '"' : glyphs(t, "", 0)) << t;
        EXPECT_EQ(json.view(), '"' + glyphs(t, "\"\\", '\\') + '"') << t;
        EXPECT_EQ(tab.view(), glyphs(t, "", 0)) << t;
    }
}

}  // namespace
}  // namespace zebdex
