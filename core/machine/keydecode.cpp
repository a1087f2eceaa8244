#include "core/machine/keydecode.h"

#include <cctype>

#include "core/machine/cp437.h"

namespace zebdex {

namespace {

using namespace keycode;

constexpr char kEscChar = '\x1b';

Key ext(int code) {
    return extendedKey(code);
}

// A plain byte as the PC keyboard gives it: LF is Enter, DEL is Backspace; NUL is no key.
Key plainKey(unsigned char c) {
    if (c == 0) return {};
    if (c == '\n') return Key(1, kEnter);
    if (c == 0x7f) return Key(1, kBackspace);
    return Key(1, static_cast<char>(c));
}

// PC scan codes of the letters A to Z, which Alt+letter gives as its extended code.
constexpr int kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

Key altLetter(unsigned char c) {
    return ext(kLetterScanCodes[std::toupper(c) - 'A']);
}

Key altDigit(unsigned char c) {
    return ext(c == '0' ? kAlt1 + 9 : kAlt1 + (c - '1'));
}

// ESC 1 .. ESC 9 give F1 .. F9 and ESC 0 gives F10, for terminals that keep F-keys.
Key functionDigit(unsigned char c) {
    return ext(c == '0' ? kF10 : kF1 + (c - '1'));
}

// Fixed sequences every terminal family may send.
const std::vector<KeySequence>& builtInSequences() {
    static const std::vector<KeySequence> table = [] {
        std::vector<KeySequence> t = {
            // SS3 forms (xterm application cursor keys, F1-F4)
            {"\x1bOP", ext(kF1)},
            {"\x1bOQ", ext(kF2)},
            {"\x1bOR", ext(kF3)},
            {"\x1bOS", ext(kF4)},
            {"\x1bOA", ext(kUp)},
            {"\x1bOB", ext(kDown)},
            {"\x1bOC", ext(kRight)},
            {"\x1bOD", ext(kLeft)},
            {"\x1bOH", ext(kHome)},
            {"\x1bOF", ext(kEnd)},
            // rxvt: Ctrl+arrows
            {"\x1bOa", ext(kUp)},
            {"\x1bOb", ext(kDown)},
            {"\x1bOc", ext(kCtrlRight)},
            {"\x1bOd", ext(kCtrlLeft)},
            // application keypad
            {"\x1bOM", Key(1, kEnter)},
            {"\x1bOj", "*"},
            {"\x1bOk", "+"},
            {"\x1bOm", "-"},
            {"\x1bOn", "."},
            {"\x1bOo", "/"},
            // Linux console F1-F5
            {"\x1b[[A", ext(kF1)},
            {"\x1b[[B", ext(kF2)},
            {"\x1b[[C", ext(kF3)},
            {"\x1b[[D", ext(kF4)},
            {"\x1b[[E", ext(kF5)},
        };
        for (char d = '0'; d <= '9'; ++d)
            t.push_back({std::string("\x1bO") + char('p' + d - '0'), Key(1, d)});
        return t;
    }();
    return table;
}

// CSI n ~ : the key numbered n.
Key tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return ext(kHome);
        case 2:
            return ext(kIns);
        case 3:
            return ext(kDel);
        case 4:
        case 8:
            return ext(kEnd);
        case 5:
            return ext(kPgUp);
        case 6:
            return ext(kPgDn);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return ext(kF1 + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return ext(kF6 + n - 17);
        case 23:
            return ext(kF11);
        case 24:
            return ext(kF12);
        default:
            return {};
    }
}

// CSI [1;m] X : the key of the final letter X.
Key letterKey(char final) {
    switch (final) {
        case 'A':
        case 'a':
            return ext(kUp);
        case 'B':
        case 'b':
            return ext(kDown);
        case 'C':
        case 'c':
            return ext(kRight);
        case 'D':
        case 'd':
            return ext(kLeft);
        case 'H':
            return ext(kHome);
        case 'F':
            return ext(kEnd);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return ext(kF1 + final - 'P');
        case 'Z':
            return ext(kShiftTab);
        default:
            return {};
    }
}

// The PC keyboard has Ctrl forms of only these keys; Ctrl with any other gives the key.
Key withCtrl(const Key& key) {
    switch (extendedCode(key)) {
        case kLeft:
            return ext(kCtrlLeft);
        case kRight:
            return ext(kCtrlRight);
        case kEnd:
            return ext(kCtrlEnd);
        default:
            return key;
    }
}

// xterm modifier parameter m = 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
bool hasCtrl(int m) {
    return m > 1 && ((m - 1) & 4);
}
bool hasAlt(int m) {
    return m > 1 && ((m - 1) & 10);
}

// A key reported by its character code and modifiers (xterm modifyOtherKeys, CSI u).
Key codedKey(int code, int m) {
    bool letter = code < 128 && std::isalpha(code);
    bool digit = code < 128 && std::isdigit(code);
    if (hasAlt(m) && letter) return altLetter(code);
    if (hasAlt(m) && digit) return altDigit(code);
    if (hasCtrl(m) && letter) return plainKey(code & 0x1f);
    if (code < 128) return code < 0 ? Key{} : plainKey(code);
    int b = unicodeToCp437(static_cast<char32_t>(code));
    return b >= 0x80 ? Key(1, static_cast<char>(b)) : Key{};
}

std::vector<int> parameters(std::string_view text) {
    std::vector<int> p{0};
    for (char c : text) {
        if (c == ';') {
            p.push_back(0);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (p.back() < 100000) p.back() = p.back() * 10 + (c - '0');
        }
    }
    return p;
}

Key controlSequenceKey(const std::vector<int>& p, char final) {
    int n = p[0];
    int m = p.size() > 1 ? p[1] : 1;
    switch (final) {
        case '~':
            if (n == 27 && p.size() > 2) return codedKey(p[2], m);
            return hasCtrl(m) ? withCtrl(tildeKey(n)) : tildeKey(n);
        case '^':  // rxvt: Ctrl
        case '@':  // rxvt: Ctrl+Shift
            return withCtrl(tildeKey(n));
        case '$':  // rxvt: Shift
            return tildeKey(n);
        case 'u':
            return codedKey(n, m);
        default:
            return hasCtrl(m) ? withCtrl(letterKey(final)) : letterKey(final);
    }
}

}  // namespace

const std::vector<std::pair<const char*, Key>>& terminfoKeyNames() {
    static const std::vector<std::pair<const char*, Key>> names = [] {
        std::vector<std::pair<const char*, Key>> n = {
            {"kf11", ext(kF11)},      {"kf12", ext(kF12)},       {"khome", ext(kHome)},
            {"kend", ext(kEnd)},      {"kich1", ext(kIns)},      {"kdch1", ext(kDel)},
            {"kpp", ext(kPgUp)},      {"knp", ext(kPgDn)},       {"kcuu1", ext(kUp)},
            {"kcud1", ext(kDown)},    {"kcub1", ext(kLeft)},     {"kcuf1", ext(kRight)},
            {"kcbt", ext(kShiftTab)}, {"kLFT5", ext(kCtrlLeft)}, {"kRIT5", ext(kCtrlRight)},
            {"kEND5", ext(kCtrlEnd)},
        };
        static const char* const kFunctionKeys[] = {"kf1", "kf2", "kf3", "kf4", "kf5",
                                                    "kf6", "kf7", "kf8", "kf9", "kf10"};
        for (int i = 0; i < 10; ++i) n.push_back({kFunctionKeys[i], ext(kF1 + i)});
        return n;
    }();
    return names;
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& extra) {
    for (const auto& s : builtInSequences()) sequences_[s.bytes] = s.key;
    for (const auto& s : extra)
        if (s.bytes.size() > 1 && s.bytes[0] == kEscChar && !s.key.empty())
            sequences_[s.bytes] = s.key;
}

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
    held_.append(bytes);
    return decode(false);
}

std::vector<Key> KeyDecoder::timeout() {
    return decode(true);
}

std::vector<Key> KeyDecoder::decode(bool final) {
    std::vector<Key> keys;
    while (!held_.empty()) {
        Step step = decodeOne(held_, final);
        if (step.used == 0) break;
        if (!step.key.empty()) keys.push_back(step.key);
        held_.erase(0, step.used);
    }
    return keys;
}

KeyDecoder::Step KeyDecoder::decodeOne(std::string_view buf, bool final) const {
    auto c = static_cast<unsigned char>(buf[0]);
    if (c == kEscChar) return escape(buf, final);
    if (c < 0x80) return {1, plainKey(c)};
    return utf8(buf, final);
}

KeyDecoder::Step KeyDecoder::escape(std::string_view buf, bool final) const {
    // The longest known sequence at the front; wait while a longer one may still come.
    size_t matched = 0;
    Key key;
    for (size_t len = 2; len <= buf.size(); ++len) {
        auto it = sequences_.find(buf.substr(0, len));
        if (it != sequences_.end()) matched = len, key = it->second;
    }
    auto next = sequences_.lower_bound(buf);
    bool longerMayCome = next != sequences_.end() && next->first.size() > buf.size() &&
                         std::string_view(next->first).substr(0, buf.size()) == buf;
    if (longerMayCome && !final) return {};
    if (matched) return {matched, key};

    if (buf.size() == 1) return final ? Step{1, Key(1, kEsc)} : Step{};
    auto c = static_cast<unsigned char>(buf[1]);
    if (c == '[' || (c == 'O' && buf.size() > 2 && buf[2] >= '0' && buf[2] <= '?'))
        return controlSequence(buf, final);
    if (c < 0x80 && std::isalpha(c)) return {2, altLetter(c)};
    if (c < 0x80 && std::isdigit(c)) return {2, functionDigit(c)};
    // ESC before anything else (another ESC, a blank...) is the ESC key on its own.
    return {1, Key(1, kEsc)};
}

// ESC [ or ESC O, parameter bytes, intermediate bytes, one final byte.
KeyDecoder::Step KeyDecoder::controlSequence(std::string_view buf, bool final) const {
    size_t i = 2;
    while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3f) ++i;
    size_t paramEnd = i;
    // rxvt ends its Shift forms with '$', which is otherwise an intermediate byte.
    while (i < buf.size() && buf[i] >= 0x20 && buf[i] <= 0x2f && buf[i] != '$') ++i;
    if (i == buf.size()) return final ? Step{1, Key(1, kEsc)} : Step{};
    char last = buf[i];
    if ((last < 0x40 || last > 0x7e) && last != '$')
        return {1, Key(1, kEsc)};  // broken: ESC, then the bytes
    // A complete sequence of no known key is dropped whole.
    return {i + 1, controlSequenceKey(parameters(buf.substr(2, paramEnd - 2)), last)};
}

// A typed character in UTF-8: its code page 437 byte, or nothing when the set lacks it.
KeyDecoder::Step KeyDecoder::utf8(std::string_view buf, bool final) {
    char32_t cp;
    size_t len = decodeUtf8(buf, cp);
    if (len == 0) return final ? Step{1, {}} : Step{};
    int byte = unicodeToCp437(cp);
    return {len, byte >= 0x80 ? Key(1, static_cast<char>(byte)) : Key{}};
}

}  // namespace zebdex
