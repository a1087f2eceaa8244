/*
 * Writes index lines while catalog records pass by in order, and renumbers an existing index when
 * its catalog loses records. FirstLetterIndex prints a line at once; ShiftedIndex loads the old
 * lines, takes calls of reach with r ascending, and prints them in write.
 */
#include "core/first_letter_index.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>

#include "core/catalog.h"

namespace zebdex {

void FirstLetterIndex::add(std::string_view records, long first) {
    for (size_t at = 0; at < records.size(); at += kCatalogRecordLength, ++first)
        add(static_cast<unsigned char>(records[at]), first);
}

void FirstLetterIndex::addFirstCharacters(std::string_view characters, long first) {
    for (const char c : characters) add(static_cast<unsigned char>(c), first++);
}

void FirstLetterIndex::add(unsigned char first, long k) {
    // last_ starts at 0, so without written_ a first record beginning with byte 0 would get no
    // line.
    if (written_ && first <= last_) return;
    file_.printLine(std::string(1, static_cast<char>(first)) + ", " + std::to_string(k));
    last_ = first;
    written_ = true;
}

ShiftedIndex::ShiftedIndex(TextFile& old) {
    while (!old.eof()) {
        const std::string line = old.lineInput();
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos) continue;  // no line an index holds
        lines_.push_back({line.substr(0, comma + 1), std::atol(line.c_str() + comma + 1)});
    }
    byNumber_.resize(lines_.size());
    std::iota(byNumber_.begin(), byNumber_.end(), 0);
    // Ascending numbers let reach go on from next_ without a search; lines_ itself keeps the
    // file's order for write.
    std::stable_sort(byNumber_.begin(), byNumber_.end(),
                     [this](size_t a, size_t b) { return lines_[a].number < lines_[b].number; });
}

// With record 2 removed, reach(5, 3) turns the number 5 into 4.
void ShiftedIndex::reach(long r, long kept) {
    for (; next_ < byNumber_.size() && lines_[byNumber_[next_]].number <= r; ++next_)
        lines_[byNumber_[next_]].shifted = kept + 1;
}

void ShiftedIndex::write(TextFile& out, long kept) const {
    for (const Line& line : lines_)
        out.printLine(line.head + " " + std::to_string(line.shifted < 0 ? kept + 1 : line.shifted));
}

}  // namespace zebdex
