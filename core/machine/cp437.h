// Code page 437, the PC character set, as Unicode code points, and text in it to and from
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zebdex {

// The glyph of a character byte: 0x00 is a blank, 0x01-0x1F and 0x7F are the PC glyphs.
char32_t cp437ToUnicode(uint8_t byte);

// The character byte showing a code point, or -1 when the character set has none.
int unicodeToCp437(char32_t codePoint);

// The first UTF-8 character of text: returns its length in bytes, or 0 when text ends inside
// it. A byte that neither starts nor continues a character is a character of one byte with
// the code point U+FFFD.
size_t decodeUtf8(std::string_view text, char32_t& codePoint);

// Appends code page 437 bytes as UTF-8, each as the glyph it shows.
void appendUtf8(std::string& out, std::string_view cp437);
// The UTF-8 bytes of the glyph a code page 437 byte shows.
std::string_view utf8Glyph(uint8_t byte);
// The code page 437 bytes of UTF-8 text; nullopt when a character has no byte there (or
// the text is no UTF-8).
std::optional<std::string> cp437FromUtf8(std::string_view text);

}  // namespace zebdex
