// A text looked for in bytes with case not counted as the viewer's search counts it (a-z
// and A-Z alike, every other byte only itself): a whole mapped catalog scanned sixteen
// bytes a step for the text's first and last characters, each hit then checked whole.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zebdex {

class FoldedSearch {
  public:
    static constexpr size_t npos = std::string_view::npos;

    explicit FoldedSearch(std::string_view text);
    const std::string& text() const { return text_; }  // upper-cased
    // Where the text first stands in bytes at or after from; npos when nowhere.
    size_t find(std::string_view bytes, size_t from = 0) const;
    bool in(std::string_view bytes) const { return find(bytes) != npos; }

  private:
    bool matchesAt(const char* at) const;

    std::string text_;
    std::array<unsigned char, 256> fold_{};  // a-z to A-Z, every other byte itself
    // A byte b stands for a character c of the text when (b | mask) == value: mask 0x20 and
    // the lower case for letters, so that both cases count, 0 and c itself otherwise.
    unsigned char firstMask_ = 0, firstValue_ = 0, lastMask_ = 0, lastValue_ = 0;
};

}  // namespace zebdex
