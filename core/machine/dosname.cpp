#include "core/machine/dosname.h"

#include <algorithm>
#include <array>
#include <functional>

namespace zebdex {

namespace {
constexpr std::string_view kSpecialChars = "!#$%&'()-@^_`{}~";

char upperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The name upper-cased into upper (room for 12) when DOS shows it as it is once
// upper-cased: a base of 1 to 8 valid characters, and an extension of 1 to 3 after one dot.
// One pass over the characters, which every name of a folder takes.
bool upperValidName(std::string_view name, char* upper) {
    constexpr size_t kNone = std::string_view::npos;
    if (name.empty() || name.size() > 12) return false;
    size_t dot = kNone;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = upperChar(name[i]);
        if (c == '.' && dot == kNone)
            dot = i;
        else if (!isDosNameChar(c))
            return false;
        upper[i] = c;
    }
    if (dot == kNone) return name.size() <= 8;
    return dot >= 1 && dot <= 8 && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 3;
}

// The valid characters of a part of a host name, upper-cased, at most maxLength of them.
std::string validChars(std::string_view part, size_t maxLength) {
    std::string out;
    for (char c : upperAscii(part)) {
        if (out.size() == maxLength) break;
        if (isDosNameChar(c)) out += c;
    }
    return out;
}

struct AliasParts {
    std::string base;  // all valid characters of the base, upper case
    std::string ext;   // first three valid characters of the last extension
};

AliasParts aliasParts(std::string_view hostName) {
    size_t start = hostName.find_first_not_of('.');
    std::string_view name = start == std::string_view::npos ? "" : hostName.substr(start);
    size_t dot = name.rfind('.');
    AliasParts parts;
    if (dot != std::string_view::npos && dot > 0) {
        parts.ext = validChars(name.substr(dot + 1), 3);
        name = name.substr(0, dot);
    }
    parts.base = validChars(name, std::string::npos);
    if (parts.base.empty()) parts.base = "_";
    return parts;
}

// FNV-1a over the bytes of the host name: the same name gives the same alias in every
// folder and in every run, whatever else lies beside it.
uint32_t nameHash(std::string_view hostName) {
    uint32_t h = 2166136261u;
    for (char c : hostName) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

constexpr std::string_view kHashDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kPrefixChars = 2;
constexpr size_t kHashChars = 4;

std::string hashText(uint32_t h) {
    std::string text(kHashChars, '0');
    for (size_t i = kHashChars; i-- > 0; h /= kHashDigits.size())
        text[i] = kHashDigits[h % kHashDigits.size()];
    return text;
}

bool hasUpperCase(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Of the host names that upper-case to one valid DOS name, the one that is shown by it: the
// name as it stands, else the name in lower case, else the first in byte order.
uint32_t claimantOf(const NameList& hostNames, const std::vector<ShortName>& upper,
                    const uint32_t* first, const uint32_t* last) {
    auto rank = [&](uint32_t i) {
        return hostNames[i] == upper[i].view() ? 0 : !hasUpperCase(hostNames[i]) ? 1 : 2;
    };
    uint32_t best = *first;
    for (const uint32_t* i = first; i != last; ++i) {
        const int r = rank(*i), bestRank = rank(best);
        if (r < bestRank || (r == bestRank && hostNames[*i] < hostNames[best])) best = *i;
    }
    return best;
}

// Indices of names in order of the names.
struct ShortNameOrder {
    const std::vector<ShortName>& names;
    bool operator()(uint32_t i, const ShortName& n) const { return names[i] < n; }
    bool operator()(const ShortName& n, uint32_t i) const { return n < names[i]; }
};

// Fills one part of an 11-character name from text, "*" filling the rest with "?".
void fillPart(std::string& out, std::string_view text, size_t width) {
    std::string part;
    for (char c : text) {
        if (part.size() == width) break;
        if (c == '*') {
            part.append(width - part.size(), '?');
            break;
        }
        part += c;
    }
    part.resize(width, ' ');
    out += part;
}

std::string fromFcb(std::string_view fcb) {
    std::string base(fcb.substr(0, 8)), ext(fcb.substr(8, 3));
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
}
}  // namespace

bool isDosNameChar(char c) {
    // One look-up per character: every name listed is checked character by character.
    static constexpr auto kValid = [] {
        std::array<bool, 256> valid{};
        for (char v = 'A'; v <= 'Z'; ++v) valid[static_cast<unsigned char>(v)] = true;
        for (char v = '0'; v <= '9'; ++v) valid[static_cast<unsigned char>(v)] = true;
        for (char v : kSpecialChars) valid[static_cast<unsigned char>(v)] = true;
        return valid;
    }();
    return kValid[static_cast<unsigned char>(c)];
}

bool isLabelChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 32 && std::string_view("*?/\\|.,;:+=<>[]\"").find(c) == std::string_view::npos;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperChar(c);
    return out;
}

bool isValidDosName(std::string_view name) {
    char upper[12];
    return upperValidName(name, upper);
}

std::string aliasOf(std::string_view hostName, int n) {
    const AliasParts parts = aliasParts(hostName);
    const std::string tail = "~" + std::to_string(n);
    std::string stem = parts.base.substr(0, kPrefixChars) + hashText(nameHash(hostName));
    std::string name = stem.substr(0, 8 - std::min<size_t>(tail.size(), 8)) + tail;
    return parts.ext.empty() ? name : name + "." + parts.ext;
}

std::vector<std::string> dosNamesFor(const std::vector<std::string>& hostNames) {
    NameList list;
    for (const std::string& name : hostNames) list.add(name);
    std::vector<std::string> dosNames;
    dosNames.reserve(hostNames.size());
    for (const ShortName& name : shortNamesFor(list)) dosNames.emplace_back(name.view());
    return dosNames;
}

namespace {
// Of each group of names in byUpper that upper-case alike, the one shown by it stays in
// byUpper; the others are added to needAlias.
void keepShownNames(const NameList& hostNames, const std::vector<ShortName>& dosNames,
                    std::vector<uint32_t>& byUpper, std::vector<uint32_t>& needAlias) {
    size_t kept = 0;
    for (size_t k = 0; k < byUpper.size();) {
        size_t end = k + 1;
        while (end < byUpper.size() && dosNames[byUpper[end]] == dosNames[byUpper[k]]) ++end;
        const uint32_t* group = byUpper.data() + k;
        const uint32_t shown =
            end - k == 1 ? *group : claimantOf(hostNames, dosNames, group, group + (end - k));
        for (size_t g = k; g < end; ++g)
            if (byUpper[g] != shown) needAlias.push_back(byUpper[g]);
        byUpper[kept++] = shown;
        k = end;
    }
    byUpper.resize(kept);
}

// The aliases given so far, held as the indices of the names given them in a table kept at
// most half full: a folder of many long names costs a few bytes a name, no node per alias.
class GivenAliases {
  public:
    GivenAliases(const std::vector<ShortName>& dosNames, size_t most) : dosNames_(dosNames) {
        size_t slots = 2;
        while (slots < 2 * most) slots *= 2;
        slots_.assign(slots, kEmpty);
    }
    bool contains(const ShortName& alias) const {
        for (size_t s = slotOf(alias);; s = (s + 1) & (slots_.size() - 1)) {
            if (slots_[s] == kEmpty) return false;
            if (dosNames_[slots_[s]] == alias) return true;
        }
    }
    // Adds the alias dosNames[i] holds now.
    void add(uint32_t i) {
        size_t s = slotOf(dosNames_[i]);
        while (slots_[s] != kEmpty) s = (s + 1) & (slots_.size() - 1);
        slots_[s] = i;
    }

  private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    size_t slotOf(const ShortName& alias) const {
        return std::hash<std::string_view>{}(alias.view()) & (slots_.size() - 1);
    }
    const std::vector<ShortName>& dosNames_;
    std::vector<uint32_t> slots_;
};

// The aliases of the names of needAlias, taken in its order: each name's first alias of
// N = 1, 2, ... that neither a name shown upper-cased (in shown, in order) nor an alias
// given before holds.
void giveAliases(const NameList& hostNames, const std::vector<uint32_t>& shown,
                 const std::vector<uint32_t>& needAlias, std::vector<ShortName>& dosNames) {
    GivenAliases given(dosNames, needAlias.size());
    auto taken = [&](const ShortName& alias) {
        return std::binary_search(shown.begin(), shown.end(), alias, ShortNameOrder{dosNames}) ||
               given.contains(alias);
    };
    for (uint32_t i : needAlias) {
        ShortName alias(aliasOf(hostNames[i], 1));
        for (int n = 2; taken(alias); ++n) alias = ShortName(aliasOf(hostNames[i], n));
        dosNames[i] = alias;
        given.add(i);
    }
}
}  // namespace

// The names valid once upper-cased are ordered once by their upper-case forms: names that
// are the same without regard to case lie side by side, and the names shown upper-cased
// can be searched without a node per name. Only the aliases, usually few, go into a set.
std::vector<ShortName> shortNamesFor(const NameList& hostNames) {
    const size_t count = hostNames.size();
    std::vector<ShortName> dosNames(count);
    std::vector<uint32_t> byUpper;  // the names valid once upper-cased
    byUpper.reserve(count);
    std::vector<uint32_t> needAlias;
    for (size_t i = 0; i < count; ++i) {
        const std::string_view name = hostNames[i];
        char upper[12];
        if (!upperValidName(name, upper)) {
            needAlias.push_back(static_cast<uint32_t>(i));
            continue;
        }
        dosNames[i] = ShortName(std::string_view(upper, name.size()));
        byUpper.push_back(static_cast<uint32_t>(i));
    }
    auto byUpperForm = [&](uint32_t a, uint32_t b) { return dosNames[a] < dosNames[b]; };
    // A disc's names come in order already, and so do a listing's in byte order of names
    // that are upper case already.
    if (!std::is_sorted(byUpper.begin(), byUpper.end(), byUpperForm))
        std::sort(byUpper.begin(), byUpper.end(), byUpperForm);

    keepShownNames(hostNames, dosNames, byUpper, needAlias);
    std::sort(needAlias.begin(), needAlias.end(),
              [&](uint32_t a, uint32_t b) { return hostNames[a] < hostNames[b]; });
    giveAliases(hostNames, byUpper, needAlias, dosNames);
    return dosNames;
}

std::string fcbName(std::string_view name) {
    std::string upper = upperAscii(name);
    if (upper == "." || upper == "..") return upper + std::string(11 - upper.size(), ' ');
    size_t dot = upper.find('.');
    std::string out;
    fillPart(out, std::string_view(upper).substr(0, dot), 8);
    fillPart(out, dot == std::string::npos ? "" : std::string_view(upper).substr(dot + 1), 3);
    return out;
}

DosPattern::DosPattern(std::string_view pattern)
    : fcb_(fcbName(pattern)), matchesAll_(fcb_.find_first_not_of('?') == std::string::npos) {}

bool DosPattern::operator()(std::string_view name) const {
    if (matchesAll_) return true;
    std::string n = fcbName(name);
    for (size_t i = 0; i < fcb_.size(); ++i)
        if (fcb_[i] != '?' && fcb_[i] != n[i]) return false;
    return true;
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
    return DosPattern(pattern)(name);
}

bool hasWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string::npos;
}

std::string applyRenameTemplate(std::string_view source, std::string_view target) {
    std::string s = fcbName(source), t = fcbName(target);
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '?') t[i] = s[i];
    return fromFcb(t);
}

std::string labelToDosName(std::string_view label) {
    std::string name(label);
    return name.size() > 8 ? name.substr(0, 8) + "." + name.substr(8) : name;
}

std::string dosNameToLabel(std::string_view dosName) {
    std::string upper = upperAscii(dosName);
    if (upper.size() > 8 && upper[8] == '.') upper.erase(8, 1);
    return upper;
}

namespace {
std::tm dosLocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        tm = std::tm{};
        tm.tm_year = 80;
        tm.tm_mday = 1;
    } else if (tm.tm_year > 207) {
        tm = std::tm{};
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    return tm;
}
}  // namespace

uint16_t packDosDate(std::time_t t) {
    std::tm tm = dosLocalTime(t);
    return static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

uint16_t packDosTime(std::time_t t) {
    std::tm tm = dosLocalTime(t);
    return static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

}  // namespace zebdex
