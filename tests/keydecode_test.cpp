/*
 * Feeds KeyDecoder the byte sequences that several kinds of terminal send and checks the keys that
 * come out, plain characters or extended codes. The tables go through expectTable, which passes
 * each case to decode whole, cut in two and byte by byte, because a read may end anywhere within a
 * sequence. decode finishes with timeout, as a lone ESC or an unfinished sequence yields its keys
 * no sooner. Keys are compared as the text show makes of them, so a failure prints readable codes.
 */
#include "core/machine/keydecode.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zebdex {
namespace {

using namespace keycode;
using Keys = std::vector<Key>;

Key ch(char c) {
    return Key(1, c);
}
Key ext(int code) {
    return extendedKey(code);
}

struct Case {
    const char* bytes;
    // In the order decoded; empty when the bytes must give no key.
    Keys keys;
};

// Feeds the bytes in pieces of the given sizes (the rest in one piece), then lets the ESC
// delay pass, and returns every key decoded on the way.
Keys decode(KeyDecoder& decoder, std::string_view bytes, std::vector<size_t> pieces = {}) {
    Keys keys;
    for (size_t n : pieces) {
        // Pieces may add up to more than the input; without the clip, remove_prefix would run past
        // the end of the view.
        n = std::min(n, bytes.size());
        for (auto& k : decoder.feed(bytes.substr(0, n))) keys.push_back(k);
        bytes.remove_prefix(n);
    }
    // When the pieces have used up the input this feeds an empty view, which must add no key.
    for (auto& k : decoder.feed(bytes)) keys.push_back(k);
    for (auto& k : decoder.timeout()) keys.push_back(k);
    // Bytes left waiting here would run into the next case when a decoder is used again.
    EXPECT_FALSE(decoder.pending());
    return keys;
}

// Extended keys print in angle brackets and plain ones in square brackets, so code 16 and
// character 16 differ: <16> and [16]. The cast keeps bytes above 127 positive: '\x82' shows as
// [130], not [-126].
std::string show(const Keys& keys) {
    std::string s;
    for (auto& k : keys)
        s += isExtended(k) ? "<" + std::to_string(extendedCode(k)) + ">"
                           : "[" + std::to_string(static_cast<unsigned char>(k[0])) + "]";
    return s;
}

// Prints 0x21 to 0x7e as they are and other bytes, the space included, in hex: ESC [ A becomes
// \x1b[A.
std::string escaped(std::string_view bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x21 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

// Each run gets a fresh decoder, so no state carries over. The six bytes of ESC [1;5D make seven
// runs: one whole, five cuts and one byte by byte. No timeout falls between the pieces, so a cut
// must not change the keys.
void expectTable(const std::vector<Case>& table) {
    for (const auto& c : table) {
        std::string bytes = c.bytes;
        KeyDecoder whole;
        EXPECT_EQ(show(decode(whole, bytes)), show(c.keys)) << "bytes: " << escaped(bytes);
        // The same bytes split in two at every point, and one at a time.
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            KeyDecoder split;
            EXPECT_EQ(show(decode(split, bytes, {cut})), show(c.keys))
                << "bytes split at " << cut << ": " << escaped(bytes);
        }
        KeyDecoder single;
        EXPECT_EQ(show(decode(single, bytes, std::vector<size_t>(bytes.size(), 1))), show(c.keys));
    }
}

// The modifier parameter is 2 for Shift, 3 for Alt and 5 for Ctrl. In the 27;modifier;code~ form
// the last number is a character: 27;5;115 is Ctrl with 's', and 115 less 96 gives control
// character 19. Alt+0 follows Alt+9, hence kAlt1 + 9 for code 48.
TEST(KeyDecoderTest, Xterm) {
    expectTable({
        {"\x1bOP", {ext(kF1)}},
        {"\x1bOQ", {ext(kF2)}},
        {"\x1bOR", {ext(kF3)}},
        {"\x1bOS", {ext(kF4)}},
        {"\x1b[15~", {ext(kF5)}},
        {"\x1b[17~", {ext(kF6)}},
        {"\x1b[18~", {ext(kF7)}},
        {"\x1b[19~", {ext(kF8)}},
        {"\x1b[20~", {ext(kF9)}},
        {"\x1b[21~", {ext(kF10)}},
        {"\x1b[23~", {ext(kF11)}},
        {"\x1b[24~", {ext(kF12)}},
        {"\x1b[A", {ext(kUp)}},
        {"\x1b[B", {ext(kDown)}},
        {"\x1b[C", {ext(kRight)}},
        {"\x1b[D", {ext(kLeft)}},
        {"\x1bOA", {ext(kUp)}},
        {"\x1bOD", {ext(kLeft)}},
        {"\x1b[H", {ext(kHome)}},
        {"\x1b[F", {ext(kEnd)}},
        {"\x1bOH", {ext(kHome)}},
        {"\x1bOF", {ext(kEnd)}},
        {"\x1b[2~", {ext(kIns)}},
        {"\x1b[3~", {ext(kDel)}},
        {"\x1b[5~", {ext(kPgUp)}},
        {"\x1b[6~", {ext(kPgDn)}},
        {"\x1b[Z", {ext(kShiftTab)}},
        // modifiers: Ctrl gives the PC Ctrl forms of Left, Right and End, the plain key else
        {"\x1b[1;5D", {ext(kCtrlLeft)}},
        {"\x1b[1;5C", {ext(kCtrlRight)}},
        {"\x1b[1;5F", {ext(kCtrlEnd)}},
        {"\x1b[4;5~", {ext(kCtrlEnd)}},
        {"\x1b[1;2D", {ext(kLeft)}},
        {"\x1b[1;3C", {ext(kRight)}},
        {"\x1b[1;5H", {ext(kHome)}},
        {"\x1b[3;5~", {ext(kDel)}},
        {"\x1b[1;2P", {ext(kF1)}},
        {"\x1b[15;5~", {ext(kF5)}},
        // keys reported by character code (modifyOtherKeys, CSI u)
        {"\x1b[27;3;120~", {ext(kAltX)}},
        {"\x1b[27;3;49~", {ext(kAlt1)}},
        {"\x1b[27;3;48~", {ext(kAlt1 + 9)}},
        {"\x1b[104;3u", {ext(kAltH)}},
        {"\x1b[27;5;115~", {ch(19)}},
        {"\x1b[13u", {ch(kEnter)}},
        // application keypad
        {"\x1bOM", {ch(kEnter)}},
        {"\x1bOp", {ch('0')}},
        {"\x1bOy", {ch('9')}},
        {"\x1bOk", {ch('+')}},
    });
}

// Home and End come here as numbers 1 and 4, so 4;5~ must give the same Ctrl+End as 1;5F.
TEST(KeyDecoderTest, TmuxAndScreen) {
    expectTable({
        {"\x1b[1~", {ext(kHome)}},
        {"\x1b[4~", {ext(kEnd)}},
        {"\x1bOP", {ext(kF1)}},
        {"\x1b[21~", {ext(kF10)}},
        {"\x1b[1;5D", {ext(kCtrlLeft)}},
        {"\x1b[1;5C", {ext(kCtrlRight)}},
        {"\x1b[1;5F", {ext(kCtrlEnd)}},
        {"\x1b[4;5~", {ext(kCtrlEnd)}},
    });
}

// F1 to F5 have a second bracket, which must not be taken for the end of the sequence: the letter
// after it picks the key.
TEST(KeyDecoderTest, LinuxConsole) {
    expectTable({
        {"\x1b[[A", {ext(kF1)}},
        {"\x1b[[B", {ext(kF2)}},
        {"\x1b[[C", {ext(kF3)}},
        {"\x1b[[D", {ext(kF4)}},
        {"\x1b[[E", {ext(kF5)}},
        {"\x1b[17~", {ext(kF6)}},
        {"\x1b[21~", {ext(kF10)}},
        {"\x1b[1~", {ext(kHome)}},
        {"\x1b[4~", {ext(kEnd)}},
        {"\x1b[2~", {ext(kIns)}},
        {"\x1b[3~", {ext(kDel)}},
    });
}

// Here the last byte carries the modifier, ^ for Ctrl and $ for Shift, and letter case matters:
// ESC O d is Ctrl+Left, while ESC O D is plain Left.
TEST(KeyDecoderTest, Rxvt) {
    expectTable({
        {"\x1b[7~", {ext(kHome)}},
        {"\x1b[8~", {ext(kEnd)}},
        {"\x1b[8^", {ext(kCtrlEnd)}},
        {"\x1b[7^", {ext(kHome)}},
        {"\x1bOd", {ext(kCtrlLeft)}},
        {"\x1bOc", {ext(kCtrlRight)}},
        {"\x1b[11~", {ext(kF1)}},
        {"\x1b[14~", {ext(kF4)}},
        {"\x1b[a", {ext(kUp)}},
        {"\x1b[d", {ext(kLeft)}},
        {"\x1b[3$", {ext(kDel)}},
    });
}

// ESC before a letter is Alt with that letter in either case, but ESC before a digit is a function
// key, 0 standing for F10. Those literals are split because a hex escape would take the digit in
// as part of itself.
TEST(KeyDecoderTest, PlainBytesAndEscapeForms) {
    // A finished but unknown sequence vanishes, whereas one that breaks off, or meets a control
    // byte, comes out as ESC and its separate characters. A broken UTF-8 character is dropped
    // without taking the next key along: \xc3x still gives x.
    expectTable({
        {"\r", {ch(kEnter)}},
        {"\n", {ch(kEnter)}},
        {"\x7f", {ch(kBackspace)}},
        {"\x08", {ch(kBackspace)}},
        {"\t", {ch(kTab)}},
        {"aZ1 ", {ch('a'), ch('Z'), ch('1'), ch(' ')}},
        {"ab\x1b[Dc", {ch('a'), ch('b'), ext(kLeft), ch('c')}},
        {"\x1b", {ch(kEsc)}},
        {"\x1b\x1b", {ch(kEsc), ch(kEsc)}},
        {"\x1b\x1b[A", {ch(kEsc), ext(kUp)}},
        {"\x1bx", {ext(kAltX)}},
        {"\x1bX", {ext(kAltX)}},
        {"\x1bh", {ext(kAltH)}},
        {"\x1bq", {ext(16)}},
        {"\x1bm", {ext(50)}},
        {"\x1bO", {ext(24)}},  // Alt+O, once nothing more comes
        {"\x1b"
         "1",
         {ext(kF1)}},
        {"\x1b"
         "9",
         {ext(kF9)}},
        {"\x1b"
         "0",
         {ext(kF10)}},
        {"\x1b ", {ch(kEsc), ch(' ')}},
        {"\x1b[", {ch(kEsc), ch('[')}},
        {"\x1b[99~a", {ch('a')}},  // unknown sequences are dropped whole
        {"\x1b[I\x1b[O", {}},      // focus reports
        {"\x1b[1;5\x01", {ch(kEsc), ch('['), ch('1'), ch(';'), ch('5'), ch(1)}},
        {"\0", {}},
        // typed UTF-8: the code page 437 character, or nothing
        {"\xc3\xa9", {ch('\x82')}},
        {"\xe2\x96\x91", {ch('\xb0')}},
        {"\xe2\x82\xac", {}},
        {"\xc3", {}},
        {"\xc3x", {ch('x')}},
        {"\xff\xfe", {}},
    });
}

TEST(KeyDecoderTest, WaitsForTheEscapeDelay) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b").empty());
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(show(decoder.timeout()), show({ch(kEsc)}));
    EXPECT_FALSE(decoder.pending());
    // An unfinished sequence gives no key yet; the final D completes it at once, with no timeout
    // needed.
    EXPECT_TRUE(decoder.feed("\x1b[1;5").empty());
    EXPECT_EQ(show(decoder.feed("D")), show({ext(kCtrlLeft)}));
    EXPECT_FALSE(decoder.pending());
    // A timeout with nothing waiting must be harmless, since decode calls it after every input.
    EXPECT_TRUE(decoder.timeout().empty());
}

// Sequences given to the constructor win over the built-in ones: ESC O q would otherwise be keypad
// 1. ESC x is both Alt+X and the start of the given ESC x 1, so the longer form must win when the
// 1 follows and Alt+X must still come when it doesn't.
TEST(KeyDecoderTest, TerminalSequencesTakePrecedence) {
    KeyDecoder decoder({{"\x1bOq", ext(kEnd)},
                        {"\x1b[Y", ext(kDel)},
                        {"\x1bx1", ext(kF12)},
                        {"\x7f", ext(kDel)}});  // not an ESC form: ignored
    const Case cases[] = {
        {"\x1bOq", {ext(kEnd)}}, {"\x1b[Y", {ext(kDel)}},    {"\x1bx1", {ext(kF12)}},
        {"\x1bx", {ext(kAltX)}}, {"\x7f", {ch(kBackspace)}}, {"\x1bOP", {ext(kF1)}},
    };
    for (const auto& c : cases) EXPECT_EQ(show(decode(decoder, c.bytes)), show(c.keys));
}

// Name and key must match in the same entry; names beyond those expected here do not fail the
// test.
TEST(KeyDecoderTest, TerminfoNamesCoverTheKeys) {
    const std::pair<std::string, Key> expected[] = {
        {"kf1", ext(kF1)},          {"kf10", ext(kF10)},      {"kf12", ext(kF12)},
        {"khome", ext(kHome)},      {"kend", ext(kEnd)},      {"kich1", ext(kIns)},
        {"kdch1", ext(kDel)},       {"kpp", ext(kPgUp)},      {"knp", ext(kPgDn)},
        {"kcub1", ext(kLeft)},      {"kcbt", ext(kShiftTab)}, {"kLFT5", ext(kCtrlLeft)},
        {"kRIT5", ext(kCtrlRight)}, {"kEND5", ext(kCtrlEnd)},
    };
    for (const auto& [name, key] : expected) {
        bool found = false;
        for (const auto& [n, k] : terminfoKeyNames()) found |= (n == name && k == key);
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace
}  // namespace zebdex
