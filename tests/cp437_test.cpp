#include "core/machine/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zebdex {
namespace {

TEST(Cp437Test, KnownGlyphs) {
    const std::pair<int, char32_t> cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
        {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
    };
    for (auto [byte, glyph] : cases)
        EXPECT_EQ(cp437ToUnicode(static_cast<uint8_t>(byte)), glyph) << "byte " << byte;
}

TEST(Cp437Test, EveryByteHasItsOwnGlyphButNul) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        char32_t glyph = cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " repeats a glyph";
        EXPECT_GE(glyph, U' ') << "byte " << b << " is shown as a control character";
        EXPECT_EQ(unicodeToCp437(glyph), b) << "byte " << b << " does not map back";
    }
}

TEST(Cp437Test, ReverseLookup) {
    const std::pair<char32_t, int> cases[] = {
        {U' ', 0x20},      {U'\u2554', 0xC9},
        {U'\u00E9', 0x82}, {U'\u03B2', 0xE1},  // beta typed for sharp s
        {U'\u20AC', -1},                       // euro sign: not in the set
        {U'\u4E00', -1},
    };
    for (auto [cp, byte] : cases)
        EXPECT_EQ(unicodeToCp437(cp), byte) << "code point " << static_cast<uint32_t>(cp);
}

TEST(Cp437Test, DecodeUtf8) {
    struct Case {
        std::string_view text;
        size_t length;
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, U'A'},
        {"\xc3\xa9x", 2, U'\u00E9'},
        {"\xe2\x95\x94", 3, U'\u2554'},
        {"\xf0\x9f\x98\x80", 4, U'\U0001F600'},
        {"\xe2\x95", 0, U'\uFFFD'},  // cut short: wait for the rest
        {"", 0, U'\uFFFD'},
        {"\x80", 1, U'\uFFFD'},      // a continuation byte alone
        {"\xc0\x80", 1, U'\uFFFD'},  // overlong form
        {"\xc3x", 1, U'\uFFFD'},
        {"\xff", 1, U'\uFFFD'},
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(decodeUtf8(c.text, cp), c.length) << c.text;
        EXPECT_EQ(static_cast<uint32_t>(cp), static_cast<uint32_t>(c.codePoint)) << c.text;
    }
}

// Every byte goes to UTF-8 as its glyph and comes back as itself; text with a character the
// code page lacks, or that is no UTF-8, has no bytes.
TEST(Cp437Test, TextToAndFromUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    all += "AB";
    std::string utf8;
    appendUtf8(utf8, all);
    EXPECT_EQ(utf8.substr(1, 3), "\u263a");  // 0x01, the face
    EXPECT_EQ(utf8.substr(utf8.size() - 2), "AB");
    EXPECT_NE(utf8.find("\u00c9"), std::string::npos);        // 0x90
    EXPECT_EQ(cp437FromUtf8(utf8.substr(1)), all.substr(1));  // 0x00 shows as a blank
    EXPECT_EQ(cp437FromUtf8("R\u00c9SUM\u00c9"), "R\x90SUM\x90");
    EXPECT_EQ(cp437FromUtf8("\u20ac"), std::nullopt);  // the euro sign
    EXPECT_EQ(cp437FromUtf8("\xff"), std::nullopt);
}

}  // namespace
}  // namespace zebdex
