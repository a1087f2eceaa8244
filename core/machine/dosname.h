// DOS names: which host names DOS can show as they are, the stable 8.3 aliases of the
// others, wildcard matching on the 11-character name, volume-label names and packed dates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine/drives/name_list.h"

namespace zebdex {

// True for a character DOS accepts in a file name (upper-case letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool isDosNameChar(char c);
// A name of 1-8 such characters, optionally "." and 1-3 more (after upper-casing).
bool isValidDosName(std::string_view name);
std::string upperAscii(std::string_view text);
// True for a character a volume label may hold: blanks too, but no control character and
// none of the characters DOS keeps for its own syntax.
bool isLabelChar(char c);

// The 8.3 alias of a host name DOS cannot show as it is, made from that name alone: the
// first two valid characters of its base, four characters of a hash of the whole host name,
// "~N", and the first three valid characters of its last extension ("Long Name.txt" ->
// "LOxxxx~1.TXT"). N is 1 unless two names of one folder meet on the same alias.
std::string aliasOf(std::string_view hostName, int n = 1);

// The DOS names of the host names of one directory, in the same order. Each depends on its
// own host name, not on the others: a name that is valid once upper-cased is shown
// upper-cased, every other name gets its alias. Where names meet, the rule is as stable:
// of the names that upper-case alike, the name as it stands (already upper case) keeps it,
// else the name in lower case, else the first in byte order, and the others take their
// aliases; names that meet on an alias take N = 1, 2, ... in byte order of the host names.
std::vector<std::string> dosNamesFor(const std::vector<std::string>& hostNames);

// A DOS name in NAME.EXT form held in place: at most 12 characters, zero bytes after them.
// Ordered and compared as the names themselves are.
class ShortName {
  public:
    ShortName() = default;
    // A name of at most 12 characters (longer ones are cut).
    explicit ShortName(std::string_view name) {
        name.copy(chars_.data(), std::min(name.size(), chars_.size()));
    }
    std::string_view view() const { return {chars_.data(), strnlen(chars_.data(), chars_.size())}; }
    friend bool operator==(const ShortName& a, const ShortName& b) { return a.chars_ == b.chars_; }
    friend bool operator<(const ShortName& a, const ShortName& b) {
        return std::memcmp(a.chars_.data(), b.chars_.data(), a.chars_.size()) < 0;
    }

  private:
    std::array<char, 12> chars_{};
};

// dosNamesFor for a directory's names held in one block, the DOS names held in place.
std::vector<ShortName> shortNamesFor(const NameList& hostNames);

// The 11-character blank-padded form DOS compares ("FOO.C" -> "FOO     C  "); a pattern's
// "*" fills its part with "?". "." and ".." keep their dots in the base part.
std::string fcbName(std::string_view name);
// DOS wildcard match of a name against a pattern, both in NAME.EXT form.
bool matchesPattern(std::string_view pattern, std::string_view name);
// The same match with the pattern taken apart once, for matching many names.
class DosPattern {
  public:
    explicit DosPattern(std::string_view pattern);
    bool operator()(std::string_view name) const;
    bool matchesAll() const { return matchesAll_; }

  private:
    std::string fcb_;
    bool matchesAll_;  // "?" in every place: any name matches
};
bool hasWildcards(std::string_view text);
// DOS rename template: each "?" of the target takes the character of the source.
std::string applyRenameTemplate(std::string_view source, std::string_view target);

// A volume label as a directory search reports it: as stored (a FAT label may be in mixed
// case), a "." after the 8th character.
std::string labelToDosName(std::string_view label);
// The reverse: the "." after the 8th character removed, upper case.
std::string dosNameToLabel(std::string_view dosName);

// Packed DOS date and time of a host time in local time, held within 1980-2107.
uint16_t packDosDate(std::time_t t);
uint16_t packDosTime(std::time_t t);

}  // namespace zebdex
