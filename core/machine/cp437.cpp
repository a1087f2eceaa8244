/*
 * Converts text between the PC's code page 437 and Unicode, with each byte standing for its screen
 * glyph rather than a control code. One constant table gives the code point of each byte. The
 * reverse map and the UTF-8 form of each byte are both derived from it on first use and then kept
 * for the rest of the run, so a change to a glyph reaches both directions. Text coming in is
 * decoded one code point at a time and looked up in the reverse map; text going out is copied from
 * the ready-made UTF-8 forms.
 */
#include "core/machine/cp437.h"

#include <array>
#include <string>
#include <unordered_map>

namespace zebdex {

namespace {

// Indexed by the byte itself, so the order of the entries is the mapping and exactly 256 are
// needed. Bytes below 0x20 have pictures here: 0x0A gives U+25D9, not a line feed.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    // 0x10
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    // 0x30
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    // 0x40
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    // 0x50
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    // 0x60
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    // 0x70
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    // 0x90
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    // 0xA0
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 0xB0
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    // 0xC0
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    // 0xD0
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    // 0xF0
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

// Look-alike characters people type for the Greek letters and symbols of the set.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {U'\u03B2', 0xE1},  // beta for sharp s
    {U'\u03BC', 0xE6},  // Greek mu for micro sign
    {U'\u2126', 0xEA},  // ohm sign for Omega
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u2205', 0xED},  // empty set
    {U'\u2208', 0xEE},  // element of
};

// Built once, at the first call; the reference stays good for later calls.
const std::unordered_map<char32_t, uint8_t>& reverseTable() {
    static const std::unordered_map<char32_t, uint8_t> table = [] {
        std::unordered_map<char32_t, uint8_t> t;
        // NUL shows as a blank too; the blank maps back to 0x20.
        for (int b = 1; b < 256; ++b) t.emplace(kGlyphs[b], static_cast<uint8_t>(b));
        // emplace leaves an existing key alone, so an alias can add a spelling but never displace
        // a glyph of the set.
        for (auto [cp, b] : kAliases) t.emplace(cp, b);
        return t;
    }();
    return table;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t byte) {
    return kGlyphs[byte];
}

// Returns -1 for a character outside the set. Control characters are among these: U+000A has no
// entry, because byte 0x0A is listed under its picture.
int unicodeToCp437(char32_t codePoint) {
    const auto& table = reverseTable();
    auto it = table.find(codePoint);
    return it == table.end() ? -1 : it->second;
}

// Returns the number of bytes used. 0 means that the text is empty or stops inside a sequence; 1
// with U+FFFD means a malformed sequence, of which only the lead byte is skipped so that decoding
// can resume at the next one.
size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
    codePoint = U'\uFFFD';
    if (text.empty()) return 0;
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Leads 0x80 to 0xC1 are stray continuation bytes or could only begin overlong forms; those
    // from 0xF5 up would pass U+10FFFF.
    size_t len = lead >= 0xf5 ? 0 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (len == 0) return 1;
    // Keeps the payload bits of the lead: five, four or three for lengths 2, 3 and 4. E2 98 BA
    // starts with 2, then becomes 0x98, then 0x263A.
    char32_t cp = lead & (0x3f >> (len - 1));
    for (size_t k = 1; k < len; ++k) {
        if (k >= text.size()) return 0;
        auto b = static_cast<unsigned char>(text[k]);
        if ((b & 0xc0) != 0x80) return 1;
        cp = (cp << 6) | (b & 0x3f);
    }
    // Set only once the whole sequence has been read, so the early returns above leave U+FFFD.
    codePoint = cp;
    return len;
}

namespace {

// Each byte's UTF-8 form: its length, then up to three bytes.
struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    // Three bytes are enough because every glyph lies below U+10000. Byte 0x82 is U+00E9 and is
    // stored as 2, C3, A9.
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            const char32_t c = cp437ToUnicode(static_cast<uint8_t>(b));
            auto& out = bytes[b];
            if (c < 0x80) {
                out = {1, static_cast<char>(c)};
            } else if (c < 0x800) {
                out = {2, static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            } else {
                out = {3, static_cast<char>(0xE0 | (c >> 12)),
                       static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (c & 0x3F))};
            }
        }
    }
};

const Utf8Table& utf8Table() {
    static const Utf8Table table;
    return table;
}

}  // namespace

// Line ends are not passed through: a 0x0A comes out as its picture. The input must not be a view
// of out, whose storage may move as it grows.
void appendUtf8(std::string& out, std::string_view cp437) {
    for (char c : cp437) out += utf8Glyph(static_cast<uint8_t>(c));
}

// The view points into the static table, so it stays valid, but no NUL need follow it.
std::string_view utf8Glyph(uint8_t byte) {
    const auto& u = utf8Table().bytes[byte];
    return {&u[1], static_cast<size_t>(u[0])};
}

// All or nothing: one malformed, cut-off or unmapped character gives nullopt, while empty text
// gives an empty string.
std::optional<std::string> cp437FromUtf8(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        char32_t c;
        size_t n = decodeUtf8(text, c);
        // A malformed sequence arrives as U+FFFD, which has no entry in the set, so it fails here
        // like any unmapped character.
        int byte = n == 0 ? -1 : unicodeToCp437(c);
        if (byte < 0) return std::nullopt;
        bytes += static_cast<char>(byte);
        text.remove_prefix(n);
    }
    return bytes;
}

}  // namespace zebdex
