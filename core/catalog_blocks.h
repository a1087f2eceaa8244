// The catalog's records in order from record 1, read a block at a time through the
// catalog's own file: for a pass that takes every record in turn, with no system call and
// no copy of its fields per record. The pass may write back the record it stands on; the
// records ahead of it in the block are as they were when the block was read.
#pragma once

#include <string_view>

#include "core/machine/random_file.h"
#include "core/page_buffer.h"

namespace zebdex {

class CatalogBlocks {
  public:
    explicit CatalogBlocks(RandomFile& file);
    // The next whole record, lasting until the next call; false after the last.
    bool next(std::string_view& record);

  private:
    RandomFile& file_;
    PageBuffer<char> block_;  // on a page, where the system copies what is read fastest
    long first_ = 1;          // the record number the next block starts at
    size_t inBlock_ = 0, at_ = 0;
};

}  // namespace zebdex
