// SEARCH.PTR, the first-letter index of a catalog in name order, written while its records
// go by in order: a line for the first record, and one for each record whose first
// character is greater (in byte value) than that of the line written last, the character,
// ", " and the record's number. The catalog sort writes it, and so does delete volumes,
// whose new catalog keeps the order of the old one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/machine/text_file.h"

namespace zebdex {

class FirstLetterIndex {
  public:
    explicit FirstLetterIndex(TextFile& file) : file_(file) {}
    // Whole catalog records, the first of them record number first of the catalog indexed.
    void add(std::string_view records, long first);
    // The same told only the records' first characters, one byte a record.
    void addFirstCharacters(std::string_view characters, long first);

  private:
    void add(unsigned char first, long k);

    TextFile& file_;
    unsigned char last_ = 0;
    bool written_ = false;
};

// An index kept for a catalog that loses records but keeps its order: each line's record
// number becomes that of the first record kept at or after the old one, the old number
// lowered by the records removed before it. Delete volumes keeps this way the index of a
// catalog flagged unsorted, whose sorted part the index still describes.
class ShiftedIndex {
  public:
    // The lines of the index as it stands (a character, "," and a record number).
    explicit ShiftedIndex(TextFile& old);
    // Record r of the old catalog is reached, kept records having been kept before it.
    void reach(long r, long kept);
    // The lines with their new numbers; a number past the old catalog's last record points
    // past the last record kept.
    void write(TextFile& out, long kept) const;

  private:
    struct Line {
        std::string head;  // the line up to its comma, the comma included
        long number = 0;
        long shifted = -1;  // not yet reached
    };
    std::vector<Line> lines_;
    std::vector<size_t> byNumber_;  // indices of lines_ by ascending old number
    size_t next_ = 0;               // in byNumber_: the first line not yet reached
};

}  // namespace zebdex
