// Code page 437, the PC character set, as Unicode code points.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace zebdex
