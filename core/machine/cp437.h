// Code page 437, the PC character set, as Unicode code points.
#pragma once

#include <cstdint>

namespace zebdex {

// The glyph of a character byte: 0x00 is a blank, 0x01-0x1F and 0x7F are the PC glyphs.
char32_t cp437ToUnicode(uint8_t byte);

// The character byte showing a code point, or -1 when the character set has none.
int unicodeToCp437(char32_t codePoint);

}  // namespace zebdex
