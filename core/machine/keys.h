// Keys as the programs read them: nothing (empty), one character, or two characters
// (NUL and the PC extended code).
#pragma once

#include <string>

namespace zebdex {

using Key = std::string;

inline Key extendedKey(int code) {
    return Key{'\0', static_cast<char>(code)};
}
inline bool isExtended(const Key& key) {
    return key.size() == 2 && key[0] == '\0';
}
// The extended code of a two-character key, or -1.
inline int extendedCode(const Key& key) {
    return isExtended(key) ? static_cast<unsigned char>(key[1]) : -1;
}

// The PC extended codes the suite's screens use (the field editor's key-code table).
namespace keycode {
constexpr int kShiftTab = 15;
constexpr int kAltP = 25;
constexpr int kAltS = 31;
constexpr int kAltD = 32;
constexpr int kAltH = 35;
constexpr int kAltX = 45;
constexpr int kAltM = 50;
constexpr int kF1 = 59;
constexpr int kF2 = 60;
constexpr int kF3 = 61;
constexpr int kF4 = 62;
constexpr int kF5 = 63;
constexpr int kF6 = 64;
constexpr int kF7 = 65;
constexpr int kF8 = 66;
constexpr int kF9 = 67;
constexpr int kF10 = 68;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPgUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPgDn = 81;
constexpr int kIns = 82;
constexpr int kDel = 83;
constexpr int kCtrlLeft = 115;
constexpr int kCtrlRight = 116;
constexpr int kCtrlEnd = 117;
constexpr int kAlt1 = 120;  // Alt+1 .. Alt+9 are 120..128, Alt+0 is 129
constexpr int kF11 = 133;
constexpr int kF12 = 134;
}  // namespace keycode

constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr char kEsc = 27;
constexpr char kTab = 9;

}  // namespace zebdex
