/*
 * Reduces catalog records to one index line per new, higher first character; the last character
 * written carries over from one call to the next.
 */
#include "core/first_letter_index.h"

#include <string>

#include "core/catalog.h"

namespace zebdex {

void FirstLetterIndex::add(std::string_view records, long first) {
    for (size_t at = 0; at < records.size(); at += kCatalogRecordLength, ++first)
        add(static_cast<unsigned char>(records[at]), first);
}

void FirstLetterIndex::add(unsigned char first, long k) {
    // First characters A, A, C of records 1 to 3 give "A, 1" and "C, 3"; written_ lets the very
    // first record through whatever its character.
    if (written_ && first <= last_) return;
    file_.printLine(std::string(1, static_cast<char>(first)) + ", " + std::to_string(k));
    last_ = first;
    written_ = true;
}

}  // namespace zebdex
