// A text looked for in bytes with case not counted: a-z and A-Z alike, and the letters of
// code page 437 that it has in both cases (ü Ü, é É, ä Ä, å Å, ç Ç, æ Æ, ö Ö, ñ Ñ), as
// DOS's country table folds them; every other byte only itself. A whole mapped catalog is
// scanned sixteen bytes a step for the text's first and last characters, each hit then
// checked whole. Text in UTF-8 (an archive member's path) is looked for the same way with
// a-z and the same letters folded, each as UTF-8 writes it (C3 and a second byte that tells
// the case): a second byte folds only after C3, so no other character matches another.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zebdex {

class FoldedSearch {
  public:
    static constexpr size_t npos = std::string_view::npos;

    enum class Encoding { cp437, utf8 };
    explicit FoldedSearch(std::string_view text, Encoding encoding = Encoding::cp437);
    const std::string& text() const { return text_; }  // upper-cased
    // Where the text first stands in bytes at or after from; npos when nowhere.
    size_t find(std::string_view bytes, size_t from = 0) const;
    bool in(std::string_view bytes) const { return find(bytes) != npos; }

  private:
    bool matchesAt(const char* at) const;

    std::string text_;
    // For each byte of the text, the upper-case form of every byte that may stand there.
    std::vector<const unsigned char*> upperAt_;
    // A character of the text in both its cases (the same byte twice for one without).
    struct Cases {
        unsigned char upper = 0, lower = 0;
    };
    Cases first_, last_;
};

}  // namespace zebdex
