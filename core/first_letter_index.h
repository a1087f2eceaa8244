// SEARCH.PTR, the first-letter index of a catalog in name order, written while its records
// go by in order: a line for the first record, and one for each record whose first
// character is greater (in byte value) than that of the line written last, the character,
// ", " and the record's number. The catalog sort writes it, and so does delete volumes,
// whose new catalog keeps the order of the old one.
#pragma once

#include <string_view>

#include "core/machine/text_file.h"

namespace zebdex {

class FirstLetterIndex {
  public:
    explicit FirstLetterIndex(TextFile& file) : file_(file) {}
    // Whole catalog records, the first of them record number first of the catalog indexed.
    void add(std::string_view records, long first);

  private:
    void add(unsigned char first, long k);

    TextFile& file_;
    unsigned char last_ = 0;
    bool written_ = false;
};

}  // namespace zebdex
